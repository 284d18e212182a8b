/*
 * Checks the words Evt3Encoder writes against the format: exact sequences for small inputs, and a
 * TIME_HIGH at every period through quiet stretches. It also checks for a TIME_LOW after each
 * TIME_HIGH before the next item, EVT_ADDR_X only when vectors are off, and VECT_8 for the tail of
 * long runs. Calls the encoder refuses must leave the output untouched, and backward TIME_HIGH
 * steps must never cross a period start. Where time matters, the output is decoded again with
 * EVT3Decoder.
 */
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// Rebuilds 16-bit words from bytes, low byte first; a lone trailing byte is dropped.
std::vector<u16> wordsOf(const std::vector<u8>& bytes)
{
    std::vector<u16> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        words.push_back(static_cast<u16>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return words;
}

TEST(Evt3Encoder, WritesWordsTheWayTheFormatDescribes)
{
    Evt3Encoder encoder;
    std::vector<u8> out;
    const std::vector<Event2D> events = {
        {10, 3, 1, 0x2005}, {11, 3, 1, 0x2005}, {13, 3, 1, 0x2005}, {30, 3, 1, 0x2005}, // a run and a single
        {7, 4, 0, 0x2005},                                                            // a new row
        {8, 4, 0, 0x3001},                                                            // a new period
    };
    // 0x2005 splits into TIME_HIGH 2 and TIME_LOW 5. x 10, 11 and 13 give base 10 with polarity 1
    // (0x380A) and mask bits 0, 1 and 3 (0xB), written as VECT_8. x 30 alone gets EVT_ADDR_X 0x800
    // | 0x1E.
    encoder.encodeEvents(events, out);
    encoder.encodeTrigger(EventTriggerIn(3, 1, 0x3001), out);
    // The trigger word carries channel 3 in bits 11-8 and value 1 in bit 0.
    EXPECT_EQ(wordsOf(out), (std::vector<u16>{
                                0x8002, 0x6005,         // TIME_HIGH 2, TIME_LOW 5
                                0x0003, 0x380A, 0x500B, // row 3, base 10 on, mask of 10, 11, 13
                                0x281E,                 // x 30 on
                                0x0004, 0x2007,         // row 4, x 7 off
                                0x8003, 0x6001, 0x2008, // next period, low 1, x 8
                                0xA301,                 // trigger channel 3 rising
                            }));
    // The encoder's time is the last time it wrote, here the trigger's.
    EXPECT_EQ(encoder.currentTime(), 0x3001u);
}

TEST(Evt3Encoder, WritesATimeHighAtEveryStepOfAQuietStretch)
{
    Evt3Encoder encoder;
    std::vector<u8> out;
    const std::vector<Event2D> first = {{1, 1, 0, 0xFFE100}};
    // 0xFFE100 has TIME_HIGH 0xFFE. advanceTo then moves ten periods on, across the 24-bit wrap,
    // and the later event at 0x1014005 has TIME_HIGH 0x014.
    encoder.encodeEvents(first, out);
    encoder.advanceTo(0xFFE100 + 10 * 4096, out);
    const std::vector<Event2D> later = {{2, 1, 0, 0x1000000 + 20 * 4096 + 5}};
    encoder.encodeEvents(later, out);
    std::vector<u16> highs;
    for (u16 w : wordsOf(out)) {
        if ((w >> 12) == 0x8) {
            highs.push_back(w & 0xFFF);
        }
    }
    // 0xFFE and 0xFFF before the wrap, 0x000 to 0x013 (20 words), then 0x014 for the last event.
    ASSERT_EQ(highs.size(), 2u + 20u + 1u);
    for (size_t i = 1; i < highs.size(); ++i) {
        // Each TIME_HIGH must be one above the previous one modulo 4096, so no period is skipped.
        EXPECT_EQ(highs[i], (highs[i - 1] + 1) & 0xFFF) << i;
    }
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.decode(out);
    // The decoder gets back the wrapped time 0x1014005 from these words alone.
    EXPECT_EQ(log.items, (std::vector<Item>{E(1, 1, 0, 0xFFE100), E(2, 1, 0, 0x1014005)}));
}

// A reader that keeps the last TIME_LOW across a TIME_HIGH would time an item after a TIME_HIGH
// by the period before, so a TIME_LOW follows every TIME_HIGH before the next item, 0 included.
TEST(Evt3Encoder, WritesATimeLowAfterEveryTimeHighEvenForLowPartZero)
{
    Evt3Encoder encoder;
    std::vector<u8> out;
    encoder.encodeEvents(std::vector<Event2D>{{0x2CE, 0x123, 1, 0x1000}}, out);
    encoder.encodeTrigger(EventTriggerIn(0, 1, 0x2000), out);
    encoder.advanceTo(0x4000, out);
    encoder.encodeEvents(std::vector<Event2D>{{0x2CE, 0x123, 1, 0x4000}}, out);
    // The trigger at 0x2000 gets TIME_LOW 0 after 0x8002. advanceTo writes 0x8003 and 0x8004 with
    // no item between them, so no TIME_LOW follows 0x8003. The last event needs no new row, since
    // 0x123 still holds.
    EXPECT_EQ(wordsOf(out), (std::vector<u16>{0x8001, 0x6000, 0x0123, 0x2ACE, 0x8002, 0x6000, 0xA001, 0x8003,
                                0x8004, 0x6000, 0x2ACE}));

    // And so in whatever the writers make with each option, triggers on period starts.
    const std::vector<Evt3EncoderOptions> options = {
        {}, {.vectors = false}, {.paddingPeriod = 5, .backStepPeriod = 2}, {.triggerValueBits = 2}};
    for (const auto& o : options) {
        SyntheticStreamOptions stream;
        stream.eventRate = 1'000'000;
        stream.triggerPeriod = 4096;
        stream.triggerValues = {1, 0};
        stream.encoder = o;
        const auto words = wordsOf(SyntheticEventGenerator(stream).next(200'000).bytes);
        bool lowDue = false;
        size_t zeroLowsAfterHigh = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const int type = words[i] >> 12;
            if (type == 0x8) {
                lowDue = true;
            } else if (type == 0x6) {
                zeroLowsAfterHigh += lowDue && (words[i] & 0xFFF) == 0;
                lowDue = false;
            } else if (type == 0x2 || (type >= 0x3 && type <= 0x5) || type == 0xA) {
                ASSERT_FALSE(lowDue) << "word " << i << " of the stream with padding " << o.paddingPeriod
                                     << ", vectors " << o.vectors << ", trigger bits " << o.triggerValueBits;
            }
        }
        // 200,000 / 4096 is about 48.8, so at least 48 triggers are in the stream.
        EXPECT_GE(zeroLowsAfterHigh, 48u); // one per trigger at least
    }
}

// Four neighbouring x at one time would otherwise make a vector run; here each must get its own
// EVT_ADDR_X.
TEST(Evt3Encoder, UsesOnlyAddrXWithoutVectors)
{
    Evt3Encoder encoder({.vectors = false});
    std::vector<u8> out;
    const std::vector<Event2D> run = {{1, 0, 0, 5}, {2, 0, 0, 5}, {3, 0, 0, 5}, {4, 0, 0, 5}};
    encoder.encodeEvents(run, out);
    int addrX = 0;
    for (u16 w : wordsOf(out)) {
        EXPECT_NE(w >> 12, 0x3);
        addrX += (w >> 12) == 0x2;
    }
    EXPECT_EQ(addrX, 4);
}

// x 100 to 119 is 20 events: base 100 (0x3064), a full VECT_12 for 100 to 111, then a full VECT_8
// for 112 to 119.
TEST(Evt3Encoder, LongRunsEndWithAnEightBitVector)
{
    Evt3Encoder encoder;
    std::vector<u8> out;
    std::vector<Event2D> run;
    for (u16 x = 100; x < 120; ++x) {
        run.emplace_back(x, 9, 0, 1);
    }
    encoder.encodeEvents(run, out);
    const auto words = wordsOf(out);
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[words.size() - 3], 0x3064);
    EXPECT_EQ(words[words.size() - 2], 0x4FFF);
    EXPECT_EQ(words[words.size() - 1], 0x50FF);
}

// Each bad call must throw and leave out equal to what the good call wrote, so a call with one bad
// event writes none of the others.
TEST(Evt3Encoder, RefusesWhatItCannotWriteAndWritesNothingOfThatCall)
{
    Evt3Encoder encoder;
    std::vector<u8> out;
    const std::vector<Event2D> ok = {{1, 1, 0, 100}};
    encoder.encodeEvents(ok, out);
    // Snapshot after the one good call, compared after every refused one.
    const auto written = out;
    const std::vector<std::vector<Event2D>> bad = {
        {{2, 1, 0, 200}, {3, 1, 0, 150}}, // back in time within the call
        {{2, 1, 0, 99}},                  // before what was written
        {{2048, 1, 0, 200}},
        {{2, 2048, 0, 200}},
        {{2, 1, 2, 200}},
    };
    for (const auto& events : bad) {
        EXPECT_THROW(encoder.encodeEvents(events, out), std::invalid_argument);
        EXPECT_EQ(out, written);
    }
    // Channel 16 does not fit four bits, and value 2 does not fit the default one value bit.
    EXPECT_THROW(encoder.encodeTrigger(EventTriggerIn(16, 1, 200), out), std::invalid_argument);
    EXPECT_THROW(encoder.encodeTrigger(EventTriggerIn(0, 2, 200), out), std::invalid_argument);
    EXPECT_THROW(encoder.encodeTrigger(EventTriggerIn(0, 1, 50), out), std::invalid_argument);
    EXPECT_THROW(encoder.advanceTo(50, out), std::invalid_argument);
    EXPECT_EQ(out, written);
    // Two value bits is the most the constructor takes.
    EXPECT_THROW(Evt3Encoder({.triggerValueBits = 3}), std::invalid_argument);
}

// backStepPeriod 1 asks for backward TIME_HIGH steps as often as possible. 0xFFD000 to 0x1003000
// crosses the 24-bit wrap.
TEST(Evt3Encoder, BackStepsNeverCrossTheStartOfAPeriod)
{
    Evt3Encoder encoder({.backStepPeriod = 1});
    std::vector<u8> out;
    encoder.advanceTo(0xFFD000, out);
    encoder.advanceTo(0x1003000, out);
    const auto words = wordsOf(out);
    for (size_t i = 1; i < words.size(); ++i) {
        // 0xFFF right after 0x000 would step back over the wrap. A reader that counts a wrap
        // whenever TIME_HIGH falls would then count the return to 0x000 a second time.
        if (words[i] == 0x8FFF) {
            EXPECT_NE(words[i - 1], 0x8000) << i;
        }
    }
    EVT3Decoder decoder;
    decoder.decode(out);
    // The decoded time lands exactly on 0x1003000, so the wrap was counted once.
    EXPECT_EQ(decoder.getCurrentTimestamp(), 0x1003000u);
}

} // namespace
