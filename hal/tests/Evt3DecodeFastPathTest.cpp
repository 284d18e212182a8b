#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DecoderTestSupport.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// Decoding a long range takes the bulk path (words in blocks, vector runs apart); one word per
// call takes the word-by-word path, which the literal word tests pin to the format. Both must
// deliver the same items for any words.
struct FastPathCase {
    const char* name;
    std::function<std::vector<u16>()> words;
};

constexpr u64 kStart = 0x5A3000; // TIME_HIGH 0x5A3, TIME_LOW 0

u16 word(u16 type, u32 payload)
{
    return static_cast<u16>((type << 12) | (payload & 0xFFF));
}

std::vector<u16> uniformRandomWords()
{
    SplitMix64 random(11);
    std::vector<u16> words;
    for (int i = 0; i < 300000; ++i) {
        words.push_back(static_cast<u16>(random.next()));
    }
    return words;
}

// A vector run after 0 to 9 plain words, so that it meets every position in a block of eight,
// with masks empty, full and random, and TIME_LOW and EVT_ADDR_Y words between.
std::vector<u16> vectorsAtEveryPosition()
{
    SplitMix64 random(12);
    std::vector<u16> words{word(0x8, kStart >> 12), word(0x0, 7)};
    u32 low = 0;
    for (int round = 0; round < 4000; ++round) {
        for (u64 i = 0, plain = static_cast<u64>(round) % 10; i < plain; ++i) {
            const u64 r = random.next();
            const u16 types[] = {0x0, 0x2, 0x2, 0x6, 0x7, 0xE, 0x1};
            const u16 type = types[r % 7];
            low = type == 0x6 ? (low + (r >> 8) % 3) & 0xFFF : low;
            words.push_back(word(type, type == 0x6 ? low : static_cast<u32>(r >> 20)));
        }
        const u64 r = random.next();
        if (r % 4 != 0) {
            words.push_back(word(0x3, static_cast<u32>(r >> 8)));
        }
        for (u64 n = 1 + (r >> 4) % 3; n > 0; --n) {
            const u32 masks[] = {0, 0xFFF, 0xAAA, 0x555, static_cast<u32>(random.next())};
            words.push_back(word((r >> 6) % 2 == 0 ? 0x4 : 0x5, masks[((r >> 30) + n) % 5]));
        }
        if (r % 97 == 0) {
            words.push_back(word(0xA, static_cast<u32>(r >> 40)));
        }
        if (r % 211 == 0) {
            words.push_back(word(0x8, ((kStart >> 12) + static_cast<u64>(round) / 211 + 1) & 0xFFF));
        }
    }
    return words;
}

// Vector runs long enough to fill the event buffer several times, the base running past 16 bits
// inside a VECT_12 and inside a VECT_8.
std::vector<u16> longVectorRuns()
{
    std::vector<u16> words{word(0x8, kStart >> 12), word(0x0, 3)};
    words.push_back(word(0x3, 2000)); // 2000 + 12 x 5294 = 65528: wraps inside that vector
    for (int i = 0; i < 6000; ++i) {
        words.push_back(word(0x4, i % 3 == 0 ? 0xFFF : 0xF0F));
    }
    words.push_back(word(0x3, 2001 | 0x800)); // 2001 + 8 x 7941 = 65529, polarity 1
    for (int i = 0; i < 9000; ++i) {
        words.push_back(word(0x5, i % 2 == 0 ? 0xFF : 0x81));
    }
    return words;
}

// After a small TIME_HIGH step back the time stays far ahead of its period: no TIME_LOW of the
// period may raise it, nor may it drop.
std::vector<u16> timeAheadOfItsPeriod()
{
    SplitMix64 random(13);
    std::vector<u16> words{word(0x8, 0x400), word(0x0, 9)};
    for (int step = 0; step < 40; ++step) {
        const u32 high = 0x400 + static_cast<u32>(step);
        words.push_back(word(0x8, high));
        for (int i = 0; i < 300; ++i) {
            const u64 r = random.next();
            words.push_back(r % 3 == 0 ? word(0x6, static_cast<u32>(r >> 8)) : word(0x2, static_cast<u32>(r >> 20)));
        }
        words.push_back(word(0x8, high - 1 - static_cast<u32>(random.below(3)))); // back, not a wrap
        for (int i = 0; i < 300; ++i) {
            const u64 r = random.next();
            words.push_back(r % 3 == 0 ? word(0x6, static_cast<u32>(r >> 8)) : word(0x2, static_cast<u32>(r >> 20)));
        }
    }
    return words;
}

std::vector<u16> cameraLikeWithEverythingMixedIn()
{
    SyntheticStreamOptions options;
    options.seed = 14;
    options.eventRate = 30'000'000;
    options.triggerPeriod = 50;
    options.startTime = 0xFFF000;
    options.encoder.paddingPeriod = 7;
    options.encoder.backStepPeriod = 3;
    SyntheticEventGenerator generator(options);
    const auto bytes = generator.next(8000).bytes;
    std::vector<u16> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        words.push_back(static_cast<u16>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return words;
}

class Evt3DecodeFastPath : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(Evt3DecodeFastPath, DeliversWhatTheWordByWordPathDelivers)
{
    const auto bytes = bytesOf(GetParam().words());

    EVT3Decoder bulk;
    DeliveryLog bulkLog(bulk);
    bulk.resetTimestamp(kStart);
    bulk.decode(bytes);

    EVT3Decoder byWord;
    DeliveryLog byWordLog(byWord);
    byWord.resetTimestamp(kStart);
    for (size_t at = 0; at < bytes.size(); at += 2) {
        byWord.decode(bytes.data() + at, bytes.data() + at + 2);
    }

    ASSERT_FALSE(byWordLog.items.empty());
    EXPECT_EQ(bulkLog.events.size(), byWordLog.events.size());
    EXPECT_EQ(bulkLog.triggers.size(), byWordLog.triggers.size());
    size_t first = 0;
    while (first < bulkLog.items.size() && first < byWordLog.items.size() &&
        bulkLog.items[first] == byWordLog.items[first]) {
        ++first;
    }
    EXPECT_TRUE(bulkLog.items == byWordLog.items) << "first difference at item " << first;
    EXPECT_EQ(bulkLog.emptyRanges, 0);
    EXPECT_EQ(bulk.getCurrentTimestamp(), byWord.getCurrentTimestamp());

    // And the state both leave behind decodes on alike.
    const auto tail = bytesOf({word(0x2, 5), word(0x4, 0x801), word(0x6, 0xFFF), word(0x2, 6)});
    bulk.decode(tail);
    byWord.decode(tail);
    EXPECT_TRUE(bulkLog.items == byWordLog.items);
}

const FastPathCase kFastPathCases[] = {
    {"UniformRandomWords", uniformRandomWords},
    {"VectorsAtEveryPositionInABlock", vectorsAtEveryPosition},
    {"LongVectorRunsAcrossFlushesAndTheXWrap", longVectorRuns},
    {"TimeAheadOfItsPeriodAfterAStepBack", timeAheadOfItsPeriod},
    {"CameraLikeWithEverythingMixedIn", cameraLikeWithEverythingMixedIn},
};

INSTANTIATE_TEST_SUITE_P(Streams, Evt3DecodeFastPath, ::testing::ValuesIn(kFastPathCases),
    [](const ::testing::TestParamInfo<FastPathCase>& info) { return std::string(info.param.name); });

} // namespace
