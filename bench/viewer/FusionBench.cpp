// The combined camera's hot paths: the warp of a 4K frame onto the event grid (target <= 15 ms
// per warp on 2 cores), and the live fused view fed as the camera feeds it (4K frames, one sync
// per frame, events at 10 and 40 million per second in decoder-sized ranges; target >= 30
// pictures/s with no pair dropped, waits in the camera-thread calls <= 1 ms), and fused playback
// of a generated set (a 4K H.264 video at 30 frames/s beside a 10 million events/s recording): a
// play step, a seek, and a step right after a seek, each from the call to the emitted picture
// (target <= 33 ms at p99 on 2 cores), and play steps at the play loop's pace. Also the memory the
// live pairing keeps after a frame stall.
#include "../BenchPictures.h"
#include "Calibrator.h"
#include "GeneratedRecording.h"
#include "LatencySamples.h"
#include "SpinEventLoop.h"
#include "TrFusionCameraDataProcessor.h"

#include "tavrion/KelvraCamera.h"
#include "tavrion/Logger.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

tavrion::ApsFrame texturedFrame()
{
    tavrion::ApsFrame frame(3840, 2160, 1, 2);
    std::mt19937 random(3);
    for (tavrion::u64 i = 0; i < frame.getDataSize(); ++i) {
        frame.data()[i] = tavrion::u8(random());
    }
    return frame;
}

void BM_WarpFrame4K(benchmark::State& state)
{
    tavrion::Calibrator calibrator;
    if (state.range(0) != 0) {
        // A small rotation about the frame centre.
        const double t = 1.5 * M_PI / 180.0;
        const double a = 3 * std::cos(t), b = -3 * std::sin(t), d = 3 * std::sin(t), e = 3 * std::cos(t);
        tavrion::CalibratorParameters p;
        p.dvsCols = 1280, p.dvsRows = 720, p.apsCols = 3840, p.apsRows = 2160;
        p.affine_matrix["1"] = {2, 3, 6, {a, b, 1920 - (a * 640 + b * 360), d, e, 1080 - (d * 640 + e * 360)}};
        p.affine_matrix["0"] = {2, 3, 6, {1, 0, 0, 0, 1, 0}};
        calibrator.loadCalibrationParam(p);
    }
    tavrion::ApsFrame frame = texturedFrame();
    for (auto _ : state) {
        tavrion::ApsFrame out = calibrator.mapApsToDvs(frame);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "rotated" : "default");
}
BENCHMARK(BM_WarpFrame4K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One iteration is one frame period of the camera: its events in ranges of 4096, the frame, the
// sync edge, and the wait until the picture is out.
void BM_LiveFusedView(benchmark::State& state)
{
    const std::size_t eventsPerFrame = std::size_t(state.range(0)) * 1000000 / 30;
    constexpr std::size_t kRange = 4096;
    std::vector<tavrion::Event2D> range;
    std::mt19937 random(5);
    for (std::size_t i = 0; i < kRange; ++i) {
        range.emplace_back(tavrion::u16(random() % 1280), tavrion::u16(random() % 720), tavrion::u8(i & 1), i);
    }
    TrFusionCameraDataProcessor processor;
    processor.setColourSource([] { return EventCounters::Colours{Qt::white, Qt::black, Qt::gray}; });
    processor.slotSetViewerType(TrFusionCameraDataProcessor::FRAMES);
    std::atomic<std::uint64_t> pictures{0};
    QObject sink;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, &sink,
                     [&](QImage) { pictures.fetch_add(1); }, Qt::QueuedConnection);
    const tavrion::ApsFrame frame = texturedFrame();
    Clock::duration longestWait{};
    std::uint64_t n = 0;
    LatencySamples samples;
    for (auto _ : state) {
        samples.start();
        ++n;
        const std::uint64_t before = pictures.load();
        for (std::size_t sent = 0; sent < eventsPerFrame; sent += kRange) {
            const auto t0 = Clock::now();
            processor.addDvsData(range.data(), range.data() + range.size());
            longestWait = std::max(longestWait, Clock::now() - t0);
        }
        tavrion::ApsFrame f = frame;
        f.endTimestamp = n * 33333 + tavrion::KelvraCamera::WindowTailUs;
        processor.addApsData(f);
        const auto t0 = Clock::now();
        processor.addSyncSignal(tavrion::EventTriggerIn(0, 1, n * 33333 + 1000));
        longestWait = std::max(longestWait, Clock::now() - t0);
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (pictures.load() == before && Clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        samples.stop(state);
    }
    const auto counters = processor.pairing().counters();
    state.SetItemsProcessed(int64_t(pictures.load()));
    samples.report(state);
    state.counters["longest_wait_ms"] = std::chrono::duration<double, std::milli>(longestWait).count();
    state.counters["deepest_frame_queue"] = double(counters.deepestFrameQueue);
    state.counters["dropped_pairs"] = double(counters.droppedFrames + counters.droppedBatches + processor.replacedPairs());
    state.SetLabel(std::to_string(state.range(0)) + " M events/s");
}
BENCHMARK(BM_LiveFusedView)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// One iteration is a 4 s frame stall of the live pairing at 10 million events/s while the syncs go
// on, then the frames' return; what stays resident after it should be no more than the pool's own
// vectors (target: idle_batches at the pool's count of 10).
void BM_PairingAfterFrameStall(benchmark::State& state)
{
    constexpr std::size_t kRange = 4096;
    constexpr tavrion::u64 kPeriod = 33333;
    const std::size_t rangesPerSync = 10000000 / 30 / kRange;
    const std::vector<tavrion::Event2D> range(kRange, tavrion::Event2D(1, 1, 1, 0));
    const tavrion::u64 syncs = tavrion::DvsApsFusionProccessor::kBatchKeepUs / kPeriod;
    double grownMiB = 0;
    std::size_t idle = 0;
    for (auto _ : state) {
        const std::size_t before = residentBytes();
        tavrion::DvsApsFusionProccessor pairing;
        for (tavrion::u64 n = 1; n <= syncs; ++n) {
            for (std::size_t r = 0; r < rangesPerSync; ++r) {
                pairing.addDvsData(range.data(), range.data() + range.size());
            }
            pairing.addSyncSignal(tavrion::EventTriggerIn(0, 1, n * kPeriod + 1000));
        }
        for (tavrion::u64 n = syncs - 9; n <= syncs; ++n) {
            pairing.addApsData(tavrion::ApsFrame(1280, 720, 0, n * kPeriod + tavrion::KelvraCamera::WindowTailUs));
        }
        grownMiB = double(residentBytes()) / (1 << 20) - double(before) / (1 << 20);
        idle = pairing.counters().idleBatches;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * syncs * rangesPerSync * kRange));
    state.counters["resident_grown_mib"] = grownMiB;
    state.counters["idle_batches"] = double(idle);
}
BENCHMARK(BM_PairingAfterFrameStall)->Iterations(3)->Unit(benchmark::kMillisecond);

// One iteration is a burst of 10 million events/s at 5 frames/s whose frames come 2.4 s late (so
// that every pooled batch grows to its 32 MiB), then a 5 s frame stall at 100 thousand events/s:
// how far the batches kept for late frames fell short of the stall's time so far, up to the 4 s of
// kBatchKeepUs (target: shortfall_s 0), and what the kept ones reserve at its end.
void BM_PairingStallAfterBurst(benchmark::State& state)
{
    constexpr std::size_t kRange = 65536;
    constexpr tavrion::u64 kPeriod = 200000;
    constexpr std::size_t kBurstRanges = 10000000 / 5 / kRange;
    constexpr std::size_t kStallEvents = 100000 / 5;
    constexpr tavrion::u64 kBurstSyncs = 12;
    constexpr tavrion::u64 kStallSyncs = 25;
    const std::vector<tavrion::Event2D> range(kRange, tavrion::Event2D(1, 1, 1, 0));
    double shortfallSeconds = 0;
    double queuedMiB = 0;
    double grownMiB = 0;
    for (auto _ : state) {
        const std::size_t before = residentBytes();
        tavrion::DvsApsFusionProccessor pairing;
        tavrion::u64 n = 0;
        const auto sync = [&] { pairing.addSyncSignal(tavrion::EventTriggerIn(0, 1, ++n * kPeriod + 1000)); };
        for (tavrion::u64 b = 0; b < kBurstSyncs; ++b) {
            for (std::size_t r = 0; r < kBurstRanges; ++r) {
                pairing.addDvsData(range.data(), range.data() + range.size());
            }
            sync();
        }
        for (tavrion::u64 k = 1; k <= kBurstSyncs; ++k) {
            pairing.addApsData(tavrion::ApsFrame(1280, 720, 0, k * kPeriod + tavrion::KelvraCamera::WindowTailUs));
        }
        const std::size_t keep = tavrion::DvsApsFusionProccessor::kBatchKeepUs / kPeriod + 1;
        std::size_t shortfall = 0;
        for (std::size_t s = 1; s <= kStallSyncs; ++s) {
            pairing.addDvsData(range.data(), range.data() + kStallEvents);
            sync();
            const std::size_t queued = pairing.counters().queuedBatches;
            shortfall = std::max(shortfall, std::min(s, keep) - std::min(queued, std::min(s, keep)));
        }
        const auto counters = pairing.counters();
        shortfallSeconds = double(shortfall) * double(kPeriod) / 1e6;
        queuedMiB = double(counters.queuedBytes) / (1 << 20);
        grownMiB = double(residentBytes()) / (1 << 20) - double(before) / (1 << 20);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * (kBurstSyncs * kBurstRanges * kRange + kStallSyncs * kStallEvents)));
    state.counters["shortfall_s"] = shortfallSeconds;
    state.counters["queued_mib"] = queuedMiB;
    state.counters["resident_grown_mib"] = grownMiB;
}
BENCHMARK(BM_PairingStallAfterBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

// A recording set of 4 s: the video's first frame at the events' start, as a recording begins.
const std::string& generatedFusionSet()
{
    static const std::string raw = [] {
        constexpr tavrion::u64 kStart = 1'000'000;
        const std::string base = (benchTempFolder() / "fused-10M").string();
        if (!tavrion::bench::writeBenchVideo(base + ".mp4", 3840, 2160, 120)) {
            return std::string();
        }
        return GeneratedRecording{"fused-10M.raw", kStart, 4, 10'000'000, kStart}.write();
    }();
    return raw;
}

// 0: play steps in a row (nextFrame); 1: a seek to a random point (setPlayPos); 2: the step right
// after such a seek; 3: play steps at the play loop's pace, one per 33,333 us, as playback makes them.
void BM_FusedPlaybackStep(benchmark::State& state)
{
    const std::string& path = generatedFusionSet();
    if (path.empty()) {
        state.SkipWithError("could not write the recording set");
        return;
    }
    TrFusionCameraDataProcessor processor;
    processor.setColourSource([] { return EventCounters::Colours{Qt::white, Qt::black, Qt::gray}; });
    processor.slotSetViewerType(TrFusionCameraDataProcessor::FUSED);
    processor.setFps(30);
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalStartTimeStamp, [&](uint64_t t) { start = t; });
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalEndTimeStamp, [&](uint64_t t) { end = t; });
    std::uint64_t pictures = 0;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, [&](const QImage&) { ++pictures; });
    processor.slotReadFusionFile(QString::fromStdString(path));
    if (!spinEventLoop([&] { return !processor.isLoading(); }, 60000) || !processor.hasRecording()) {
        state.SkipWithError("the recording set did not load");
        return;
    }
    std::mt19937_64 random(9);
    std::uniform_int_distribution<std::uint64_t> point(start, end - 500'000);
    // The video reader's Info lines would dominate the figure, as in the library's reader benchmark.
    tavrion::Logger::Instance().setLogLevel(tavrion::Warn);
    LatencySamples samples;
    const bool playing = state.range(0) == 0 || state.range(0) == 3;
    Clock::time_point stepped = Clock::now();
    for (auto _ : state) {
        const std::uint64_t t = point(random);
        if (state.range(0) == 2) {
            processor.setPlayPos(t);
        } else if (playing && processor.timeBase() + 2 * processor.interval() >= end) {
            processor.slotPlaybackReset();
        }
        if (state.range(0) == 3) {
            std::this_thread::sleep_until(stepped + std::chrono::microseconds(33333));
            stepped = Clock::now();
        }
        const std::uint64_t before = pictures;
        samples.start();
        if (state.range(0) == 1) {
            processor.setPlayPos(t);
        } else {
            processor.nextFrame();
        }
        samples.stop(state);
        if (pictures == before) {
            state.SkipWithError("no picture emitted");
            break;
        }
    }
    tavrion::Logger::Instance().setLogLevel(tavrion::Info);
    samples.report(state);
    state.SetItemsProcessed(int64_t(state.iterations()));
    static const char* const labels[] = {"play step", "seek", "step after seek", "paced play step"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_FusedPlaybackStep)->DenseRange(0, 3)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
