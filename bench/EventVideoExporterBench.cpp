#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../driver/tests/InMemoryRecording.h"
#include "BenchPictures.h"
#include "tavrion/EventVideoExporter.h"

using namespace tavrion;

namespace {

constexpr u16 kWidth = 1280;
constexpr u16 kHeight = 720;
constexpr u64 kEventsPerSecond = 10000000;

// 10 million random events a second, made as they are read (a minute of them would not fit in memory).
test::InMemoryRecording::Producer denseEvents()
{
    auto random = std::make_shared<std::mt19937>(5);
    return [random](u64 from, u64 to, std::vector<Event2D>& out) {
        const u64 count = (to - from) * kEventsPerSecond / 1000000;
        out.reserve(out.size() + count);
        for (u64 i = 0; i < count; ++i) {
            const u32 r = (*random)();
            out.emplace_back(static_cast<u16>(r % kWidth), static_cast<u16>((r >> 11) % kHeight),
                             static_cast<u8>(r >> 31), from + i * (to - from) / count);
        }
    };
}

// Rendering and encoding of the export; the reading of a real recording is benchmarked with its reader.
// One iteration exports 10 s (300 windows); real time must stay ahead of the recording.
void BM_ExportEventsToVideo(benchmark::State& state)
{
    const u64 seconds = 10;
    const std::string path = bench::benchFile("tavrion-bench-export.mp4");
    std::shared_ptr<DataToVideoConverter> converter;
    for (auto _ : state) {
        test::InMemoryRecording recording(kWidth, kHeight, 0, seconds * 1000000, denseEvents());
        if (!EventVideoExporter::exportVideo(recording, 0, seconds * 1000000, path, converter)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    std::remove(path.c_str());
    const auto windows = static_cast<double>(state.iterations() * seconds * 30);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(seconds * kEventsPerSecond));
    state.counters["frames/s"] = benchmark::Counter(windows, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(windows / 30, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportEventsToVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Drawing one window of 333,333 events into a 1280 x 720 picture.
void BM_EventsToRgbData(benchmark::State& state)
{
    std::vector<Event2D> events;
    denseEvents()(0, EventVideoExporter::kWindow, events);
    std::vector<u8> picture;
    for (auto _ : state) {
        EventVideoExporter::eventsToRgbData(events, kWidth, kHeight, picture);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
}
BENCHMARK(BM_EventsToRgbData);

} // namespace
