// The event camera's hot paths over the simulator: sustained acquisition, batch latency and start time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsCameraManager.h"
#include "tavrion/EventBatcher.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/ReplaySource.h"
#include "tavrion/Simulation.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using Clock = std::chrono::steady_clock;

namespace {

constexpr u64 kStretchUs = 16 * 4096; // 65.5 ms, replayed with its time words advanced
constexpr u64 kWindowUs = 33'333;

struct Stretch {
    std::vector<u8> bytes;
    u64 events = 0;
};

const Stretch& stretchAt(u64 rate)
{
    static std::map<u64, Stretch> cache;
    auto it = cache.find(rate);
    if (it == cache.end()) {
        SyntheticStreamOptions options;
        options.eventRate = rate;
        options.seed = 7;
        SyntheticEventGenerator generator(options);
        auto stretch = generator.next(kStretchUs);
        it = cache.emplace(rate, Stretch{std::move(stretch.bytes), stretch.events.size()}).first;
    }
    return it->second;
}

// A simulated camera replaying a stretch at `rate` events per second, opened through the manager.
struct ReplayCamera {
    std::shared_ptr<sim::SimulatedDevice> device;
    DvsCameraManager manager;
    std::shared_ptr<DvsCamera> camera;

    explicit ReplayCamera(u64 rate)
    {
        sim::reset();
        sim::setDelayScale(0);
        sim::DeviceIdentity id;
        id.serial = "BENCH";
        id.vendorId = 0x04B4;
        id.productId = 0x00F5;
        device = sim::addUsbCamera(id);
        const Stretch& stretch = stretchAt(rate);
        device->setSource(std::make_shared<sim::ReplaySource>(stretch.bytes, stretch.events, kStretchUs));
        manager.getCameraDescs();
        camera = manager.openCamera("BENCH");
    }

    ~ReplayCamera()
    {
        camera.reset();
        manager = DvsCameraManager();
        device.reset();
        sim::reset();
    }
};

// 100 million events per second through acquisition, decoding and batching for 10 s.
void BM_CameraSustained(benchmark::State& state)
{
    const u64 rate = static_cast<u64>(state.range(0));
    const bool countMode = state.range(1) != 0;
    ReplayCamera replay(rate);
    if (!replay.camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    auto& camera = *replay.camera;
    std::atomic<u64> decoded{0};
    std::atomic<u64> allocationsAtWarm{0};
    std::atomic<u64> allocationsNow{0};
    std::atomic<bool> warm{false};
    camera.addEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        decoded.fetch_add(static_cast<u64>(last - first), std::memory_order_relaxed);
        if (!warm.load(std::memory_order_relaxed)) {
            allocationsAtWarm.store(threadAllocationCount(), std::memory_order_relaxed);
        }
        allocationsNow.store(threadAllocationCount(), std::memory_order_relaxed);
    });
    if (countMode) {
        camera.setBatchEventsNum(131072);
    } else {
        camera.setBatchEventsTime(kWindowUs);
    }
    u64 batches = 0;
    u64 batchesAtWarm = 0;
    for (auto _ : state) {
        camera.start();
        const auto begin = Clock::now();
        std::vector<Event2D> batch;
        while (Clock::now() - begin < std::chrono::seconds(11)) {
            camera.getNextBatch(batch);
            ++batches;
            if (!warm.load() && Clock::now() - begin > std::chrono::seconds(1)) {
                warm = true;
                batchesAtWarm = batches;
            }
        }
        camera.stop();
    }
    const auto truth = replay.device->truth();
    state.SetItemsProcessed(static_cast<int64_t>(decoded.load()));
    state.counters["emitted"] = static_cast<double>(truth.emitted.events);
    state.counters["lost"] = static_cast<double>(truth.emitted.events) - static_cast<double>(decoded.load());
    state.counters["ring_drops"] = static_cast<double>(truth.ringDrops);
    state.counters["allocs_per_batch"] =
        static_cast<double>(allocationsNow.load() - allocationsAtWarm.load()) /
        static_cast<double>(std::max<u64>(1, batches - batchesAtWarm));
}
BENCHMARK(BM_CameraSustained)
    ->Args({100'000'000, 0})
    ->Args({100'000'000, 1})
    ->ArgNames({"events_per_s", "count_mode"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The acquisition path without the device's pacing: decoding and batching as fast as they go.
void BM_AcquisitionUnpaced(benchmark::State& state)
{
    const Stretch& stretch = stretchAt(100'000'000);
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    EventBatcher batcher;
    batcher.setBatchEventsTime(kWindowUs);
    batcher.begin();
    u64 events = 0;
    decoder->setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        batcher.addEvents(first, last);
        events += static_cast<u64>(last - first);
    });
    std::vector<u8> bytes = stretch.bytes;
    constexpr size_t chunk = 131072;
    u64 repetition = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass is the stretch again, later by its length.
        const u64 shift = (repetition++ * kStretchUs) >> 12;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if ((stretch.bytes[i + 1] >> 4) == 0x8) {
                const u16 w = static_cast<u16>(stretch.bytes[i] | (stretch.bytes[i + 1] << 8));
                const u16 patched = static_cast<u16>((w & 0xF000) | (((w & 0xFFF) + shift) & 0xFFF));
                bytes[i] = static_cast<u8>(patched);
                bytes[i + 1] = static_cast<u8>(patched >> 8);
            }
        }
        state.ResumeTiming();
        for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
            const size_t end = std::min(bytes.size(), offset + chunk);
            decoder->decode(bytes.data() + offset, bytes.data() + end);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(events));
}
BENCHMARK(BM_AcquisitionUnpaced)->MinTime(5.0)->Unit(benchmark::kMillisecond);

// From the hand-over of the buffer that carries the first event past a window boundary to the
// return of getNextBatch with that window's batch.
void BM_BatchLatency(benchmark::State& state)
{
    const u64 rate = static_cast<u64>(state.range(0));
    ReplayCamera replay(rate);
    if (!replay.camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    auto& camera = *replay.camera;
    camera.setBatchEventsTime(kWindowUs);
    struct Return {
        Clock::time_point when;
        u64 boundary;
    };
    std::vector<Return> returns;
    returns.reserve(4096);
    for (auto _ : state) {
        camera.start();
        const auto begin = Clock::now();
        std::vector<Event2D> batch;
        while (Clock::now() - begin < std::chrono::seconds(5)) {
            camera.getNextBatch(batch);
            if (!batch.empty()) {
                returns.push_back({Clock::now(), batch.front().timestamp + kWindowUs});
            }
        }
        camera.stop();
    }
    // The event at the boundary travels in the step that begins at the boundary's time step.
    const auto handOvers = replay.device->handOvers();
    std::vector<double> latencies;
    for (const auto& r : returns) {
        const u64 step = r.boundary & ~u64{4095};
        auto it = std::find_if(handOvers.begin(), handOvers.end(), [&](const auto& h) { return h.deviceTime >= step; });
        if (it != handOvers.end() && it->when <= r.when) {
            latencies.push_back(std::chrono::duration<double, std::micro>(r.when - it->when).count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["batches"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_BatchLatency)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->ArgName("events_per_s")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// From start() to the first non-empty batch, with the script delays scaled off.
void BM_StartToFirstBatch(benchmark::State& state)
{
    ReplayCamera replay(10'000'000);
    if (!replay.camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    auto& camera = *replay.camera;
    camera.setBatchEventsTime(kWindowUs);
    std::vector<double> times;
    std::vector<Event2D> batch;
    for (auto _ : state) {
        const auto begin = Clock::now();
        camera.start();
        do {
            camera.getNextBatch(batch);
        } while (batch.empty());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        state.PauseTiming();
        camera.stop();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
}
BENCHMARK(BM_StartToFirstBatch)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
