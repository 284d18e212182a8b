// The event view's hot paths: counting batches into the per-pixel counters (target >= 200 M
// events/s on one core), and one render from the request to the emitted 1280 x 720 picture with
// counters filled from 1 million events (target p99 <= 5 ms).
#include "EventCounters.h"
#include "LatencySamples.h"
#include "TrEventProcessor.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

namespace {

const EventCounters::Colours kGray{QColor(255, 255, 255), QColor(0, 0, 0), QColor(112, 112, 112)};

// A batch as the camera gives it: uniform over the sensor, or clustered around a moving edge.
std::vector<tavrion::Event2D> batch(std::size_t n, bool clustered)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ux(0, 1279);
    std::uniform_int_distribution<int> uy(0, 719);
    std::normal_distribution<double> near(0.0, 6.0);
    std::vector<tavrion::Event2D> events;
    events.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        int x = ux(random);
        int y = uy(random);
        if (clustered) {
            x = std::clamp(640 + int(near(random)) + int(i % 400), 0, 1279);
            y = std::clamp(360 + int(near(random) * 20), 0, 719);
        }
        events.emplace_back(tavrion::u16(x), tavrion::u16(y), tavrion::u8(i & 1), 1000 + i / 10);
    }
    return events;
}

void BM_CountEvents(benchmark::State& state)
{
    const auto events = batch(131072, state.range(0) != 0);
    EventCounters counters(1280, 720);
    for (auto _ : state) {
        counters.add(events.data(), events.data() + events.size());
        benchmark::DoNotOptimize(counters.data().data());
        state.PauseTiming();
        counters.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(events.size()));
    state.SetLabel(state.range(0) ? "clustered" : "uniform");
}
BENCHMARK(BM_CountEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderPicture(benchmark::State& state)
{
    const auto events = batch(1000000, false);
    TrEventProcessor processor;
    processor.setColourSource([] { return kGray; });
    std::mutex mutex;
    std::condition_variable shown;
    int pictures = 0;
    QObject::connect(&processor, &TrEventProcessor::signalEventImage, [&](const QImage&) {
        std::lock_guard<std::mutex> lock(mutex);
        ++pictures;
        shown.notify_one();
    });
    LatencySamples samples;
    for (auto _ : state) {
        processor.addEvents(events.data(), events.data() + events.size());
        std::unique_lock<std::mutex> lock(mutex);
        const int before = pictures;
        lock.unlock();
        samples.start();
        processor.requestRender();
        lock.lock();
        shown.wait(lock, [&] { return pictures > before; });
        samples.stop(state);
    }
    samples.report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
