// Encoder to decoder over generated streams: exact events and triggers, whatever the cutting.
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/StreamChunks.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// The range of the 24-bit time, 4096 TIME_HIGH periods of 4096 each.
constexpr u64 kWrap = u64{1} << 24;

// The expected stream order: events, with each trigger after the events that precede it.
std::vector<Item> expectedItems(const SyntheticStretch& s)
{
    std::vector<Item> items;
    size_t event = 0;
    for (size_t i = 0; i < s.triggers.size(); ++i) {
        for (; event < s.eventsBeforeTrigger[i]; ++event) {
            items.push_back(itemOf(s.events[event]));
        }
        items.push_back(itemOf(s.triggers[i]));
    }
    for (; event < s.events.size(); ++event) {
        items.push_back(itemOf(s.events[event]));
    }
    return items;
}

// One stretch of the given duration from a fresh generator.
SyntheticStretch generate(const SyntheticStreamOptions& options, u64 duration)
{
    SyntheticEventGenerator generator(options);
    return generator.next(duration);
}

struct RoundTripCase {
    const char* name;
    SyntheticStreamOptions options;
    u64 duration;
    bool reset; // reset the decoder to the start time first (else it joins fresh)
    // Copied into each decoder; 1 is needed for the 2-bit trigger values of the combined camera
    // case.
    u8 oneByteMode = 0;
};

// Long and sparse: several wraps and quiet stretches longer than half the TIME_HIGH range.
SyntheticStreamOptions longStream()
{
    // Starts 2,000,000 before the first wrap, so the wrap comes early in every long case.
    SyntheticStreamOptions o;
    o.seed = 3;
    o.startTime = kWrap - 2'000'000;
    o.eventRate = 15'000;
    o.triggerPeriod = 250'000;
    o.quietEvery = 15'000'000;
    // Half the TIME_HIGH range is 2048 × 4096 = 8,388,608, which the 9,000,000 quiet stretch
    // exceeds.
    o.quietLength = 9'000'000;
    return o;
}

// Takes the options by value and returns the changed copy, leaving the caller's unchanged.
SyntheticStreamOptions withEncoder(SyntheticStreamOptions o, Evt3EncoderOptions e)
{
    o.encoder = e;
    return o;
}

SyntheticStreamOptions dense(u64 start)
{
    SyntheticStreamOptions o;
    o.seed = 17;
    o.startTime = start;
    // At 20,000,000 per second with a trigger every 700, words and triggers sit close together and
    // every period is filled.
    o.eventRate = 20'000'000;
    o.triggerPeriod = 700;
    return o;
}

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    // 60,000,000 from 2^24 − 2,000,000 ends past 4 × 2^24, so the stream crosses several wraps.
    cases.push_back({"LongWithWrapsAndQuietStretches", longStream(), 60'000'000, false});
    // Five wraps further on, the wrap count can only come from the reset time, so this case
    // decodes with a reset.
    cases.push_back({"LongAfterAResetBeyondTheFirstWrap", [] {
                         auto o = longStream();
                         o.startTime += 5 * kWrap;
                         return o;
                     }(), 40'000'000, true});
    cases.push_back({"WithoutVectors", withEncoder(longStream(), {.vectors = false}), 30'000'000, false});
    cases.push_back({"PaddingAndReservedWordsMixedIn",
        withEncoder(longStream(), {.paddingPeriod = 3, .paddingSeed = 9}), 30'000'000, false});
    cases.push_back({"SmallBackwardTimeHighSteps", withEncoder(longStream(), {.backStepPeriod = 7}), 40'000'000,
        false});
    // Starts 30,000 before the wrap and runs 60,000, so it crosses it once.
    cases.push_back({"DenseAcrossAWrap", dense(kWrap - 30'000), 60'000, false});
    cases.push_back({"DenseWithEverythingMixedIn",
        withEncoder(dense(3 * kWrap - 10'000), {.paddingPeriod = 5, .paddingSeed = 4, .backStepPeriod = 2}),
        40'000, true});
    cases.push_back({"JoinedPartWay", [] {
                         auto o = dense(123'456);
                         o.beginPartWay = true;
                         return o;
                     }(), 30'000, false});
    // Values up to 2 need two bits, and the decoder runs with oneByteMode 1 to read them.
    cases.push_back({"CombinedCameraTriggerValues", [] {
                         auto o = dense(5'000);
                         o.triggerValues = {0, 1, 2};
                         o.encoder.triggerValueBits = 2;
                         return o;
                     }(), 30'000, false, 1});
    return cases;
}

class Evt3RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    std::unique_ptr<EVT3Decoder> makeDecoder() const
    {
        auto decoder = std::make_unique<EVT3Decoder>();
        decoder->oneByteMode = GetParam().oneByteMode;
        // Reset to the stream's start time; otherwise the decoder joins without a time and must
        // find it in the stream.
        if (GetParam().reset) {
            decoder->resetTimestamp(GetParam().options.startTime);
        }
        return decoder;
    }
};

// Decodes the stream whole, counts it, preprocesses its triggers and decodes it in random pieces,
// each with its own decoder, against the generator's own lists.
TEST_P(Evt3RoundTrip, DecodesExactlyWhatWasEncoded)
{
    const auto stream = generate(GetParam().options, GetParam().duration);
    ASSERT_GT(stream.events.size(), 1000u);
    ASSERT_GT(stream.triggers.size(), 10u);
    const auto expected = expectedItems(stream);

    auto whole = makeDecoder();
    DeliveryLog log(*whole);
    whole->decode(stream.bytes);
    EXPECT_EQ(log.events.size(), stream.events.size());
    // On failure, reports the index of the first item that differs.
    EXPECT_TRUE(log.items == expected) << "first difference at item "
        << std::mismatch(log.items.begin(), log.items.end(), expected.begin(), expected.end()).first - log.items.begin();

    auto counter = makeDecoder();
    EXPECT_EQ(counter->countEvents(stream.bytes), stream.events.size());
    auto preprocessor = makeDecoder();
    std::vector<EventTriggerIn> triggers;
    preprocessor->preprocessEventData(stream.bytes.data(), stream.bytes.data() + stream.bytes.size(), triggers);
    EXPECT_EQ(itemsOf(triggers), itemsOf(stream.triggers));

    auto pieces = makeDecoder();
    DeliveryLog piecesLog(*pieces);
    decodeInPieces(*pieces, stream.bytes, StreamChunks::randomOffsets(stream.bytes.size(), 5, 1, 70'000));
    EXPECT_TRUE(piecesLog.items == expected);
}

INSTANTIATE_TEST_SUITE_P(Generated, Evt3RoundTrip, ::testing::ValuesIn(roundTripCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Evt3RoundTripExtra, TheLongStreamReallyWrapsSeveralTimes)
{
    const auto stream = generate(longStream(), 60'000'000);
    // Event times must reach at least three times 2^24.
    EXPECT_GE(stream.events.back().timestamp / kWrap, 3u);
}

// Without the mode flag only bit 0 counts, so a value of 2 arrives as 0.
TEST(Evt3RoundTripExtra, ModeFlagZeroReadsOnlyBitZeroOfCombinedCameraValues)
{
    auto options = dense(5'000);
    options.triggerValues = {0, 1, 2};
    options.encoder.triggerValueBits = 2;
    const auto stream = generate(options, 10'000);
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.decode(stream.bytes);
    ASSERT_EQ(log.triggers.size(), stream.triggers.size());
    for (size_t i = 0; i < log.triggers.size(); ++i) {
        EXPECT_EQ(log.triggers[i].polarity, stream.triggers[i].polarity & 1);
    }
}

// Without a reset the decoder waits for its start-up conditions and counts exactly the generated
// events. With a reset at 0 it delivers the lead-in as well.
TEST(Evt3RoundTripExtra, AJoiningDecoderWithoutTheLeadInRuleWouldDeliverMore)
{
    // The lead-in holds events a reset decoder delivers but a joining one must not.
    auto options = dense(123'456);
    options.beginPartWay = true;
    const auto stream = generate(options, 5'000);
    EVT3Decoder joined;
    EVT3Decoder reset;
    reset.resetTimestamp(0);
    EXPECT_EQ(joined.countEvents(stream.bytes), stream.events.size());
    EXPECT_GT(reset.countEvents(stream.bytes), stream.events.size());
}

// Splitting: a stream decoded in any pieces delivers the same items.
class Evt3Splitting : public ::testing::Test {
protected:
    // Builds one dense stream just before a wrap, with padding every 11 words, shared by every
    // test of the suite.
    static void SetUpTestSuite()
    {
        auto options = dense(kWrap - 2'000);
        options.encoder.paddingPeriod = 11;
        // Kept as static pointers and freed in TearDownTestSuite.
        stream_ = new SyntheticStretch(generate(options, 4'000));
        expected_ = new std::vector<Item>(expectedItems(*stream_));
    }
    static void TearDownTestSuite()
    {
        delete stream_;
        delete expected_;
    }

    // A fresh decoder for each cutting, and the result is compared with the single-pass items.
    static void expectSameWhenCutAt(const std::vector<size_t>& offsets)
    {
        EVT3Decoder decoder;
        DeliveryLog log(decoder);
        decodeInPieces(decoder, stream_->bytes, offsets);
        EXPECT_TRUE(log.items == *expected_);
    }

    static SyntheticStretch* stream_;
    static std::vector<Item>* expected_;
};

SyntheticStretch* Evt3Splitting::stream_ = nullptr;
std::vector<Item>* Evt3Splitting::expected_ = nullptr;

TEST_F(Evt3Splitting, AtEveryEvenOffset)
{
    // Cuts every two bytes, that is at every word boundary.
    expectSameWhenCutAt(StreamChunks::evenOffsets(stream_->bytes.size(), 2));
}

TEST_F(Evt3Splitting, InOneByteChunks)
{
    // Cuts every byte, so every word arrives in halves.
    expectSameWhenCutAt(StreamChunks::evenOffsets(stream_->bytes.size(), 1));
}

TEST_F(Evt3Splitting, AtRandomOddAndEvenOffsets)
{
    for (u64 seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        expectSameWhenCutAt(StreamChunks::randomOffsets(stream_->bytes.size(), seed, 1, 999));
    }
}

// Runs the four operations side by side over the same random pieces. Event counts, trigger counts
// and timestamps must agree after every piece, not only at the end.
TEST_F(Evt3Splitting, TheFourOperationsAgreeAfterEveryPiece)
{
    const auto pieces = StreamChunks::cut(stream_->bytes, StreamChunks::randomOffsets(stream_->bytes.size(), 8, 1, 300));
    EVT3Decoder decoding;
    EVT3Decoder counting;
    EVT3Decoder scanning;
    EVT3Decoder preprocessing;
    u64 delivered = 0;
    u64 counted = 0;
    std::vector<EventTriggerIn> delivering;
    std::vector<EventTriggerIn> collected;
    decoding.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { delivered += static_cast<u64>(last - first); });
    decoding.setTriggerInCallback([&](EventTriggerIn t) { delivering.push_back(t); });
    for (const auto& piece : pieces) {
        decoding.decode(piece);
        counted += counting.countEvents(piece);
        scanning.scanWords(piece);
        preprocessing.preprocessEventData(piece.data(), piece.data() + piece.size(), collected);
        ASSERT_EQ(counted, delivered);
        ASSERT_EQ(collected.size(), delivering.size());
        ASSERT_EQ(counting.getCurrentTimestamp(), decoding.getCurrentTimestamp());
        ASSERT_EQ(scanning.getCurrentTimestamp(), decoding.getCurrentTimestamp());
        ASSERT_EQ(preprocessing.getCurrentTimestamp(), decoding.getCurrentTimestamp());
    }
    EXPECT_EQ(itemsOf(collected), itemsOf(delivering));
    EXPECT_EQ(delivered, stream_->events.size());
}

TEST_F(Evt3Splitting, MixingTheOperationsKeepsOneState)
{
    // Counting, scanning and preprocessing must leave the time and address state exactly as decoding
    // would, so that decoding after them delivers what one pass delivers there.
    const auto pieces = StreamChunks::cut(stream_->bytes, StreamChunks::randomOffsets(stream_->bytes.size(), 21, 1, 400));
    EVT3Decoder reference;
    DeliveryLog referenceLog(reference);
    std::vector<size_t> itemsAfter;
    for (const auto& piece : pieces) {
        // Records how many items one pass has delivered after each piece, so a slice of them can
        // be matched against a single piece.
        reference.decode(piece);
        itemsAfter.push_back(referenceLog.items.size());
    }
    EVT3Decoder mixed;
    DeliveryLog mixedLog(mixed);
    std::vector<Item> expected;
    std::vector<EventTriggerIn> scratch;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        // Rotates through decode, count, scan and preprocess. Only decoded pieces deliver, so the
        // expected list takes the reference's items from those pieces alone.
        switch (i % 4) {
        case 0: {
            // Piece 0 starts from item 0; a later piece starts where the reference stood after the
            // piece before it.
            const size_t from = i == 0 ? 0 : itemsAfter[i - 1];
            expected.insert(expected.end(), referenceLog.items.begin() + static_cast<std::ptrdiff_t>(from),
                referenceLog.items.begin() + static_cast<std::ptrdiff_t>(itemsAfter[i]));
            mixed.decode(piece);
            break;
        }
        case 1:
            mixed.countEvents(piece);
            break;
        case 2:
            mixed.scanWords(piece);
            break;
        default:
            mixed.preprocessEventData(piece.data(), piece.data() + piece.size(), scratch);
            break;
        }
    }
    EXPECT_TRUE(mixedLog.items == expected);
    EXPECT_EQ(mixed.getCurrentTimestamp(), reference.getCurrentTimestamp());
}

// Cuts the stream in 4096-byte pieces and notes the time after each one. A decoder reset to the
// time after piece k and fed the rest must deliver the tail of one pass.
TEST(Evt3Reset, DecodingOnFromAResetGivesTheTailOfOnePass)
{
    auto options = longStream();
    options.encoder.paddingPeriod = 13;
    const auto stream = generate(options, 40'000'000);
    const auto expected = expectedItems(stream);
    // One pass, noting after every piece (even offsets, as bookmarks fall) the time and the items so far.
    const auto offsets = StreamChunks::evenOffsets(stream.bytes.size(), 4096);
    const auto pieces = StreamChunks::cut(stream.bytes, offsets);
    EVT3Decoder pass;
    DeliveryLog log(pass);
    std::vector<u64> timeAfter;
    std::vector<size_t> itemsAfter;
    for (const auto& piece : pieces) {
        pass.decode(piece);
        timeAfter.push_back(pass.getCurrentTimestamp());
        itemsAfter.push_back(log.items.size());
    }
    ASSERT_TRUE(log.items == expected);

    // First, second, a third and half of the way, and the next to last piece.
    for (size_t k : {size_t{0}, size_t{1}, pieces.size() / 3, pieces.size() / 2, pieces.size() - 2}) {
        SCOPED_TRACE(k);
        EVT3Decoder resumed;
        DeliveryLog tail(resumed);
        // Address state from elsewhere must not matter once the stream sets it again.
        resumed.decode(bytesOf({0x8123, 0x0456, 0x3789}));
        // Drops anything the prelude delivered, so only items after the reset are compared.
        tail.items.clear();
        resumed.resetTimestamp(timeAfter[k]);
        for (size_t i = k + 1; i < pieces.size(); ++i) {
            resumed.decode(pieces[i]);
        }
        const std::vector<Item> fromPass(expected.begin() + static_cast<std::ptrdiff_t>(itemsAfter[k]), expected.end());
        ASSERT_EQ(tail.items.size(), fromPass.size());
        // Times, kinds and triggers match from the reset on; addresses once the stream has set them
        // again (a reset keeps whatever address state the decoder holds).
        size_t mismatchedAddresses = 0;
        for (size_t i = 0; i < fromPass.size(); ++i) {
            ASSERT_EQ(std::get<0>(tail.items[i]), std::get<0>(fromPass[i])) << i;
            ASSERT_EQ(std::get<4>(tail.items[i]), std::get<4>(fromPass[i])) << i;
            if (tail.items[i] != fromPass[i]) {
                ASSERT_EQ(std::get<0>(fromPass[i]), 'E') << i;
                mismatchedAddresses = i + 1;
            }
        }
        // mismatchedAddresses is one past the index of the last differing item, so all differences
        // must lie within the first 39 items.
        EXPECT_LT(mismatchedAddresses, 40u);
    }
}

TEST(SyntheticEventGenerator, TheStreamDoesNotDependOnHowItIsCutIntoStretches)
{
    auto options = dense(kWrap - 1'000);
    options.encoder.paddingPeriod = 7;
    options.encoder.backStepPeriod = 3;
    const auto once = generate(options, 20'000);

    SyntheticEventGenerator stepwise(options);
    SyntheticStretch joined;
    SyntheticStretch part;
    // The steps add up to 20,000, the same duration as the single call, with cuts off and on the
    // 4096 period.
    for (u64 step : {1u, 999u, 4096u, 3u, 7000u, 7901u}) {
        stepwise.next(step, part);
        joined.append(part);
    }
    EXPECT_EQ(stepwise.currentTime(), options.startTime + 20'000);
    EXPECT_EQ(joined.bytes, once.bytes);
    EXPECT_EQ(itemsOf(joined.events), itemsOf(once.events));
    EXPECT_EQ(itemsOf(joined.triggers), itemsOf(once.triggers));
    EXPECT_EQ(joined.eventsBeforeTrigger, once.eventsBeforeTrigger);
}

TEST(SyntheticEventGenerator, IsShapedLikeCameraDataAndKeepsItsRate)
{
    for (u64 rate : {200'000u, 2'000'000u, 20'000'000u}) {
        SCOPED_TRACE(rate);
        SyntheticStreamOptions options;
        options.eventRate = rate;
        options.triggerPeriod = 1000;
        // Sized for about 200,000 events: rate 200,000 gives 1,000,000, and rate 2,000,000 gives
        // 100,000.
        const u64 duration = 2'000'000'000 / rate * 100; // about 200k events
        const auto stream = generate(options, duration);
        const double perSecond = static_cast<double>(stream.events.size()) * 1e6 / static_cast<double>(duration);
        EXPECT_NEAR(perSecond, static_cast<double>(rate), static_cast<double>(rate) * 0.05);
        const double bytesPerEvent = static_cast<double>(stream.bytes.size()) / static_cast<double>(stream.events.size());
        EXPECT_GT(bytesPerEvent, 2.0);
        EXPECT_LT(bytesPerEvent, 4.0);
        // A duration divisible by 1000 has one trigger fewer. 1,000,000 gives 999, so no trigger
        // falls on the end time.
        EXPECT_EQ(stream.triggers.size(), duration / 1000 - (duration % 1000 == 0 ? 1 : 0));
        for (const auto& e : stream.events) {
            ASSERT_LT(e.x, options.width);
            ASSERT_LT(e.y, options.height);
        }
    }
}

TEST(SyntheticEventGenerator, SameSeedSameStreamOtherSeedOtherStream)
{
    auto options = dense(0);
    const auto a = generate(options, 2'000);
    const auto b = generate(options, 2'000);
    options.seed = 18;
    const auto c = generate(options, 2'000);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
}

TEST(SyntheticEventGenerator, RefusesWhatItCannotEncode)
{
    auto bad = [](auto change) {
        SyntheticStreamOptions o;
        change(o);
        return o;
    };
    // x needs 11 bits, so a width of 4096 cannot be written.
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) { o.width = 4096; })), std::invalid_argument);
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) { o.height = 0; })), std::invalid_argument);
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) { o.eventRate = 0; })), std::invalid_argument);
    // 2 does not fit the default one trigger value bit.
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) { o.triggerValues = {2}; })), std::invalid_argument);
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) { o.triggerValues = {}; })), std::invalid_argument);
    // A quiet stretch as long as its interval is refused too.
    EXPECT_THROW(SyntheticEventGenerator(bad([](auto& o) {
        o.quietEvery = 10;
        o.quietLength = 10;
    })),
        std::invalid_argument);
}

} // namespace
