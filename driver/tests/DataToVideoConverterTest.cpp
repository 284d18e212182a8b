/*
 * Tests DataToVideoConverter by encoding solid or patterned pictures to MP4 and JPEG and reading
 * them back with the VideoTestSupport helpers, which check sizes, timestamps, frame counts and
 * pixel colours within a tolerance. The converter is driven in a fixed order: formats and frame
 * size are set, then initVideoConverter runs, then setOutputFile, then one rgbToVideo or
 * nv12ToVideo call per frame, then flushAndCloseVideo. The tests also check what happens when that
 * order is varied: a second output, a second init, or the destructor each finishing an open video.
 * A table-driven test checks the return value and logged message of each call made out of order.
 * Others cover unusable sizes, unwritable paths, a full device and unusual file names.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "VideoTestSupport.h"
#include "tavrion/DataToVideoConverter.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// Both sizes are even; the odd-size cases below show that 4:2:0 encoding rejects odd ones.
constexpr int kW = 64;
constexpr int kH = 48;

// The frame-size arguments run source height, source width, destination height, destination width;
// the tests below use the same source and destination size unless they test scaling.
void configure(DataToVideoConverter& converter, AVPixelFormat src, AVPixelFormat dst, int width = kW,
               int height = kH)
{
    converter.setConverterFmt(src, dst);
    converter.setConverterFrameSize(height, width, height, width);
}

// NV12 of one colour: Y plane, then interleaved U/V.
std::vector<u8> solidNv12(int width, int height, u8 y, u8 u, u8 v)
{
    // The size is width*height*3/2; at 64x48 that is 3072 luma bytes plus 1536 chroma bytes, 4608
    // in all. Every byte starts as y, and the loop then overwrites the chroma part.
    std::vector<u8> picture(static_cast<size_t>(width) * height * 3 / 2, y);
    // Starts after the luma plane and steps by two so each pair holds U then V; 1536 chroma bytes
    // give 768 pairs, one per 2x2 block of a 64x48 picture (32*24 = 768).
    for (size_t i = static_cast<size_t>(width) * height; i < picture.size(); i += 2) {
        picture[i] = u;
        picture[i + 1] = v;
    }
    return picture;
}

void expectPixelNear(const std::vector<u8>& bgr, int width, int x, int y, int blue, int green, int red,
                     int tolerance)
{
    // Packed BGR with 3 bytes per pixel and no row padding; for x=640, y=360, width=1280 this is
    // (360*1280+640)*3 = 1,384,320.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    // An ASSERT in a void helper returns early, so an out-of-range pixel fails the test instead of
    // reading past the buffer.
    ASSERT_LT(at + 2, bgr.size());
    EXPECT_NEAR(bgr[at], blue, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(bgr[at + 1], green, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(bgr[at + 2], red, tolerance) << "at " << x << "," << y;
}

int writeSolidFrames(DataToVideoConverter& converter, int count, u8 grey, int width = kW, int height = kH)
{
    const auto picture = solidBgr(width, height, grey, grey, grey);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        // A pts of -1 leaves the timestamp to the converter; each nonzero return counts as one
        // failure.
        failures += converter.rgbToVideo(picture.data(), -1) != 0;
    }
    return failures;
}

class DataToVideoConverterTest : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(DataToVideoConverterTest, TenFramesGiveA30FpsVideoStampedOneStepApart)
{
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    // 1280x720 checks a real frame size end to end, while the other tests use the small default.
    converter.setConverterFrameSize(720, 1280, 720, 1280);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    const std::string path = dir.file("ten.mp4");
    ASSERT_EQ(converter.setOutputFile(path), 0);
    for (int k = 0; k < 10; ++k) {
        const auto picture = solidBgr(1280, 720, static_cast<u8>(20 * k + 10), static_cast<u8>(20 * k + 10),
                                      static_cast<u8>(20 * k + 10));
        ASSERT_EQ(converter.rgbToVideo(picture.data(), -1), 0);
    }
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);

    const DemuxedVideo video = demuxVideo(path);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    std::vector<i64> expected;
    for (int k = 0; k < 10; ++k) {
        // Frames are 33333 µs apart, 1/30 s truncated to whole microseconds, so frame k sits at
        // k*33333.
        expected.push_back(k * 33333);
    }
    EXPECT_EQ(video.ptsUs, expected);
    // The average rate must be exactly 1000000/33333, the same step expressed as a rate; av_cmp_q
    // compares the fractions exactly, with no rounding.
    EXPECT_EQ(av_cmp_q(video.avgFrameRate, AVRational{1000000, 33333}), 0)
        << video.avgFrameRate.num << "/" << video.avgFrameRate.den;
    // Ten steps of 33333 µs give 333330 µs.
    EXPECT_EQ(video.durationUs, 10 * 33333);

    const DecodedFrames decoded = decodeToBgr(path);
    ASSERT_EQ(decoded.frames.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const int grey = 20 * k + 10;
        // Samples the centre pixel; a tolerance of 6 allows for lossy YUV420 encoding of each grey
        // level 10, 30, …, 190.
        expectPixelNear(decoded.frames[k], 1280, 640, 360, grey, grey, grey, 6);
    }
}

TEST_F(DataToVideoConverterTest, ExplicitTimesAreKept)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    const auto picture = solidBgr(kW, kH, 1, 2, 3);
    // The second video starts beyond 32-bit microseconds.
    const std::vector<std::vector<i64>> videos = {{0, 100000, 250000}, {3000000000LL, 3000033333LL}};
    for (size_t v = 0; v < videos.size(); ++v) {
        const std::string path = dir.file("explicit" + std::to_string(v) + ".mp4");
        // The same inited converter is reused for each file without a new init.
        ASSERT_EQ(converter.setOutputFile(path), 0);
        for (i64 pts : videos[v]) {
            ASSERT_EQ(converter.rgbToVideo(picture.data(), pts), 0);
        }
        ASSERT_EQ(converter.flushAndCloseVideo(), 0);
        // The uneven gaps of 100000 and 150000 µs come back unchanged, which shows that explicit
        // times are not re-spaced.
        EXPECT_EQ(demuxVideo(path).ptsUs, videos[v]);
    }
}

TEST_F(DataToVideoConverterTest, AFlushedConverterWritesASecondIndependentFile)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    const std::string first = dir.file("first.mp4");
    const std::string second = dir.file("second.mp4");
    ASSERT_EQ(converter.setOutputFile(first), 0);
    ASSERT_EQ(writeSolidFrames(converter, 3, 40), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    ASSERT_EQ(converter.setOutputFile(second), 0);
    ASSERT_EQ(writeSolidFrames(converter, 2, 200), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);

    // The first file holds three frames at 33333 µs steps from zero.
    EXPECT_EQ(demuxVideo(first).ptsUs, (std::vector<i64>{0, 33333, 66666}));
    // The running time goes on from the first video.
    EXPECT_EQ(demuxVideo(second).ptsUs, (std::vector<i64>{99999, 133332}));
    // Decoding both files shows that each holds only its own frames: grey 40 in the first and grey
    // 200 in the second.
    const DecodedFrames a = decodeToBgr(first);
    const DecodedFrames b = decodeToBgr(second);
    ASSERT_EQ(a.frames.size(), 3u);
    ASSERT_EQ(b.frames.size(), 2u);
    expectPixelNear(a.frames[2], kW, 10, 10, 40, 40, 40, 6);
    expectPixelNear(b.frames[0], kW, 10, 10, 200, 200, 200, 6);
}

TEST_F(DataToVideoConverterTest, AVideoLeftOpenIsFinishedByTheNextOutputAndByTheDestructor)
{
    const std::string first = dir.file("first.mp4");
    const std::string second = dir.file("second.mp4");
    {
        DataToVideoConverter converter;
        configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(converter.initVideoConverter(), 0);
        ASSERT_EQ(converter.setOutputFile(first), 0);
        ASSERT_EQ(writeSolidFrames(converter, 2, 60), 0);
        // Opening a new output while the first is still open must finish the first file, which is
        // why it later decodes to 2 frames.
        ASSERT_EQ(converter.setOutputFile(second), 0);
        ASSERT_EQ(writeSolidFrames(converter, 3, 90), 0);
    }
    EXPECT_EQ(decodeToBgr(first).frames.size(), 2u);
    EXPECT_EQ(decodeToBgr(second).frames.size(), 3u);
}

TEST_F(DataToVideoConverterTest, ASecondInitFinishesTheOpenVideoAndStartsAfresh)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    const std::string first = dir.file("first.mp4");
    ASSERT_EQ(converter.setOutputFile(first), 0);
    ASSERT_EQ(writeSolidFrames(converter, 2, 60), 0);
    // The size change alone does not touch the open video; the following init finishes it at the
    // old size before rebuilding.
    converter.setConverterFrameSize(96, 128, 96, 128);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    EXPECT_EQ(decodeToBgr(first).frames.size(), 2u);

    const std::string second = dir.file("second.mp4");
    ASSERT_EQ(converter.setOutputFile(second), 0);
    // Frames written after re-init are 128x96, matching the new size, and the demuxed stream
    // reports that size.
    ASSERT_EQ(writeSolidFrames(converter, 1, 60, 128, 96), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    const DemuxedVideo video = demuxVideo(second);
    EXPECT_EQ(video.width, 128);
    EXPECT_EQ(video.height, 96);
}

TEST_F(DataToVideoConverterTest, Nv12FramesEncodeAndConvertToBgr)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    const std::string path = dir.file("nv12.mp4");
    ASSERT_EQ(converter.setOutputFile(path), 0);
    // In video range, Y 235 with neutral chroma 128 is white, so the decoded pixel should be near
    // 255 on every channel.
    auto white = solidNv12(kW, kH, 235, 128, 128);
    EXPECT_EQ(converter.nv12ToVideo(white.data(), -1), 0);
    EXPECT_EQ(converter.nv12ToVideo(white.data(), -1), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    const DecodedFrames decoded = decodeToBgr(path);
    ASSERT_EQ(decoded.frames.size(), 2u);
    expectPixelNear(decoded.frames[1], kW, 5, 5, 255, 255, 255, 6);

    // The colour conversion needs only formats and sizes.
    DataToVideoConverter colour;
    colour.setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24);
    colour.setConverterFrameSize(kH, kW, kH, kW);
    struct Case {
        u8 y, u, v;
        int blue, green, red;
    };
    // Video-range luma maps 16..235 onto 0..255; for example, Y 126 gives (126-16)*255/219 ≈ 128.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},
        {235, 128, 128, 255, 255, 255},
        {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 0, 0, 255}, // BT.601 red
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.y));
        const auto nv12 = solidNv12(kW, kH, c.y, c.u, c.v);
        // Filled with 7 so that output the call left unwritten would not match any expected
        // colour.
        std::vector<u8> bgr(kW * kH * 3, 7);
        ASSERT_EQ(colour.nv12ToRGB(nv12.data(), bgr.data()), 0);
        expectPixelNear(bgr, kW, 0, 0, c.blue, c.green, c.red, 4);
        // Checking the first and the last pixel shows that the whole picture was converted, not
        // just its start.
        expectPixelNear(bgr, kW, kW - 1, kH - 1, c.blue, c.green, c.red, 4);
    }
}

TEST_F(DataToVideoConverterTest, JpegKeepsTheColoursAtTheDestinationSize)
{
    struct Case {
        int dstWidth, dstHeight;
    };
    // The second case halves both sides, so the JPEG path must scale as well as convert.
    for (const Case& c : {Case{kW, kH}, Case{32, 24}}) {
        SCOPED_TRACE(c.dstWidth);
        DataToVideoConverter converter;
        converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
        converter.setConverterFrameSize(kH, kW, c.dstHeight, c.dstWidth);
        ASSERT_EQ(converter.initVideoConverter(), 0);
        ASSERT_EQ(converter.setJpegOutputPath(dir.path()), 0);
        // Left third black, middle white, right grey 112.
        std::vector<u8> picture(kW * kH * 3);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Bands of x 0-20, 21-42 and 43-63; the sample columns 8, 32 and 56 fall well
                // inside each band.
                const u8 value = x < 21 ? 0 : (x < 43 ? 255 : 112);
                for (int ch = 0; ch < 3; ++ch) {
                    picture[(y * kW + x) * 3 + ch] = value;
                }
            }
        }
        // The second argument names the file, which is why the next line looks for 1234567.jpg in
        // the JPEG folder.
        ASSERT_EQ(converter.rgbToJpeg(picture.data(), 1234567), 0);

        const std::string path = dir.file("1234567.jpg");
        std::ifstream file(path, std::ios::binary);
        unsigned char magic[2] = {};
        file.read(reinterpret_cast<char*>(magic), 2);
        // Every JPEG file begins with the start-of-image marker FF D8.
        EXPECT_EQ(magic[0], 0xFF);
        EXPECT_EQ(magic[1], 0xD8);

        const DecodedFrames decoded = decodeToBgr(path);
        ASSERT_EQ(decoded.frames.size(), 1u);
        ASSERT_EQ(decoded.width, c.dstWidth);
        ASSERT_EQ(decoded.height, c.dstHeight);
        const auto& bgr = decoded.frames[0];
        // 64/64 is 1 and 32/64 is 0, so sx is 1 at full size and 2 at half size. The sample points
        // then become 4, 16 and 28 on row 10, still inside the scaled bands.
        const int sx = c.dstWidth / kW == 1 ? 1 : 2;
        const int w = c.dstWidth;
        expectPixelNear(bgr, w, 8 / sx, 20 / sx, 0, 0, 0, 6);
        expectPixelNear(bgr, w, 32 / sx, 20 / sx, 255, 255, 255, 6);
        expectPixelNear(bgr, w, 56 / sx, 20 / sx, 112, 112, 112, 6);
    }
}

// One row of the misuse table: how the converter is prepared, the call, and what it must say.
struct MisuseCase {
    const char* name;
    std::function<void(DataToVideoConverter&, const TempDir&)> prepare;
    std::function<int(DataToVideoConverter&)> call;
    int result;
    const char* message; // empty: the call must not log an error
};

void initWithOutput(DataToVideoConverter& converter, const TempDir& dir, AVPixelFormat src)
{
    configure(converter, src, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    ASSERT_EQ(converter.setOutputFile(dir.file("misuse.mp4")), 0);
}

TEST(DataToVideoConverterMisuseTest, EveryCallChecksWhatItUses)
{
    // Static, so the capture-free lambdas can use it. At 128*96*3 bytes it covers the largest
    // picture any case passes.
    static std::vector<u8> picture(128 * 96 * 3, 100);
    auto rgb = [](DataToVideoConverter& c) { return c.rgbToVideo(picture.data(), -1); };
    auto nv12 = [](DataToVideoConverter& c) { return c.nv12ToVideo(picture.data(), -1); };
    // The NV12 source at 64x48 takes 4608 bytes, so a destination starting at 64*48*2 = 6144 does
    // not overlap it. Its 9216 BGR bytes end at 15360, inside the buffer.
    auto toRgb = [](DataToVideoConverter& c) { return c.nv12ToRGB(picture.data(), picture.data() + 64 * 48 * 2); };
    auto jpeg = [](DataToVideoConverter& c) { return c.rgbToJpeg(picture.data(), 5); };
    auto flush = [](DataToVideoConverter& c) { return c.flushAndCloseVideo(); };
    // The path lies outside the temporary folder; the check after the loop shows that neither case
    // calling this created it, since both expect failure.
    auto output = [](DataToVideoConverter& c) { return c.setOutputFile("/tmp/tavrion-misuse-never.mp4"); };

    auto beforeInit = [](DataToVideoConverter& c, const TempDir&) {
        configure(c, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    };
    auto beforeInitNv12 = [](DataToVideoConverter& c, const TempDir&) {
        configure(c, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P);
    };
    auto failedInit = [](DataToVideoConverter& c, const TempDir&) {
        configure(c, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, 63, 47); // 4:2:0 needs even sizes
        ASSERT_EQ(c.initVideoConverter(), -1);
    };
    auto withoutOutput = [](DataToVideoConverter& c, const TempDir& d) {
        configure(c, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(c.initVideoConverter(), 0);
        // Sets a JPEG folder but opens no video, which lets the JPEG case succeed while video
        // calls fail.
        c.setJpegOutputPath(d.path());
    };
    auto afterFlush = [](DataToVideoConverter& c, const TempDir& d) {
        initWithOutput(c, d, AV_PIX_FMT_BGR24);
        ASSERT_EQ(c.flushAndCloseVideo(), 0);
    };
    auto bgrReady = [](DataToVideoConverter& c, const TempDir& d) { initWithOutput(c, d, AV_PIX_FMT_BGR24); };
    auto nv12Ready = [](DataToVideoConverter& c, const TempDir& d) { initWithOutput(c, d, AV_PIX_FMT_NV12); };
    auto sizeChanged = [](DataToVideoConverter& c, const TempDir& d) {
        initWithOutput(c, d, AV_PIX_FMT_BGR24);
        c.setJpegOutputPath(d.path());
        c.setConverterFrameSize(96, 128, 96, 128);
    };
    auto nv12SizeChanged = [](DataToVideoConverter& c, const TempDir& d) {
        initWithOutput(c, d, AV_PIX_FMT_NV12);
        c.setConverterFrameSize(96, 128, 96, 128);
    };
    auto bgrAfterInitNv12 = [](DataToVideoConverter& c, const TempDir& d) {
        initWithOutput(c, d, AV_PIX_FMT_NV12);
        c.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    };
    auto colourWrongDestination = [](DataToVideoConverter& c, const TempDir&) {
        configure(c, AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24);
    };
    auto colourOddSize = [](DataToVideoConverter& c, const TempDir&) {
        configure(c, AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24, 63, 47);
    };
    auto colourNoFormats = [](DataToVideoConverter& c, const TempDir&) { c.setConverterFrameSize(48, 64, 48, 64); };

    const std::string notInit = "codec_ctx_ not initialized. Please call initVideoConverter() first.";
    // The cases also fix what succeeds: a JPEG needs only init and a JPEG folder, not a video
    // file. Switching the source back to BGR after an NV12 init is expected to work. Changing the
    // size after init is expected to fail.
    const MisuseCase cases[] = {
        {"output before init", beforeInit, output, -1, "setOutputFile: codec_ctx_ not initialized"},
        {"rgb before init", beforeInit, rgb, -1, "rgbToVideo: codec_ctx_ not initialized"},
        {"nv12 before init", beforeInitNv12, nv12, -1, "nv12ToVideo: codec_ctx_ not initialized"},
        {"jpeg before init", beforeInit, jpeg, -1, "rgbToJpeg: JPEG encoder not initialized"},
        {"flush before init", beforeInit, flush, -1, "flushAndCloseVideo: Missing format or codec context."},
        {"output after failed init", failedInit, output, -1, "setOutputFile: codec_ctx_ not initialized"},
        {"rgb after failed init", failedInit, rgb, -1, "rgbToVideo: codec_ctx_ not initialized"},
        {"jpeg after failed init", failedInit, jpeg, -1, "rgbToJpeg: JPEG encoder not initialized"},
        {"flush after failed init", failedInit, flush, -1, "flushAndCloseVideo: Missing format or codec context."},
        {"rgb without output", withoutOutput, rgb, -1, "rgbToVideo: no output file is open"},
        {"flush without output", withoutOutput, flush, -1, "flushAndCloseVideo: Missing format or codec context."},
        {"jpeg without output", withoutOutput, jpeg, 0, ""},
        {"rgb after flush", afterFlush, rgb, -1, "rgbToVideo: no output file is open"},
        {"flush after flush", afterFlush, flush, -1, "flushAndCloseVideo: Missing format or codec context."},
        {"rgb with nv12 source", nv12Ready, rgb, -1, "Sws scale fmt is not AV_PIX_FMT_BGR24"},
        {"nv12 with bgr source", bgrReady, nv12, -1, "Sws scale fmt is not AV_PIX_FMT_NV12"},
        {"colour with bgr source", bgrReady, toRgb, -1, "Sws scale fmt is not AV_PIX_FMT_NV12"},
        {"rgb after source format change", bgrAfterInitNv12, rgb, 0, ""},
        {"rgb after size change", sizeChanged, rgb, -1, "rgbToVideo: the destination size or format changed"},
        {"nv12 after size change", nv12SizeChanged, nv12, -1, "nv12ToVideo: the destination size or format changed"},
        {"jpeg after size change", sizeChanged, jpeg, -1, "rgbToJpeg: the frame size changed"},
        {"colour to another format", colourWrongDestination, toRgb, -1, "destination format is not AV_PIX_FMT_BGR24"},
        {"colour at an odd size", colourOddSize, toRgb, -1, "NV12 pictures need an even width and height"},
        {"colour without formats", colourNoFormats, toRgb, -1, "Sws scale fmt is not AV_PIX_FMT_NV12"},
        {"rgb ready", bgrReady, rgb, 0, ""},
        {"nv12 ready", nv12Ready, nv12, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DataToVideoConverter converter;
        c.prepare(converter, dir);
        // The capture starts after prepare, so only the call under test is judged by its log.
        LogCapture log;
        EXPECT_EQ(c.call(converter), c.result);
        const std::string text = log.text();
        // With an empty expected message, any log text containing "error" fails the case.
        if (*c.message != '\0') {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("error"), std::string::npos) << text;
        }
    }
    EXPECT_FALSE(fileExists("/tmp/tavrion-misuse-never.mp4"));
}

TEST(DataToVideoConverterSizeTest, UnusableSizesFailWithAClearError)
{
    struct Case {
        const char* name;
        int width, height;
        const char* message;
    };
    // Zero, negative and oversized frames are rejected before the codec is tried; an odd size gets
    // as far as opening the codec and fails there.
    const Case cases[] = {
        {"zero", 0, 48, "Invalid frame size"},
        {"negative", 64, -2, "Invalid frame size"},
        {"absurd", 100000, 100000, "Invalid frame size"},
        {"odd", 63, 47, "Could not open codec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataToVideoConverter converter;
        LogCapture log;
        configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, c.width, c.height);
        EXPECT_EQ(converter.initVideoConverter(), -1);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
}

TEST_F(DataToVideoConverterTest, OutputsThatCannotBeWrittenFail)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);
    {
        const std::string missing = dir.file("no/such/folder/clip.mp4");
        LogCapture log;
        // A path in a folder that does not exist must fail and leave no file behind.
        EXPECT_EQ(converter.setOutputFile(missing), -1);
        EXPECT_NE(log.text().find("Could not open output file: " + missing), std::string::npos) << log.text();
        EXPECT_FALSE(fileExists(missing));
    }
    {
        converter.setJpegOutputPath(dir.file("no/such/folder"));
        const auto picture = solidBgr(kW, kH, 0, 0, 0);
        LogCapture log;
        // The picture is const, and this call takes a non-const pointer.
        EXPECT_EQ(converter.rgbToJpeg(const_cast<u8*>(picture.data()), 1), -1);
        EXPECT_NE(log.text().find("Could not open output JPEG file."), std::string::npos) << log.text();
    }
}

TEST_F(DataToVideoConverterTest, AFullDeviceIsReportedAsFailure)
{
    if (!fileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);

    const std::string video = dir.file("full.mp4");
    // Writes to /dev/full fail with no space left, so the video named here cannot be stored.
    std::filesystem::create_symlink("/dev/full", video);
    int failures = 0;
    // The failure may show up while writing the header, the frames or the flush, so any one of
    // them counts.
    if (converter.setOutputFile(video) != 0) {
        ++failures;
        EXPECT_FALSE(fileExists(video)); // what the failed header left is removed
    } else {
        failures += writeSolidFrames(converter, 3, 50);
        failures += converter.flushAndCloseVideo() != 0;
    }
    EXPECT_GT(failures, 0);

    converter.setJpegOutputPath(dir.path());
    // The symlink is named 9.jpg so that rgbToJpeg with stamp 9 writes into the full device.
    std::filesystem::create_symlink("/dev/full", dir.file("9.jpg"));
    auto picture = solidBgr(kW, kH, 0, 0, 0);
    EXPECT_EQ(converter.rgbToJpeg(picture.data(), 9), -1);

    // The converter is still usable for a writable file.
    const std::string good = dir.file("good.mp4");
    // After both failures, the same converter must still produce a decodable file at a writable
    // path.
    ASSERT_EQ(converter.setOutputFile(good), 0);
    ASSERT_EQ(writeSolidFrames(converter, 1, 50), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    EXPECT_EQ(decodeToBgr(good).frames.size(), 1u);
}

TEST_F(DataToVideoConverterTest, PathsAreFilesWhateverTheirCharacters)
{
    DataToVideoConverter converter;
    configure(converter, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(converter.initVideoConverter(), 0);

    // A name with non-ASCII UTF-8 bytes and a space must be written as given.
    const std::string unicode = dir.file("vid\xC3\xA9o \xE6\x97\xA5\xE6\x9C\xAC.mp4");
    ASSERT_EQ(converter.setOutputFile(unicode), 0);
    ASSERT_EQ(writeSolidFrames(converter, 2, 80), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    EXPECT_EQ(demuxVideo(unicode).ptsUs.size(), 2u);

    // A name that looks like an FFmpeg protocol is still a file in the current folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The working folder is switched so the relative name lands in the temporary folder, and it is
    // restored before any ASSERT so a failure cannot leave the process in the wrong folder.
    const int opened = converter.setOutputFile("pipe:1.mp4");
    std::filesystem::current_path(previous);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(writeSolidFrames(converter, 1, 80), 0);
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
    EXPECT_EQ(demuxVideo(dir.file("pipe:1.mp4")).ptsUs.size(), 1u);
}

} // namespace
