/*
 * Checks that countEventsAndTriggers, in one pass, matches countEvents for the event count and
 * preprocessEventData for the triggers. Three decoders start from the same time and receive
 * identical slices of a synthetic stream, with random slice lengths from 1 to 5000 bytes. Counts,
 * triggers and current times are compared with each other and with the generator's own lists.
 */
#include <gtest/gtest.h>

#include <random>

#include "tavrion/EVT3Decoder.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;

namespace {

// The one-pass count agrees with countEvents and preprocessEventData over any split of a stream.
TEST(Evt3CountEventsAndTriggers, AgreesWithCountingAndPreprocessing)
{
    SyntheticStreamOptions options;
    options.seed = 9;
    // (1 << 24) - 20000 = 16757216, so the 60000 time units generated cross the 2^24 boundary.
    options.startTime = (1ull << 24) - 20000; // a wrap inside
    options.eventRate = 5'000'000;
    options.triggerPeriod = 700;
    options.encoder.paddingPeriod = 50;
    SyntheticEventGenerator generator(options);
    const SyntheticStretch stretch = generator.next(60000);

    EVT3Decoder together;
    EVT3Decoder counting;
    EVT3Decoder preprocessing;
    for (auto* decoder : {&together, &counting, &preprocessing}) {
        // All three decoders must start from the same time, or their timestamps would differ from
        // the very first slice.
        decoder->resetTimestamp(options.startTime);
    }
    std::vector<EventTriggerIn> triggers;
    std::vector<EventTriggerIn> preprocessed;
    u64 togetherCount = 0;
    u64 countingCount = 0;
    std::mt19937_64 random(4);
    const u8* data = stretch.bytes.data();
    for (size_t pos = 0; pos < stretch.bytes.size();) {
        // The fixed seed keeps the splits repeatable. The last slice is clipped to the bytes that
        // remain: for example, 4000 bytes left and a draw of 4500 gives a 4000-byte slice.
        const size_t size = std::min<size_t>(1 + random() % 5000, stretch.bytes.size() - pos);
        togetherCount += together.countEventsAndTriggers(data + pos, data + pos + size, triggers);
        countingCount += counting.countEvents(data + pos, data + pos + size);
        preprocessing.preprocessEventData(data + pos, data + pos + size, preprocessed);
        // This is checked after every slice, so a time that drifts in the middle of the stream is
        // caught even if the final times agree.
        EXPECT_EQ(together.getCurrentTimestamp(), counting.getCurrentTimestamp());
        pos += size;
    }
    EXPECT_EQ(togetherCount, countingCount);
    EXPECT_EQ(togetherCount, stretch.events.size());
    ASSERT_EQ(triggers.size(), preprocessed.size());
    ASSERT_EQ(triggers.size(), stretch.triggers.size());
    for (size_t i = 0; i < triggers.size(); ++i) {
        EXPECT_EQ(triggers[i].timestamp, preprocessed[i].timestamp);
        EXPECT_EQ(triggers[i].timestamp, stretch.triggers[i].timestamp);
        EXPECT_EQ(triggers[i].id, stretch.triggers[i].id);
        EXPECT_EQ(triggers[i].polarity, stretch.triggers[i].polarity);
    }
    EXPECT_EQ(together.getCurrentTimestamp(), preprocessing.getCurrentTimestamp());
}

} // namespace
