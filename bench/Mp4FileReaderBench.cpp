/*
 * Measures Mp4FileReader on videos freshly written by the bench helpers. One benchmark decodes a
 * 720p clip frame after frame with BGR conversion. The other looks up frames by timestamp in a 4K
 * clip, as fused playback does. benchReader writes and loads the file, and skips the benchmark
 * with a reason on failure. Each benchmark removes its file afterwards.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchPictures.h"
#include "tavrion/Logger.h"
#include "tavrion/Mp4FileReader.h"

using namespace tavrion;

namespace {

// A loaded reader of a fresh video, or none (the benchmark then says why).
std::unique_ptr<Mp4FileReader> benchReader(benchmark::State& state, const std::string& path, int width, int height,
                                           int frames)
{
    if (!bench::writeBenchVideo(path, width, height, frames)) {
        state.SkipWithError("could not write the video");
        return nullptr;
    }
    auto reader = std::make_unique<Mp4FileReader>(path);
    if (!reader->loadFile()) {
        state.SkipWithError("loadFile failed");
        return nullptr;
    }
    return reader;
}

// Decoding and conversion to BGR, frame after frame.
void BM_Mp4GetNextFrame(benchmark::State& state)
{
    const std::string path = bench::benchFile("tavrion-bench-read-720.mp4");
    auto reader = benchReader(state, path, 1280, 720, 60);
    if (!reader) {
        return;
    }
    ApsFrame frame(0, 0);
    for (auto _ : state) {
        // After the 60th frame the reader seeks back to 0 and reads the first frame, so the loop
        // never runs out of frames.
        if (!reader->getNextFrame(frame)) {
            reader->seekTime(0);
            reader->getNextFrame(frame);
        }
        benchmark::DoNotOptimize(frame.data());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp4GetNextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What fused playback asks at every step: the frame at or before a time.
void BM_Mp4FrameGivenTimeStamp4K(benchmark::State& state)
{
    const std::string path = bench::benchFile("tavrion-bench-read-2160.mp4");
    auto reader = benchReader(state, path, 3840, 2160, 20);
    if (!reader) {
        return;
    }
    std::vector<u64> times;
    reader->getTimeStamps(times);
    // Its Info lines would dominate the figure.
    Logger::Instance().setLogLevel(Warn);
    ApsFrame frame(0, 0);
    size_t step = 0;
    for (auto _ : state) {
        // Asks for 1000 past each stored timestamp in turn, cycling through the 20 frames, so each
        // lookup has to find the frame at or before a time that lies between two frames.
        reader->getFrameGivenTimeStamp(times[step++ % times.size()] + 1000, frame);
        benchmark::DoNotOptimize(frame.data());
    }
    // The level is set back to Info afterwards, whatever it was before.
    Logger::Instance().setLogLevel(Info);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mp4FrameGivenTimeStamp4K)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
