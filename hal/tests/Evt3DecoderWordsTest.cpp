// Hand-written EVT 3.0 words against the events and triggers the published format gives them.
// Written from the format description, not from our encoder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DecoderTestSupport.h"
#include "tavrion/EVT3Decoder.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// One table row: the words to decode, the items they must give in order, an optional time for
// resetTimestamp before decoding, and the value copied into the decoder's oneByteMode.
struct WordCase {
    const char* name;
    std::vector<u16> words;
    std::vector<Item> expected;
    // When set, prepared() resets the decoder to this time, so items can come out before any
    // TIME_HIGH.
    std::optional<u64> resetTo = std::nullopt;
    // Nonzero makes EXT_TRIGGER values read from bits 1-0 instead of bit 0 alone, as the mode-flag
    // case shows.
    u8 oneByteMode = 0;
};

// TIME_HIGH 0x001, TIME_LOW 0x023, EVT_ADDR_Y 5: in step at t = 0x1023, row 5.
const std::vector<u16> kInStep = {0x8001, 0x6023, 0x0005};
// TIME_HIGH 0x001 shifted up 12 bits gives 0x1000, and TIME_LOW 0x023 fills bits 11-0.
constexpr u64 kT = 0x1023;

// Puts kInStep in front of each case's own words, so the case starts with a known time and row 5.
std::vector<u16> inStep(std::initializer_list<u16> words)
{
    std::vector<u16> all = kInStep;
    all.insert(all.end(), words);
    return all;
}

// Each case runs through all three TEST_Ps below. To read a word, split it into its top four bits
// and a 12-bit payload. For example, 0x3864 is VECT_BASE_X with bit 11 set for polarity 1 and base
// 0x064 = 100; 0x4AAA then sets mask bits 1, 3, 5, 7, 9 and 11, giving x 101 to 111 odd. In the
// 2048 case, TIME_HIGH 0x900 to 0x100 is 0x800 below, so the time holds at 0x900000. After 0x901,
// the drop to 0x100 is 0x801, so it counts as a wrap and gives 0x1000000 + 0x100000.
const WordCase kCases[] = {
    {"EVT_ADDR_X gives x and polarity at the current row and time",
        inStep({0x2010, 0x2810, 0x27FF}), {E(16, 5, 0, kT), E(16, 5, 1, kT), E(2047, 5, 0, kT)}},
    {"EVT_ADDR_Y takes bits 10-0 and ignores bit 11",
        inStep({0x0807, 0x2001, 0x07FF, 0x2002}), {E(1, 7, 0, kT), E(2, 2047, 0, kT)}},
    {"VECT_12 full mask: twelve events from the base",
        inStep({0x3064, 0x4FFF}),
        {E(100, 5, 0, kT), E(101, 5, 0, kT), E(102, 5, 0, kT), E(103, 5, 0, kT), E(104, 5, 0, kT),
            E(105, 5, 0, kT), E(106, 5, 0, kT), E(107, 5, 0, kT), E(108, 5, 0, kT), E(109, 5, 0, kT),
            E(110, 5, 0, kT), E(111, 5, 0, kT)}},
    {"VECT_12 empty mask yields nothing but moves the base by 12",
        inStep({0x3064, 0x4000, 0x4001}), {E(112, 5, 0, kT)}},
    {"VECT_12 alternating mask",
        inStep({0x3864, 0x4AAA}),
        {E(101, 5, 1, kT), E(103, 5, 1, kT), E(105, 5, 1, kT), E(107, 5, 1, kT), E(109, 5, 1, kT),
            E(111, 5, 1, kT)}},
    {"VECT_12 then VECT_8 continue from the moved base",
        inStep({0x3000, 0x4801, 0x5081, 0x4001}),
        {E(0, 5, 0, kT), E(11, 5, 0, kT), E(12, 5, 0, kT), E(19, 5, 0, kT), E(20, 5, 0, kT)}},
    {"VECT_8 reads only bits 7-0 and moves the base by 8",
        inStep({0x30C8, 0x5F55, 0x5001}),
        {E(200, 5, 0, kT), E(202, 5, 0, kT), E(204, 5, 0, kT), E(206, 5, 0, kT), E(208, 5, 0, kT)}},
    {"VECT_BASE_X polarity applies to its vectors, EVT_ADDR_X keeps its own",
        inStep({0x380A, 0x2003, 0x4001, 0x3014, 0x4001}), {E(3, 5, 0, kT), E(10, 5, 1, kT), E(20, 5, 0, kT)}},
    {"Vectors before any VECT_BASE_X start at x 0", inStep({0x4003, 0x5001}),
        {E(0, 5, 0, kT), E(1, 5, 0, kT), E(12, 5, 0, kT)}},
    {"A base pushed past 2047 gives events past 2047", inStep({0x37FA, 0x4C00, 0x4001, 0x5080}),
        {E(2052, 5, 0, kT), E(2053, 5, 0, kT), E(2054, 5, 0, kT), E(2073, 5, 0, kT)}},
    {"TIME_LOW sets bits 11-0 of the time",
        inStep({0x6FFF, 0x2001, 0x6100, 0x2002}), {E(1, 5, 0, 0x1FFF), E(2, 5, 0, 0x1FFF)}},
    {"TIME_HIGH sets bits 23-12 and starts its period at low part 0",
        inStep({0x8002, 0x2001, 0x6004, 0x2002}), {E(1, 5, 0, 0x2000), E(2, 5, 0, 0x2004)}},
    {"EXT_TRIGGER: value in bit 0, channel in bits 11-8",
        inStep({0xA001, 0xA500, 0xAF01, 0xA003, 0xA0FE}),
        {T(0, 1, kT), T(5, 0, kT), T(15, 1, kT), T(0, 1, kT), T(0, 0, kT)}},
    {"Mode flag 1 reads the value from bits 1-0",
        inStep({0xA002, 0xA501, 0xA000, 0xA0FE, 0xA303}), {T(0, 2, kT), T(5, 1, kT), T(0, 0, kT), T(0, 2, kT), T(3, 3, kT)},
        std::nullopt, 1},
    {"Events before a trigger come before it, those after it after it",
        inStep({0x2001, 0xA001, 0x2002, 0x6030, 0xA100, 0x3000, 0x4001}),
        {E(1, 5, 0, kT), T(0, 1, kT), E(2, 5, 0, kT), T(1, 0, 0x1030), E(0, 5, 0, 0x1030)}},
    {"Reserved types are skipped and change neither time nor address",
        inStep({0x3010, 0x1FFF, 0x9FFF, 0xBFFF, 0xCFFF, 0xDFFF, 0x1000, 0x4001, 0x2003}),
        {E(16, 5, 0, kT), E(3, 5, 0, kT)}},
    {"OTHERS with CONTINUED_4 and CONTINUED_12 words carries nothing",
        inStep({0x3010, 0xE123, 0x7FFF, 0xF0FF, 0xFFFF, 0x4001, 0xE000, 0x7000, 0x2003}),
        {E(16, 5, 0, kT), E(3, 5, 0, kT)}},
    {"A TIME_HIGH far below is a wrap",
        {0x8FFF, 0x6FFF, 0x0001, 0x2001, 0x8000, 0x2002, 0x6001, 0x2003},
        {E(1, 1, 0, 0xFFFFFF), E(2, 1, 0, 0x1000000), E(3, 1, 0, 0x1000001)}},
    {"Exactly 2048 steps below is a step back, 2049 a wrap",
        {0x8900, 0x0001, 0x2001, 0x8100, 0x2002, 0x8901, 0x2003, 0x8100, 0x2004},
        {E(1, 1, 0, 0x900000), E(2, 1, 0, 0x900000), E(3, 1, 0, 0x901000), E(4, 1, 0, 0x1100000)}},
    {"A small step back keeps the delivered time until the stream passes it",
        {0x8100, 0x6200, 0x0001, 0x2001, 0x80FF, 0x2002, 0x6300, 0xA001, 0x8100, 0x6201, 0x2003, 0x8101, 0x2004},
        {E(1, 1, 0, 0x100200), E(2, 1, 0, 0x100200), T(0, 1, 0x100200), E(3, 1, 0, 0x100201),
            E(4, 1, 0, 0x101000)}},
    {"Start-up: nothing before TIME_HIGH, triggers after it, events once a row is known",
        {0x2001, 0x3000, 0x4FFF, 0xA001, 0x6010, 0x2002, 0x8003, 0xA101, 0x3000, 0x4001, 0x2004, 0x0003, 0x2005,
            0x6007, 0x2006},
        {T(1, 1, 0x3000), E(5, 3, 0, 0x3000), E(6, 3, 0, 0x3007)}},
    {"Start-up: a row first and a TIME_HIGH later also gets in step",
        {0x0009, 0x2002, 0x8003, 0x2004}, {E(4, 9, 0, 0x3000)}},
    {"Once in step a decoder stays so", inStep({0x2001, 0x8FFF, 0x8000, 0x2002}),
        {E(1, 5, 0, kT), E(2, 5, 0, 0x1000000)}},
    {"A reset supplies the time and ends the wait; the row defaults to 0", {0x2001, 0xA001, 0x6005, 0x2002, 0x6800, 0x2003},
        {E(1, 0, 0, 0x123456789), T(0, 1, 0x123456789), E(2, 0, 0, 0x123456789), E(3, 0, 0, 0x123456800)},
        0x123456789},
    {"After a reset the wrap count comes from the reset time",
        {0x8FFF, 0x2001, 0x8000, 0x2002}, {E(1, 0, 0, 0x2FFFABC), E(2, 0, 0, 0x3000000)}, 0x2FFFABC},
};

// Holds no state of its own; each TEST_P runs once for every entry of kCases.
class Evt3DecoderWords : public ::testing::TestWithParam<WordCase> {};

// Each operation under test gets its own decoder, built the same way, so nothing one operation
// leaves behind reaches another.
std::unique_ptr<EVT3Decoder> prepared(const WordCase& c)
{
    auto decoder = std::make_unique<EVT3Decoder>();
    decoder->oneByteMode = c.oneByteMode;
    if (c.resetTo) {
        decoder->resetTimestamp(*c.resetTo);
    }
    return decoder;
}

// Decodes the whole buffer in one call.
TEST_P(Evt3DecoderWords, DecodeDeliversTheExpectedItems)
{
    const auto& c = GetParam();
    const auto bytes = bytesOf(c.words);
    auto decoder = prepared(c);
    DeliveryLog log(*decoder);
    decoder->decode(bytes);
    EXPECT_EQ(log.items, c.expected);
    // The log also keeps a count of empty ranges, which must stay zero for every case.
    EXPECT_EQ(log.emptyRanges, 0);
}

// Feeds the same bytes in pieces cut at every byte, so each 16-bit word arrives split across two
// decode calls and must be put back together.
TEST_P(Evt3DecoderWords, ByteByByteGivesTheSame)
{
    const auto& c = GetParam();
    const auto bytes = bytesOf(c.words);
    auto decoder = prepared(c);
    DeliveryLog log(*decoder);
    std::vector<size_t> everyByte;
    // Starting at 1 and stopping before the size puts no cut at either end. A three-word case of
    // six bytes gets cuts 1 to 5.
    for (size_t i = 1; i < bytes.size(); ++i) {
        everyByte.push_back(i);
    }
    decodeInPieces(*decoder, bytes, everyByte);
    EXPECT_EQ(log.items, c.expected);
}

// Splits the expected items into an event count and a trigger list. Then countEvents,
// preprocessEventData and scanWords, each on its own decoder, must match decode on those and on
// the final timestamp.
TEST_P(Evt3DecoderWords, CountAndPreprocessAgreeWithDecode)
{
    const auto& c = GetParam();
    const auto bytes = bytesOf(c.words);
    u64 expectedEvents = 0;
    std::vector<Item> expectedTriggers;
    for (const auto& item : c.expected) {
        // The first field of an Item is 'E' for an event; anything else is treated here as a
        // trigger.
        if (std::get<0>(item) == 'E') {
            ++expectedEvents;
        } else {
            expectedTriggers.push_back(item);
        }
    }
    // This decoder serves only as the reference for the final timestamp.
    auto decoded = prepared(c);
    decoded->decode(bytes);

    auto counter = prepared(c);
    EXPECT_EQ(counter->countEvents(bytes), expectedEvents);
    EXPECT_EQ(counter->getCurrentTimestamp(), decoded->getCurrentTimestamp());

    auto preprocessor = prepared(c);
    std::vector<EventTriggerIn> triggers;
    preprocessor->preprocessEventData(bytes.data(), bytes.data() + bytes.size(), triggers);
    EXPECT_EQ(itemsOf(triggers), expectedTriggers);
    EXPECT_EQ(preprocessor->getCurrentTimestamp(), decoded->getCurrentTimestamp());

    auto scanner = prepared(c);
    scanner->scanWords(bytes);
    EXPECT_EQ(scanner->getCurrentTimestamp(), decoded->getCurrentTimestamp());
}

// gtest names allow only letters, digits and underscores. So each run of other characters is
// dropped, and the letter after it is capitalised: "EVT_ADDR_Y takes bits 10-0" becomes
// "EVTADDRYTakesBits100". Two descriptions that squeeze to the same name would clash.
std::string caseName(const ::testing::TestParamInfo<WordCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        const char ch = *p;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            // Only a lowercase letter gets raised; uppercase letters and digits pass as they are.
            name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Literal, Evt3DecoderWords, ::testing::ValuesIn(kCases), caseName);

TEST(Evt3DecoderWordsExtra, ABaseRunningPastSixteenBitsWrapsWithoutOverflow)
{
    // 5462 VECT_12 words move the base by 65544: the 16-bit x wraps to 8.
    std::vector<u16> words = kInStep;
    // Base 0, so after 5461 empty VECT_12 words it stands at 5461 × 12 = 65532.
    words.push_back(0x3000);
    for (int i = 0; i < 5461; ++i) {
        words.push_back(0x4000);
    }
    words.push_back(0x4101); // bits 0 and 8 at base 65532
    words.push_back(0x4001); // bit 0 at base 65544 = 8 (mod 65536)
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.decode(bytesOf(words));
    // Bit 8 at base 65532 is x 65540, which is 4 in 16 bits. So the wrap shows already in the
    // second event, and the third lands at 8.
    EXPECT_EQ(log.items, (std::vector<Item>{E(65532, 5, 0, kT), E(4, 5, 0, kT), E(8, 5, 0, kT)}));
}

// No TIME_HIGH arrives after kInStep, so the many falling TIME_LOWs must not be read as wraps.
TEST(Evt3DecoderWordsExtra, ALongStretchWithoutTimeHighKeepsTheTime)
{
    std::vector<u16> words = kInStep;
    for (int i = 0; i < 100000; ++i) {
        // i & 0xFFF runs through the low parts 0 to 4095 about 24 times, each time dropping back
        // to 0 with no TIME_HIGH in between.
        words.push_back(static_cast<u16>(0x6000 | (i & 0xFFF)));
    }
    words.push_back(0x6ABC);
    words.push_back(0x2001);
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.decode(bytesOf(words));
    // Within one TIME_HIGH period the time can only be its highest TIME_LOW.
    EXPECT_EQ(log.items, (std::vector<Item>{E(1, 5, 0, 0x1FFF)}));
    // The decoder's current time stays at the highest low part seen too, not at the last one,
    // 0xABC.
    EXPECT_EQ(decoder.getCurrentTimestamp(), 0x1FFFu);
}

} // namespace
