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

constexpr int kFramesPerVideo = 90;

// One iteration: a video of 3 s, from setOutputFile through the flush.
void BM_RgbToVideo(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    static const auto pictures720 = eventPictures(1280, 720, 8);
    static const auto pictures2160 = eventPictures(3840, 2160, 8);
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
    state.SetItemsProcessed(state.iterations() * kFramesPerVideo);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFramesPerVideo), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RgbToVideo)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// The combined camera converts every live frame with this.
void BM_Nv12ToRgb(benchmark::State& state)
{
    const int width = 3840;
    const int height = 2160;
    std::vector<u8> nv12(static_cast<size_t>(width) * height * 3 / 2);
    std::mt19937 random(3);
    for (auto& b : nv12) {
        b = static_cast<u8>(random());
    }
    std::vector<u8> bgr(static_cast<size_t>(width) * height * 3);
    DataToVideoConverter converter;
    converter.setConverterFmt(AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24);
    converter.setConverterFrameSize(height, width, height, width);
    for (auto _ : state) {
        converter.nv12ToRGB(nv12.data(), bgr.data());
        benchmark::DoNotOptimize(bgr.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nv12.size()));
}
BENCHMARK(BM_Nv12ToRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
