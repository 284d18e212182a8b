/*
 * Stress and edge-case tests for EVT3Decoder. They cover random and truncated streams, empty
 * ranges, half words held across calls, resets, the sync timestamp, callbacks that call back into
 * the decoder, per-second rates, and reads from another thread. Most tests decode through a
 * DeliveryLog. They then compare the log with countEvents, with preprocessEventData or with a
 * piecewise decode of the same bytes, and check that delivered time never goes back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DecoderTestSupport.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/SplitMix64.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// Random words, weighted so that every type and long vector runs occur often.
std::vector<u8> randomWords(u64 seed, size_t bytes)
{
    // Seeding with a fixed value makes each stream repeatable from its seed.
    SplitMix64 random(seed);
    std::vector<u16> words;
    words.reserve(bytes / 2);
    while (words.size() * 2 < bytes) {
        const u64 r = random.next();
        u16 type = static_cast<u16>(r & 0xF);
        // Bits 4 and up decide whether the type is overridden. A value divisible by 4 forces 0x4
        // on a quarter of words. A value of 1 mod 8 forces 0x8; for example, 9 gives 9 % 4 = 1 and
        // 9 % 8 = 1, so the type becomes 0x8. The two cases never overlap.
        if ((r >> 4) % 4 == 0) {
            type = 0x4; // extra VECT_12 words push the base far
        } else if ((r >> 4) % 8 == 1) {
            type = 0x8;
        }
        // The 12-bit payload comes from bits 16 to 27 of the random value.
        words.push_back(static_cast<u16>((type << 12) | ((r >> 16) & 0xFFF)));
    }
    auto out = bytesOf(words);
    // For 4 MiB + 1 bytes, the loop builds 2097153 words, which is 4194306 bytes; the resize trims
    // this to 4194305, leaving half a word at the end.
    out.resize(bytes); // may end in half a word
    return out;
}

void expectNonDecreasing(const std::vector<Item>& items)
{
    for (size_t i = 1; i < items.size(); ++i) {
        // Only the first backward step is reported, so a broken stream does not flood the output.
        if (std::get<4>(items[i]) < std::get<4>(items[i - 1])) {
            ADD_FAILURE() << "time goes back at item " << i;
            return;
        }
    }
}

TEST(Evt3DecoderRobustness, RandomWordsOverMegabytesKeepTheContract)
{
    // The odd length makes the whole-stream decode end on a half word.
    const auto bytes = randomWords(20240601, 4 * 1024 * 1024 + 1);

    EVT3Decoder whole;
    DeliveryLog wholeLog(whole);
    whole.decode(bytes);
    EXPECT_FALSE(wholeLog.items.empty());
    EXPECT_EQ(wholeLog.emptyRanges, 0);
    expectNonDecreasing(wholeLog.items);

    EVT3Decoder counter;
    // A fresh decoder that only counts must agree on both the number of events and the final time.
    EXPECT_EQ(counter.countEvents(bytes), wholeLog.events.size());
    EXPECT_EQ(counter.getCurrentTimestamp(), whole.getCurrentTimestamp());

    EVT3Decoder preprocessor;
    std::vector<EventTriggerIn> triggers;
    preprocessor.preprocessEventData(bytes.data(), bytes.data() + bytes.size(), triggers);
    EXPECT_EQ(itemsOf(triggers), itemsOf(wholeLog.triggers));

    // Random cuts, odd ones included: each piece is its own allocation, so a read past it is caught.
    SplitMix64 random(7);
    std::vector<size_t> cuts;
    // Cuts start below 300 and advance 1 to 5000 bytes at a time, so many fall on odd offsets and
    // split a word between pieces.
    for (size_t at = random.below(300); at < bytes.size(); at += 1 + random.below(5000)) {
        cuts.push_back(at);
    }
    EVT3Decoder pieces;
    DeliveryLog piecesLog(pieces);
    decodeInPieces(pieces, bytes, cuts);
    EXPECT_EQ(piecesLog.items, wholeLog.items);
}

TEST(Evt3DecoderRobustness, LongStretchesWithoutTimeHighOrTriggersCountAsTheyDecode)
{
    // Such stretches take the bulk paths; the time must still follow every TIME_LOW.
    SplitMix64 random(31);
    // The stream opens with a type 0x8 word with payload 1, then a type 0x0 word with payload 1.
    std::vector<u16> words = {0x8001, 0x0001};
    for (int i = 0; i < 200000; ++i) {
        const u64 r = random.next();
        u16 type = static_cast<u16>(r & 0xF);
        // Mapping 0x8 and 0xA to 0x6 removes TIME_HIGH and trigger words from the random part and
        // adds extra TIME_LOW words.
        if (type == 0x8 || type == 0xA) {
            type = 0x6;
        }
        words.push_back(static_cast<u16>((type << 12) | ((r >> 16) & 0xFFF)));
        if (i % 50000 == 49999) {
            // This fires at i = 49999, 99999, 149999 and 199999, adding payloads 2 to 5, one
            // higher each time.
            words.push_back(static_cast<u16>(0x8002 + i / 50000)); // a few new periods
        }
    }
    const auto bytes = bytesOf(words);
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.decode(bytes);
    expectNonDecreasing(log.items);
    // Step 2 feeds one word at a time, 18 and 33 cross word boundaries (33 is odd), 4096 gives
    // large blocks, and bytes.size() feeds the stream in one call.
    for (size_t step : {size_t{2}, size_t{18}, size_t{33}, size_t{4096}, bytes.size()}) {
        SCOPED_TRACE(step);
        EVT3Decoder counter;
        u64 counted = 0;
        for (size_t at = 0; at < bytes.size(); at += step) {
            const size_t end = std::min(bytes.size(), at + step);
            counted += counter.countEvents(bytes.data() + at, bytes.data() + end);
        }
        EXPECT_EQ(counted, log.events.size());
        EXPECT_EQ(counter.getCurrentTimestamp(), decoder.getCurrentTimestamp());
    }
}

TEST(Evt3DecoderRobustness, TruncatedStreamsDecodeWhatTheyHold)
{
    const auto bytes = randomWords(99, 64 * 1024);
    // Lengths include empty, a lone half word, one word, one and a half words, an odd length, and
    // one byte short of the whole stream.
    for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4097}, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        std::vector<u8> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EVT3Decoder decoder;
        DeliveryLog log(decoder);
        decoder.decode(truncated);
        EVT3Decoder counter;
        EXPECT_EQ(counter.countEvents(truncated), log.events.size());
        expectNonDecreasing(log.items);
    }
}

TEST(Evt3DecoderRobustness, EmptyRangesDoNothing)
{
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.resetTimestamp(1234);
    const u8 byte = 0x21;
    // Ranges where begin equals end, plus a null pair below, must deliver nothing to any entry
    // point.
    decoder.decode(&byte, &byte);
    decoder.scanWords(&byte, &byte);
    EXPECT_EQ(decoder.countEvents(&byte, &byte), 0u);
    std::vector<EventTriggerIn> triggers;
    decoder.preprocessEventData(&byte, &byte, triggers);
    decoder.decode(nullptr, nullptr);
    EXPECT_TRUE(log.items.empty());
    EXPECT_TRUE(triggers.empty());
    // The time must stay at the value set by the reset.
    EXPECT_EQ(decoder.getCurrentTimestamp(), 1234u);
}

TEST(Evt3DecoderRobustness, DecodingWithoutCallbacksStillAdvances)
{
    // The time becomes 0x1100: TIME_HIGH 1 shifted left by 12, plus TIME_LOW 0x100. The trigger
    // and event here go undelivered because no callbacks are set.
    const auto bytes = bytesOf({0x8001, 0x0002, 0x2003, 0xA001, 0x6100});
    EVT3Decoder decoder;
    decoder.decode(bytes);
    EXPECT_EQ(decoder.getCurrentTimestamp(), 0x1100u);
    DeliveryLog log(decoder);
    decoder.decode(bytesOf({0x2004}));
    // The event has x 4 and keeps the y of 2 from the first decode, at the time that decode
    // reached.
    EXPECT_EQ(log.items, (std::vector<Item>{E(4, 2, 0, 0x1100)}));
}

TEST(Evt3DecoderRobustness, HalfWordsAreHeldAcrossCallsAndDroppedByAReset)
{
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.resetTimestamp(0x5000);
    const auto bytes = bytesOf({0x0007, 0x2001});
    // Three bytes: the whole y word plus the first byte of 0x2001, which must be held until the
    // next call.
    decoder.decode(bytes.data(), bytes.data() + 3); // y, then half of the event word
    EXPECT_TRUE(log.items.empty());
    decoder.decode(bytes.data() + 3, bytes.data() + 4);
    EXPECT_EQ(log.items, (std::vector<Item>{E(1, 7, 0, 0x5000)}));

    // A held byte that a reset drops does not pair with the next call's first byte.
    const auto event = bytesOf({0x2002});
    // Only the first byte of 0x2002 is passed, so the decoder holds it as half a word.
    decoder.decode(event.data(), event.data() + 1);
    decoder.resetTimestamp(0x6000);
    decoder.decode(bytesOf({0x2003}));
    // The second item keeps y 7 from before the reset, with x 3 at the new time 0x6000.
    EXPECT_EQ(log.items, (std::vector<Item>{E(1, 7, 0, 0x5000), E(3, 7, 0, 0x6000)}));
}

TEST(Evt3DecoderRobustness, ResetToAnEarlierTimeStartsAgainFromIt)
{
    EVT3Decoder decoder;
    DeliveryLog log(decoder);
    decoder.resetTimestamp(0x50000);
    decoder.decode(bytesOf({0x2001}));
    // The reset may move the time backwards; the earlier, later time is not carried over.
    decoder.resetTimestamp(0x100);
    EXPECT_EQ(decoder.getCurrentTimestamp(), 0x100u);
    decoder.decode(bytesOf({0x2002}));
    EXPECT_EQ(log.items, (std::vector<Item>{E(1, 0, 0, 0x50000), E(2, 0, 0, 0x100)}));
}

TEST(Evt3DecoderRobustness, SyncTimestampIsStoredAndChangesNothingDecoded)
{
    const auto bytes = randomWords(5, 8192);
    EVT3Decoder plain;
    DeliveryLog plainLog(plain);
    plain.decode(bytes);

    EVT3Decoder synced;
    DeliveryLog syncedLog(synced);
    synced.setSyncTimestamp(987654321);
    EXPECT_EQ(synced.getSyncTimestamp(), 987654321u);
    synced.decode(bytes);
    // Setting the sync timestamp must not change any decoded item.
    EXPECT_EQ(syncedLog.items, plainLog.items);
}

TEST(Evt3DecoderRobustness, CallbacksMayReadTheTimeAndSetTheSyncTimestamp)
{
    EVT3Decoder decoder;
    std::vector<u64> seen;
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        seen.push_back(decoder.getCurrentTimestamp());
        EXPECT_GE(decoder.getCurrentTimestamp(), (last - 1)->timestamp);
        (void)first;
    });
    decoder.setTriggerInCallback([&](EventTriggerIn t) {
        seen.push_back(decoder.getCurrentTimestamp());
        decoder.setSyncTimestamp(t.timestamp + 25720);
    });
    // Trace: 0x8002 sets time 0x2000, 0x0001 sets y 1, 0x2001 is an event, and 0x6010 moves the
    // time to 0x2010. At 0xA001 the pending event is delivered and then the trigger, both seeing
    // 0x2010. Next, 0x6020 moves the time to 0x2020, and the last event is delivered when decode
    // ends.
    decoder.decode(bytesOf({0x8002, 0x0001, 0x2001, 0x6010, 0xA001, 0x6020, 0x2002}));
    // Events before a trigger are handed over when the trigger's time is reached.
    EXPECT_EQ(seen, (std::vector<u64>{0x2010, 0x2010, 0x2020}));
    EXPECT_EQ(decoder.getSyncTimestamp(), 0x2010u + 25720);
}

u64 steadySecond()
{
    using namespace std::chrono;
    // This is whole seconds of the steady clock, used to find where a one-second rate window
    // begins and ends.
    return static_cast<u64>(duration_cast<seconds>(steady_clock::now().time_since_epoch()).count());
}

// Polls until the steady clock reaches `second`, for at most a few seconds.
bool waitForSecond(u64 second)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (steadySecond() < second) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Sleeping 1 ms between polls keeps the wait from spinning on a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Evt3DecoderRobustness, RatesReportTheLastWholeSecondAndFallToZero)
{
    auto decoder = std::make_unique<EVT3Decoder>();
    EXPECT_EQ(decoder->getByteRate(), 0u);
    EXPECT_EQ(decoder->getEventRate(), 0u);
    const auto bytes = bytesOf({0x8002, 0x0001, 0x2001, 0x3000, 0x4007});
    // Decode within one second of the steady clock (start over if a second boundary intervenes).
    u64 second = 0;
    u64 calls = 0;
    // Each attempt builds a new decoder, so counts from an attempt that crossed a second boundary
    // are thrown away.
    for (int attempt = 0; attempt < 5; ++attempt) {
        decoder = std::make_unique<EVT3Decoder>();
        second = steadySecond();
        for (calls = 0; calls < 10; ++calls) {
            decoder->decode(bytes);
        }
        if (steadySecond() == second) {
            break;
        }
    }
    ASSERT_TRUE(waitForSecond(second + 1));
    // This is checked only while still in the next second. Each decode gives 10 bytes and 4 events
    // (0x2001 gives 1, and the 0x4007 mask gives 3), so 10 calls report 100 bytes and 40 events.
    if (steadySecond() == second + 1) {
        EXPECT_EQ(decoder->getByteRate(), calls * bytes.size());
        EXPECT_EQ(decoder->getEventRate(), calls * 4);
    }
    ASSERT_TRUE(waitForSecond(second + 2));
    // Nothing was decoded during second + 1, so both rates must now read zero.
    EXPECT_EQ(decoder->getByteRate(), 0u);
    EXPECT_EQ(decoder->getEventRate(), 0u);
}

// Run under the thread sanitizer: the statistics and recorder threads read while decode runs.
TEST(Evt3DecoderRobustness, TimeAndRatesReadFromAnotherThreadWhileDecoding)
{
    const auto bytes = randomWords(11, 256 * 1024);
    EVT3Decoder decoder;
    decoder.resetTimestamp(0);
    std::atomic<bool> done{false};
    std::atomic<u64> reads{0};
    std::thread reader([&] {
        u64 last = 0;
        while (!done.load()) {
            const u64 now = decoder.getCurrentTimestamp();
            // The time read from the other thread must never go back during decoding.
            EXPECT_GE(now, last);
            last = now;
            (void)decoder.getByteRate();
            (void)decoder.getEventRate();
            reads.fetch_add(1);
        }
    });
    u64 delivered = 0;
    // The callback runs on the decoding thread, so this plain counter is not shared with the
    // reader.
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) { delivered += static_cast<u64>(last - first); });
    // Decoding runs at least 20 rounds and continues until the reader has made 100 reads, capped
    // at about 100000 rounds.
    for (int round = 0; round < 20 || reads.load() < 100; ++round) {
        decoder.decode(bytes);
        if (round > 100000) {
            break;
        }
    }
    done.store(true);
    reader.join();
    EXPECT_GT(delivered, 0u);
    EXPECT_GE(reads.load(), 100u);
}

} // namespace
