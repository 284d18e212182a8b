// The event camera's hot paths over the simulator: sustained acquisition, batch latency and start time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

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
// One batching window, about a thirtieth of a second.
constexpr u64 kWindowUs = 33'333;

struct Stretch {
    std::vector<u8> bytes;
    u64 events = 0;
};

// Generates the stretch for a rate once and keeps it in a function-local map. The returned
// reference stays valid because std::map never moves its elements on insertion, and seed 7 makes
// the bytes the same every run.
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

    // Resets the simulator, registers one USB camera under the serial BENCH fed by the cached
    // stretch, lists the cameras and opens that serial. Callers check camera for null before using
    // it.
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

    // Releases the camera before the manager that opened it, and both before the device and the
    // simulator reset, so the next ReplayCamera starts from an empty simulator.
    ~ReplayCamera()
    {
        camera.reset();
        manager = DvsCameraManager();
        device.reset();
        sim::reset();
    }
};

// The acquisition thread's own figures, read inside the event callback (on that thread).
struct AcquisitionProbe {
    // Counted on every call, measured or not, so drainAndStop can watch decoding settle.
    std::atomic<u64> decoded{0};
    std::atomic<bool> measuring{false};
    std::atomic<u64> allocationsAtStart{0};
    std::atomic<u64> allocationsNow{0};
    std::atomic<long> faultsAtStart{0};
    std::atomic<long> faultsNow{0};
    std::atomic<double> longestGapMs{0};
    // Cleared whenever a call comes outside a measured run, so the first call of the next run
    // records fresh baselines.
    bool based = false; // acquisition thread only, like the two below
    Clock::time_point lastCall{};

    // RUSAGE_THREAD reports the calling thread only; called from the callback, it gives the
    // acquisition thread's minor plus major page faults.
    static long threadFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    void onEvents(u64 n)
    {
        decoded.fetch_add(n, std::memory_order_relaxed);
        if (!measuring.load(std::memory_order_relaxed)) {
            based = false;
            return;
        }
        // Gaps are measured between successive callbacks within a run: calls at 0, 2.5 and 9 ms
        // give gaps of 2.5 and 6.5, so the longest is 6.5 ms. Only this thread writes
        // longestGapMs, so the load-then-store cannot lose a larger value.
        const auto now = Clock::now();
        if (!based) {
            based = true;
            allocationsAtStart = threadAllocationCount();
            faultsAtStart = threadFaults();
        } else {
            const double gap = std::chrono::duration<double, std::milli>(now - lastCall).count();
            if (gap > longestGapMs.load(std::memory_order_relaxed)) {
                longestGapMs.store(gap, std::memory_order_relaxed);
            }
        }
        lastCall = now;
        allocationsNow.store(threadAllocationCount(), std::memory_order_relaxed);
        faultsNow.store(threadFaults(), std::memory_order_relaxed);
    }
};

// Fetches batches for `duration`; returns how many.
u64 fetchBatches(DvsCamera& camera, std::vector<Event2D>& batch, std::chrono::seconds duration)
{
    // Counts every call, whether or not the batch came back filled.
    u64 batches = 0;
    const auto begin = Clock::now();
    while (Clock::now() - begin < duration) {
        camera.getNextBatch(batch);
        ++batches;
    }
    return batches;
}

// Lets the host decode what the device handed over before it stops: the device falls silent and
// the camera runs until the decoded count stops moving.
void drainAndStop(ReplayCamera& replay, const AcquisitionProbe& probe)
{
    replay.device->setSilent(true);
    u64 seen = probe.decoded.load();
    auto still = Clock::now();
    // Polls every 5 ms and restarts the 100 ms quiet period whenever the count moves, so it
    // returns only after 100 ms without a newly decoded event.
    while (Clock::now() - still < std::chrono::milliseconds(100)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const u64 now = probe.decoded.load();
        if (now != seen) {
            seen = now;
            still = Clock::now();
        }
    }
    replay.camera->stop();
    // setSilent(false) comes after stop, so the next start() has events again.
    replay.device->setSilent(false);
}

// 100 million events per second through acquisition, decoding and batching for 11 s, after a
// warm-up run that sizes the batch storage. Fails when the host loses any event.
void BM_CameraSustained(benchmark::State& state)
{
    const u64 rate = static_cast<u64>(state.range(0));
    // The second argument picks count batching of 131072 events over time batching of one window.
    const bool countMode = state.range(1) != 0;
    ReplayCamera replay(rate);
    if (!replay.camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    auto& camera = *replay.camera;
    AcquisitionProbe probe;
    camera.addEventsStreamHandleCallback(
        [&](Event2D* first, Event2D* last) { probe.onEvents(static_cast<u64>(last - first)); });
    if (countMode) {
        camera.setBatchEventsNum(131072);
    } else {
        camera.setBatchEventsTime(kWindowUs);
    }
    std::vector<Event2D> batch;
    camera.start();
    // A 2 s warm-up sizes the batch storage. Its truth snapshot and decoded count are subtracted
    // below, so only the measured run is reported.
    fetchBatches(camera, batch, std::chrono::seconds(2));
    drainAndStop(replay, probe);
    const auto warm = replay.device->truth();
    const u64 warmDecoded = probe.decoded.load();

    u64 batches = 0;
    for (auto _ : state) {
        // measuring is raised before start() so the run's first callback takes the baselines. It
        // is lowered before the drain, so the drain's callbacks neither stretch the gap figure nor
        // move the allocation and fault counts.
        probe.measuring = true;
        camera.start();
        batches += fetchBatches(camera, batch, std::chrono::seconds(11));
        probe.measuring = false;
        drainAndStop(replay, probe);
    }
    const auto truth = replay.device->truth();
    const u64 emitted = truth.emitted.events - warm.emitted.events;
    const u64 decoded = probe.decoded.load() - warmDecoded;
    const u64 drops = truth.ringDrops - warm.ringDrops;
    state.SetItemsProcessed(static_cast<int64_t>(decoded));
    state.counters["emitted"] = static_cast<double>(emitted);
    // Stays signed as a double, so a decoder reporting more events than were emitted shows as a
    // negative loss.
    state.counters["lost"] = static_cast<double>(emitted) - static_cast<double>(decoded);
    state.counters["ring_drops"] = static_cast<double>(drops);
    state.counters["ring_peak"] = static_cast<double>(truth.ringPeak);
    state.counters["warmup_lost"] =
        static_cast<double>(warm.emitted.events) - static_cast<double>(warmDecoded);
    state.counters["longest_gap_ms"] = probe.longestGapMs.load();
    state.counters["acq_faults"] = static_cast<double>(probe.faultsNow.load() - probe.faultsAtStart.load());
    // Acquisition-thread allocations are divided by batches fetched, with at least one batch to
    // avoid division by zero: 262 allocations over 131 batches give 2.
    state.counters["allocs_per_batch"] = static_cast<double>(probe.allocationsNow.load() - probe.allocationsAtStart.load()) /
                                         static_cast<double>(std::max<u64>(1, batches));
    if (drops != 0 || decoded != emitted) {
        // The report leaves out the counters of a failed run: name the figures in the error.
        static std::string message;
        message = "events lost: " + std::to_string(static_cast<double>(emitted) - static_cast<double>(decoded)) +
                  " of " + std::to_string(emitted) + ", ring drops " + std::to_string(drops) + ", ring peak " +
                  std::to_string(truth.ringPeak) + ", longest gap " + std::to_string(probe.longestGapMs.load()) +
                  " ms, acquisition faults " + std::to_string(probe.faultsNow.load() - probe.faultsAtStart.load());
        state.SkipWithError(message.c_str());
    }
}
// One iteration each, timed in real time because acquisition happens on another thread than the
// benchmark loop.
BENCHMARK(BM_CameraSustained)
    ->Args({100'000'000, 0})
    ->Args({100'000'000, 1})
    ->ArgNames({"events_per_s", "count_mode"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The acquisition path without the device's pacing, stage by stage: decoding alone, then decoding
// with count batching and with time batching, as fast as they go.
void BM_AcquisitionUnpaced(benchmark::State& state)
{
    // Mode 0 sets no batch mode, 1 batches by 131072 events and 2 by one window.
    const u32 mode = static_cast<u32>(state.range(0));
    const Stretch& stretch = stretchAt(100'000'000);
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    EventBatcher batcher;
    if (mode == 1) {
        batcher.setBatchEventsNum(131072);
    } else if (mode == 2) {
        batcher.setBatchEventsTime(kWindowUs);
    }
    batcher.begin();
    u64 events = 0;
    decoder->setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        batcher.addEvents(first, last);
        events += static_cast<u64>(last - first);
    });
    // A working copy: patching reads from the untouched stretch.bytes, so shifts never pile up
    // across passes.
    std::vector<u8> bytes = stretch.bytes;
    constexpr size_t chunk = 131072;
    u64 repetition = 0;
    for (auto _ : state) {
        // Patching the copy is kept out of the timing.
        state.PauseTiming();
        // Each pass is the stretch again, later by its length.
        const u64 shift = (repetition++ * kStretchUs) >> 12;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if ((stretch.bytes[i + 1] >> 4) == 0x8) {
                const u16 w = static_cast<u16>(stretch.bytes[i] | (stretch.bytes[i + 1] << 8));
                // Words with 8 in their top four bits keep those bits and have their low 12 bits
                // advanced modulo 4096, so 0x8FF8 shifted by 16 becomes 0x8008.
                const u16 patched = static_cast<u16>((w & 0xF000) | (((w & 0xFFF) + shift) & 0xFFF));
                bytes[i] = static_cast<u8>(patched);
                bytes[i + 1] = static_cast<u8>(patched >> 8);
            }
        }
        state.ResumeTiming();
        // Decodes in 128 KiB chunks, the last one shorter when the stretch is not a whole number
        // of chunks.
        for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
            const size_t end = std::min(bytes.size(), offset + chunk);
            decoder->decode(bytes.data() + offset, bytes.data() + end);
        }
    }
    // Counts events delivered across every pass.
    state.SetItemsProcessed(static_cast<int64_t>(events));
}
BENCHMARK(BM_AcquisitionUnpaced)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("batch_mode")
    ->MinTime(5.0)
    ->Unit(benchmark::kMillisecond);

// From the hand-over of the buffer that carries the first event past a window boundary to the
// return of getNextBatch with that window's batch. The device's ground truth tells, per buffer,
// the event times it carries.
void BM_BatchLatency(benchmark::State& state)
{
    const u64 rate = static_cast<u64>(state.range(0));
    ReplayCamera replay(rate);
    if (!replay.camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    replay.device->setHandOverLog(true);
    auto& camera = *replay.camera;
    camera.setBatchEventsTime(kWindowUs);
    AcquisitionProbe probe;
    camera.addEventsStreamHandleCallback(
        [&](Event2D* first, Event2D* last) { probe.onEvents(static_cast<u64>(last - first)); });
    // A batch's return time and the end of its window.
    struct Return {
        Clock::time_point when;
        u64 boundary;
    };
    std::vector<Return> returns;
    // Reserved ahead so recording a return seldom reallocates inside the timed loop.
    returns.reserve(4096);
    std::vector<Event2D> batch;
    camera.start();
    fetchBatches(camera, batch, std::chrono::seconds(1));
    drainAndStop(replay, probe);
    // Hand-overs logged during the warm-up are skipped below.
    const size_t warmHandOvers = replay.device->handOvers().size();
    for (auto _ : state) {
        camera.start();
        const auto begin = Clock::now();
        while (Clock::now() - begin < std::chrono::seconds(5)) {
            camera.getNextBatch(batch);
            const auto when = Clock::now();
            if (!batch.empty()) {
                // A window closes at its first event's time plus its length; the event that
                // completes it is the first one later than that.
                returns.push_back({when, batch.front().timestamp + kWindowUs});
            }
        }
        camera.stop();
    }
    const auto all = replay.device->handOvers();
    const std::vector<sim::HandOver> handOvers(all.begin() + static_cast<std::ptrdiff_t>(warmHandOvers), all.end());
    std::vector<double> latencies;
    std::vector<size_t> queued; // buffers in the ring, the crossing one included, when it went in
    u64 unmatched = 0;
    for (const auto& r : returns) {
        // Finds the first buffer whose last event lies past the window's end, which needs the log
        // ordered by lastTime. That buffer is taken as the one completing the window.
        auto it = std::partition_point(handOvers.begin(), handOvers.end(),
                                       [&](const sim::HandOver& h) { return h.lastTime <= r.boundary; });
        // A batch is left unmatched when no logged buffer crosses its boundary or the crossing one
        // was handed over after the batch returned.
        if (it == handOvers.end() || it->when > r.when) {
            ++unmatched;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(r.when - it->when).count());
        queued.push_back(it->ringFill);
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(queued.begin(), queued.end());
    if (!queued.empty()) {
        // Median by the middle index: with 150 entries, that is index 75.
        state.counters["queued_p50"] = static_cast<double>(queued[queued.size() / 2]);
        state.counters["queued_max"] = static_cast<double>(queued.back());
    }
    // Nearest rank by truncation: with 201 latencies, q = 0.99 reads index 198.
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["batches"] = static_cast<double>(latencies.size());
    state.counters["unmatched"] = static_cast<double>(unmatched);
    // Reported as an error when no batch could be matched to a buffer.
    if (latencies.empty()) {
        state.SkipWithError("no batch could be dated");
    }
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
        // Loops until a batch holds events, so the time includes start() and any empty batches
        // before the first events arrive.
        do {
            camera.getNextBatch(batch);
        } while (batch.empty());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        // Stopping is kept out of the timing, so each iteration measures only start to first
        // batch.
        state.PauseTiming();
        camera.stop();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    // With 30 iterations the median is the 16th smallest time, index 15.
    state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
}
BENCHMARK(BM_StartToFirstBatch)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
