/*
 * Times the video converter's three paths on synthetic pictures: BGR frames encoded to a video at
 * 720p and 4K, 4K NV12 frames encoded to a video, and single 4K NV12 frames converted to BGR. Each
 * recording benchmark sets the converter up once, writes one 90-frame file per iteration into the
 * temp directory and deletes it at the end.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchPictures.h"
#include "tavrion/DataToVideoConverter.h"

using tavrion::DataToVideoConverter;
using tavrion::u8;
using tavrion::bench::benchFile;
using tavrion::bench::eventPictures;

namespace {

// 90 frames make the 3 s video, at 30 frames per second.
constexpr int kFramesPerVideo = 90;

// One iteration: a video of 3 s, from setOutputFile through the flush.
void BM_RgbToVideo(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // Static, so each set of eight pictures is built only once however often the benchmark runs.
    static const auto pictures720 = eventPictures(1280, 720, 8);
    static const auto pictures2160 = eventPictures(3840, 2160, 8);
    // Any width other than 1280 falls to the 4K pictures.
    const auto& pictures = width == 1280 ? pictures720 : pictures2160;
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    converter.setConverterFrameSize(height, width, height, width);
    if (converter.initVideoConverter() != 0) {
        state.SkipWithError("initVideoConverter failed");
        return;
    }
    const std::string path = benchFile("tavrion-bench-video.mp4");
    for (auto _ : state) {
        // The converter is initialised once outside the loop. Each iteration opens a new output at
        // the same path and flushes it closed, so setup cost stays out of the timing.
        if (converter.setOutputFile(path) != 0) {
            state.SkipWithError("setOutputFile failed");
            break;
        }
        for (int i = 0; i < kFramesPerVideo; ++i) {
            converter.rgbToVideo(pictures[i % pictures.size()].data(), -1);
        }
        converter.flushAndCloseVideo();
    }
    std::remove(path.c_str());
    // Items count frames, 90 per iteration.
    state.SetItemsProcessed(state.iterations() * kFramesPerVideo);
    // kIsRate divides the frame total by the elapsed time, giving frames per second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFramesPerVideo), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RgbToVideo)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// The combined camera's frame recording: 4K NV12 frames, 3 s per iteration. Pictures: 0 grey with
// a bright band (as the simulated camera sends), 1 grey with 1 % moving dots in the luma.
void BM_Nv12ToVideo(benchmark::State& state)
{
    const int width = 3840;
    const int height = 2160;
    // A 3840×2160 luma plane is 8,294,400 bytes; NV12 adds half as much again for interleaved
    // chroma, making 12,441,600 bytes a frame.
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    std::vector<std::vector<u8>> pictures;
    std::mt19937 random(9);
    for (int f = 0; f < 4; ++f) {
        std::vector<u8> nv12(lumaBytes * 3 / 2, 128);
        if (state.range(0) == 0) {
            // width × 64 bytes is 64 full rows of 200, starting at row 1080, the middle of the
            // luma plane.
            std::fill_n(nv12.begin() + static_cast<std::ptrdiff_t>(lumaBytes / 2), width * 64, u8{200});
        } else {
            for (size_t i = 0; i < lumaBytes / 100; ++i) {
                // Dots stay in the luma plane; chroma remains at 128.
                nv12[random() % lumaBytes] = random() % 2 ? 235 : 16;
            }
        }
        pictures.push_back(std::move(nv12));
    }
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P);
    converter.setConverterFrameSize(height, width, height, width);
    if (converter.initVideoConverter() != 0) {
        state.SkipWithError("initVideoConverter failed");
        return;
    }
    const std::string path = benchFile("tavrion-bench-nv12.mp4");
    for (auto _ : state) {
        if (converter.setOutputFile(path) != 0) {
            state.SkipWithError("setOutputFile failed");
            break;
        }
        for (int i = 0; i < kFramesPerVideo; ++i) {
            // Each frame's time is 33333 after the previous one, with frame 0 at 0.
            converter.nv12ToVideo(pictures[i % pictures.size()].data(), i * 33333);
        }
        converter.flushAndCloseVideo();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kFramesPerVideo);
    state.SetBytesProcessed(state.iterations() * kFramesPerVideo * static_cast<int64_t>(lumaBytes * 3 / 2));
}
BENCHMARK(BM_Nv12ToVideo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The combined camera converts every live frame with this.
void BM_Nv12ToRgb(benchmark::State& state)
{
    const int width = 3840;
    const int height = 2160;
    std::vector<u8> nv12(static_cast<size_t>(width) * height * 3 / 2);
    std::mt19937 random(3);
    for (auto& b : nv12) {
        // Filled with seeded random bytes, so the input is the same every run.
        b = static_cast<u8>(random());
    }
    std::vector<u8> bgr(static_cast<size_t>(width) * height * 3);
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24);
    converter.setConverterFrameSize(height, width, height, width);
    for (auto _ : state) {
        converter.nv12ToRGB(nv12.data(), bgr.data());
        // Keeps the compiler from dropping the conversion, whose output is never read.
        benchmark::DoNotOptimize(bgr.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nv12.size()));
}
BENCHMARK(BM_Nv12ToRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
