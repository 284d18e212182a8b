/*
 * Tests a converter from NV12 pictures to packed 24-bit BGR on four points: the vector row path
 * gives the same bytes as the portable one at many widths, every band count gives the same picture
 * as one band, the colours agree with libswscale's BGR24 output to within 4 levels, and bad sizes
 * or null buffers are refused with the output untouched. Two helpers feed each test: one makes a
 * seeded random NV12 buffer, the other runs one conversion into a prefilled buffer and checks that
 * it succeeded.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "tools/Nv12ToBgr.h"

using namespace tavrion;

namespace {

// Holds a full luma plane plus an interleaved UV plane at half height, so 3/2 bytes per pixel; for
// example 640 x 362 gives 347,520 bytes. The same seed always gives the same bytes, so two
// converters compared on it see identical input.
std::vector<u8> randomNv12(int width, int height, unsigned seed)
{
    std::vector<u8> picture(static_cast<size_t>(width) * height * 3 / 2);
    std::mt19937 random(seed);
    for (auto& b : picture) {
        b = static_cast<u8>(random());
    }
    return picture;
}

std::vector<u8> convert(Nv12ToBgr& converter, const std::vector<u8>& nv12, int width, int height)
{
    // Every byte starts at 7, so the returned picture is fully determined even where a conversion
    // writes nothing. EXPECT_TRUE is used because gtest's ASSERT macros cannot appear in a
    // function that returns a value.
    std::vector<u8> bgr(static_cast<size_t>(width) * height * 3, 7);
    EXPECT_TRUE(converter.convert(nv12.data(), bgr.data(), width, height));
    return bgr;
}

TEST(Nv12ToBgr, VectorRowsGiveThePortableRowsBytesAtEveryWidth)
{
    // Skipped rather than failed on processors without the vector rows.
    if (!Nv12ToBgr::vectorRowsAvailable()) {
        GTEST_SKIP() << "no vector rows on this processor";
    }
    struct Case {
        int width, height;
    };
    // Whole blocks of 16 pixels, tails of every even length, and both together.
    for (const Case c : {Case{2, 2}, Case{14, 2}, Case{16, 2}, Case{18, 4}, Case{46, 6}, Case{1282, 4}}) {
        // The width names the failing case, and it also seeds the input, so each width gets
        // different bytes.
        SCOPED_TRACE(c.width);
        const auto nv12 = randomNv12(c.width, c.height, static_cast<unsigned>(c.width));
        // Both converters use one band, so the only difference between them is the row path that
        // setVectorRows(false) selects for the second.
        Nv12ToBgr vector(1);
        Nv12ToBgr portable(1);
        portable.setVectorRows(false);
        EXPECT_EQ(convert(vector, nv12, c.width, c.height), convert(portable, nv12, c.width, c.height));
    }
}

TEST(Nv12ToBgr, EveryBandCountGivesTheSamePicture)
{
    // 181 row pairs: no band count divides them evenly.
    const int width = 640;
    const int height = 362;
    const auto nv12 = randomNv12(width, height, 11);
    Nv12ToBgr single(1);
    // The one-band result is the reference that every other band count must match byte for byte.
    const auto expected = convert(single, nv12, width, height);
    for (int bands = 2; bands <= Nv12ToBgr::MaxBands; ++bands) {
        SCOPED_TRACE(bands);
        Nv12ToBgr converter(bands);
        // Confirms the requested count is kept for every value up to MaxBands.
        ASSERT_EQ(converter.bands(), bands);
        // Repeated, so that every helper wakes for a new picture more than once.
        for (int round = 0; round < 20; ++round) {
            // ASSERT stops the band loop at the first round that differs.
            ASSERT_EQ(convert(converter, nv12, width, height), expected) << "round " << round;
        }
    }
}

TEST(Nv12ToBgr, AgreesWithTheScalersBt601Colours)
{
    // Smooth chroma, so that where the scaler takes its chroma sample from does not matter.
    const int width = 320;
    const int height = 240;
    auto nv12 = randomNv12(width, height, 5);
    // The UV plane starts right after width * height luma bytes, and its rows are width bytes
    // long: width / 2 pairs of U and V.
    u8* uv = nv12.data() + static_cast<size_t>(width) * height;
    for (int row = 0; row < height / 2; ++row) {
        for (int pair = 0; pair < width / 2; ++pair) {
            // U ramps across the row and V down the rows. With width 320, pair 0..159 gives 16 +
            // pair * 224 / 160, which is 16..237; with height 240, row 0..119 gives 16 + row * 224
            // / 120, also 16..237.
            uv[row * width + pair * 2] = static_cast<u8>(16 + pair * 224 / (width / 2));
            uv[row * width + pair * 2 + 1] = static_cast<u8>(16 + row * 224 / (height / 2));
        }
    }
    Nv12ToBgr converter;
    const auto ours = convert(converter, nv12, width, height);

    // The output has the same size as the input and uses point sampling, so swscale only converts
    // colours and does not scale.
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_NV12, width, height, AV_PIX_FMT_BGR24, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    std::vector<u8> theirs(ours.size());
    // Two planes, luma and interleaved chroma, both with stride width; the output has a single
    // plane with stride width * 3.
    const u8* planes[2] = {nv12.data(), uv};
    const int strides[2] = {width, width};
    u8* out[1] = {theirs.data()};
    const int outStrides[1] = {width * 3};
    sws_scale(sws, planes, strides, 0, height, out, outStrides);
    sws_freeContext(sws);

    // The largest absolute difference over every byte, in all three channels.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<int>(ours[i]) - static_cast<int>(theirs[i])));
    }
    EXPECT_LE(worst, 4);
}

TEST(Nv12ToBgr, RefusesUnusablePicturesAndWritesNothing)
{
    struct Case {
        bool picture, output;
        int width, height;
    };
    // A 64 x 64 NV12 input of constant value; each case breaks exactly one thing: odd width, odd
    // height, zero width, negative width, null input or null output.
    std::vector<u8> nv12(64 * 64 * 3 / 2, 100);
    for (const Case c : {Case{true, true, 63, 64}, Case{true, true, 64, 63}, Case{true, true, 0, 64},
                         Case{true, true, -2, 64}, Case{false, true, 64, 64}, Case{true, false, 64, 64}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // A fresh output filled with 7 for each case, so the all_of check below proves the refused
        // call wrote no byte.
        std::vector<u8> bgr(64 * 64 * 3, 7);
        Nv12ToBgr converter;
        EXPECT_FALSE(converter.convert(c.picture ? nv12.data() : nullptr, c.output ? bgr.data() : nullptr, c.width,
                                       c.height));
        EXPECT_TRUE(std::all_of(bgr.begin(), bgr.end(), [](u8 b) { return b == 7; }));
    }
}

} // namespace
