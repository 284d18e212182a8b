/*
 * Benchmarks a KelvraCamera driven by a simulated fusion device: per-stage frame latency, the cost
 * of painting the device's test bar into a 4K picture, and a long recording checked for losses.
 * KelvraCameraTestAccess reaches the camera's init, its two recorders and its stage probe. Rig
 * builds a fresh simulation with zero delays and opens the camera on it. PairLog is fed by the
 * stage probe and checks each pairing against the stamp painted into the frame. The recording
 * benchmark checks the video against the device's frame records, the raw file against the device's
 * captured byte stream, and every loss counter before and after.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/ApsFileReader.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/FuncUtils.h"
#include "tavrion/FusionFramePainter.h"
#include "tavrion/FusionFrameStamp.h"
#include "tavrion/KelvraCamera.h"
#include "tavrion/Simulation.h"
#include "tavrion/UsbInterface.h"

namespace tavrion {

// The benchmarks open the camera as the manager would, and read its stage times and recorders.
struct KelvraCameraTestAccess {
    using Stages = KelvraCamera::FrameStages;
    // Callers treat any nonzero result as a failed open.
    static int init(KelvraCamera& camera) { return camera.init(); }
    static FusionVideoRecorder& video(KelvraCamera& camera) { return camera.videoRecorder_; }
    static FusionEventRecorder& events(KelvraCamera& camera) { return camera.eventRecorder_; }
    // Replaces any earlier probe. The probes given here lock their own state before they touch it,
    // because the benchmark thread reads that state too.
    static void setStageProbe(KelvraCamera& camera, std::function<void(const Stages&)> probe)
    {
        camera.stageProbe_ = std::move(probe);
    }
};

} // namespace tavrion

using namespace tavrion;
using Access = KelvraCameraTestAccess;
using Clock = std::chrono::steady_clock;

namespace {

// These are scene event rates for the simulated device: 1 million/s beside the latency run, and 6
// million/s for the recording run.
constexpr u64 kFrameBenchEventRate = 1'000'000;
constexpr u64 kRecordingEventRate = 6'000'000;

// Owns one simulated fusion camera and the KelvraCamera opened on it. Both the constructor and the
// destructor call sim::reset, which clears the whole simulation, so only one Rig can be in use at
// a time.
struct Rig {
    std::shared_ptr<sim::SimulatedFusionDevice> device;
    std::shared_ptr<KelvraCamera> camera;

    explicit Rig(u64 eventRate)
    {
        sim::reset();
        sim::setDelayScale(0);
        sim::DeviceIdentity id;
        id.serial = "KLV-BENCH";
        device = sim::addFusionCamera(id);
        device->setFrameRate(30);
        sim::SceneSettings scene;
        scene.eventRate = eventRate;
        device->setFusionScene(scene);
        // Opens the first camera found for this id pair. at(0) throws std::out_of_range if the
        // simulation registered none.
        camera = std::make_shared<KelvraCamera>(UsbInterface::findUsbFusionCamera(0x2207, 0x0006).at(0));
    }
    ~Rig()
    {
        // The camera is released before the simulation is reset, so it never outlives the device
        // it reads from.
        camera.reset();
        sim::reset();
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sums the counters that mean a frame or a window was discarded; the paired count is left out.
u64 lossesOf(const FramePairing::Counters& c)
{
    return c.framesOverflowed + c.windowsOverflowed + c.windowsLostFrame + c.framesLostEdge;
}

// Frames the device had for the host in (fromUs, toUs] that its frame ring refused.
u64 framesRefused(const sim::SimulatedFusionDevice& device, u64 fromUs, u64 toUs)
{
    // A record counts only if its delivery time falls in the half-open interval and it was never
    // taken; each bool adds as 0 or 1.
    u64 refused = 0;
    for (const auto& record : device.frames()) {
        refused += record.deliveryUs > fromUs && record.deliveryUs <= toUs && !record.taken;
    }
    return refused;
}

// Polls done every 5 ms until it holds, and returns false once the deadline has passed. The wait
// can overshoot the limit by up to one sleep.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The pairs the fusion loop made, checked against the stamps the device wrote into the frames.
struct PairLog {
    // Guards every field below; the probe writes them while the benchmark thread reads them.
    std::mutex mutex;
    u64 pairs = 0;
    u64 mispaired = 0;
    double worstWindowLateMs = 0; // from the device's edge to the window being queued
    double worstHandOverMs = 0;   // the fusion loop's hand-over (and callbacks) of one frame

    void add(const Access::Stages& s, Clock::time_point deviceOrigin)
    {
        // 3840 x 2160 is the size of the frames the device sends, and the stamp is read from the
        // NV12 buffer before conversion.
        const auto stamp = sim::readFusionFrameStampNv12(s.nv12, 3840, 2160);
        // The window ends WindowTailUs after its frame's edge, so subtracting that recovers the
        // edge the stamp should carry.
        const u64 edge = s.window.end - KelvraCamera::WindowTailUs;
        std::lock_guard lock(mutex);
        ++pairs;
        // A frame with no readable stamp also counts as mispaired.
        mispaired += !stamp || stamp->edgeUs != edge;
        // Converts the device's microsecond edge to host time through the device clock's origin,
        // then measures how long after it the window was queued.
        worstWindowLateMs = std::max(worstWindowLateMs, ms(s.windowQueued - (deviceOrigin + std::chrono::microseconds(edge))));
        worstHandOverMs = std::max(worstHandOverMs, ms(s.delivered - s.taken));
    }
};

// 4K frames at 30 frames/s (events at 1 million/s beside them) into one frame callback. The
// latency runs from the frame loop receiving a buffer, or from its window being queued when that
// came later, to the callback being called; the stages split it up. Run it pinned to 2 cores.
void BM_KelvraFrameLatency(benchmark::State& state)
{
    Rig rig(kFrameBenchEventRate);
    if (Access::init(*rig.camera) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Access::Stages> stages;
    u64 frames = 0;
    u64 counterGaps = 0;
    std::optional<u64> lastCounter;
    PairLog pairs;
    const auto origin = rig.device->clock().origin();
    // The probe feeds PairLog first and then appends the stage times under the benchmark's own
    // mutex, so it never holds both locks at once.
    Access::setStageProbe(*rig.camera, [&](const Access::Stages& s) {
        pairs.add(s, origin);
        std::lock_guard lock(mutex);
        stages.push_back(s);
    });
    rig.camera->addApsFrameCallback([&](ApsFrame frame) {
        const auto stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height());
        std::lock_guard lock(mutex);
        // Gaps are counted only between two stamped frames. An unstamped frame leaves lastCounter
        // unchanged, so the next gap is still measured from the last stamped frame.
        if (stamp && lastCounter && stamp->counter != *lastCounter + 1) {
            ++counterGaps;
        }
        if (stamp) {
            lastCounter = stamp->counter;
        }
        ++frames;
        arrived.notify_all();
    });
    // Waits up to 5 s for the frame count to reach target, and returns false on timeout.
    auto waitFrames = [&](u64 target) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return frames >= target; });
    };
    rig.camera->start(STREAM_FUSION);
    // Warm-up: the pairing learns its lag and every buffer has been touched once.
    if (!waitFrames(15)) {
        state.SkipWithError("no frames");
        rig.camera->stop(STREAM_FUSION);
        return;
    }
    u64 firstFrame = 0;
    {
        // Discards the warm-up results. pairs.mutex is taken inside mutex, the same nesting as in
        // the final report, and the probe never holds both.
        std::lock_guard lock(mutex);
        stages.clear();
        counterGaps = 0;
        std::lock_guard pairsLock(pairs.mutex);
        pairs.mispaired = 0;
        firstFrame = frames;
    }
    // These snapshots let only the losses during the timed loop count.
    const auto countersBefore = rig.camera->getPairingCounters();
    const u64 wrongBefore = rig.camera->getWrongSizeFrames();
    const u64 fromUs = rig.device->clock().nowUs();
    const auto start = Clock::now();
    // Each iteration waits for 30 more frames, about one second at 30 frames/s, so 20 iterations
    // cover about 600 frames.
    for (auto _ : state) {
        u64 target = 0;
        {
            std::lock_guard lock(mutex);
            target = frames + 30;
        }
        if (!waitFrames(target)) {
            state.SkipWithError("frames stopped coming");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const u64 toUs = rig.device->clock().nowUs();
    rig.camera->stop(STREAM_FUSION);
    const auto countersAfter = rig.camera->getPairingCounters();

    std::lock_guard lock(mutex);
    std::vector<double> latency, copy, wake, convert, callback;
    u64 windowLate = 0;
    for (const auto& s : stages) {
        // A frame cannot be converted before both it and its window are in, so latency starts from
        // whichever came last. For example, received at 10 ms, window queued at 12 ms and
        // converted at 15 ms gives 3 ms, and the frame counts as window_late.
        const auto ready = std::max(s.received, s.windowQueued);
        windowLate += s.windowQueued > s.received;
        latency.push_back(ms(s.converted - ready));
        copy.push_back(ms(s.queued - s.received));
        // Wake time likewise starts from the later of the frame's queueing and its window's
        // queueing.
        wake.push_back(ms(s.taken - std::max(s.queued, s.windowQueued)));
        convert.push_back(ms(s.converted - s.taken));
        callback.push_back(ms(s.delivered - s.converted));
    }
    const u64 delivered = frames - firstFrame;
    const u64 pairingLosses = lossesOf(countersAfter) - lossesOf(countersBefore);
    const u64 refused = framesRefused(*rig.device, fromUs, toUs);
    // Dropped adds up pairing losses, wrong-size frames, frames the ring refused and stamp counter
    // gaps since the warm-up.
    const u64 dropped = pairingLosses + (rig.camera->getWrongSizeFrames() - wrongBefore) + refused + counterGaps;
    std::lock_guard pairsLock(pairs.mutex);
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
    state.counters["frames_per_s"] = static_cast<double>(delivered) / seconds;
    state.counters["p50_ms"] = percentile(latency, 0.5);
    state.counters["p99_ms"] = percentile(latency, 0.99);
    // p = 1.0 picks the last sorted value, which is the maximum.
    state.counters["max_ms"] = percentile(latency, 1.0);
    state.counters["copy_p50_ms"] = percentile(copy, 0.5);
    state.counters["copy_p99_ms"] = percentile(copy, 0.99);
    state.counters["wake_p50_ms"] = percentile(wake, 0.5);
    state.counters["wake_p99_ms"] = percentile(wake, 0.99);
    state.counters["convert_p50_ms"] = percentile(convert, 0.5);
    state.counters["convert_p99_ms"] = percentile(convert, 0.99);
    state.counters["callback_p99_ms"] = percentile(callback, 0.99);
    state.counters["window_late"] = static_cast<double>(windowLate);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["mispaired"] = static_cast<double>(pairs.mispaired);
    // The breakdown is reported only when something was dropped.
    if (dropped != 0) {
        state.counters["dropped_in_pairing"] = static_cast<double>(pairingLosses);
        state.counters["refused_by_ring"] = static_cast<double>(refused);
        state.counters["counter_gaps"] = static_cast<double>(counterGaps);
    }
}
BENCHMARK(BM_KelvraFrameLatency)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// What the simulated device adds to each frame it delivers: the bar repainted in a reused 4K
// picture (the last one restored), through a scale-3 matrix moved a little, turned by range(0) degrees.
void BM_FusionFramePaint(benchmark::State& state)
{
    const sim::FusionFramePainter painter(3840, 2160, 1280, 720);
    auto picture = painter.basePicture();
    // Converts degrees to radians.
    const double angle = static_cast<double>(state.range(0)) * 3.14159265358979 / 180;
    // At range(0) = 0 the entries are 3, 0, 60, 0, 3, -40. At 2 degrees the cosine terms fall to
    // about 2.998 and the sine terms become about ±0.105.
    const sim::EventToFrameMatrix m{3 * std::cos(angle), -3 * std::sin(angle), 60, 3 * std::sin(angle), 3 * std::cos(angle), -40};
    u64 t = 0;
    for (auto _ : state) {
        painter.paintBar(picture, m, t);
        benchmark::DoNotOptimize(picture.nv12.data());
        // 33,333 µs is one frame period at 30 frames/s.
        t += 33'333;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FusionFramePaint)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Reads the whole file as bytes; a file that fails to open yields an empty string.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a recording set holds, checked against what the device sent while it ran.
struct SetCheck {
    std::string failure; // empty: nothing lost
    u64 videoFrames = 0;
    u64 rawBytes = 0;

    // Only the first failure is kept, so that later checks failing because of it do not hide the
    // cause.
    void fail(const std::string& text)
    {
        if (failure.empty()) {
            failure = text;
        }
    }
};

// Fails unless the video holds as many frames as were queued, each frame's edge matches a device
// frame record, their counters run on without a gap, and no frame delivered in (fromUs, toUs] lies
// outside the video's counter range.
void checkVideo(SetCheck& check, const std::filesystem::path& raw, const std::filesystem::path& mp4,
                const sim::SimulatedFusionDevice& device, u64 fromUs, u64 toUs, u64 queued)
{
    auto reader = ApsFileReader::createFileReader(mp4.string());
    std::vector<u64> times;
    if (!reader || !reader->loadFile() || !reader->getTimeStamps(times) || times.empty()) {
        check.fail("the video does not load");
        return;
    }
    check.videoFrames = times.size();
    if (times.size() != queued) {
        check.fail("the video holds " + std::to_string(times.size()) + " of " + std::to_string(queued) +
                   " frames handed over");
    }
    std::ifstream in(raw, std::ios::binary);
    DvsFileInfo info;
    // A zero start timestamp is treated as absent, since every frame time below is measured from
    // it.
    if (!readDvsFileHeader(in, info) || info.aps_start_timestamp == 0) {
        check.fail("the raw header has no aps_start_timestamp");
        return;
    }
    // Each video frame's exposure end is the header's start plus its time; its edge came 25,720 µs before.
    std::map<u64, sim::SimulatedFusionDevice::FrameRecord> byEdge;
    for (const auto& record : device.frames()) {
        byEdge[record.edgeUs] = record;
    }
    std::optional<u64> firstCounter;
    for (size_t i = 0; i < times.size(); ++i) {
        // For example, a start of 1,000,000 and a frame time of 40,000 give the edge 1,040,000 -
        // WindowTailUs.
        const u64 edge = info.aps_start_timestamp + times[i] - KelvraCamera::WindowTailUs;
        const auto found = byEdge.find(edge);
        if (found == byEdge.end()) {
            check.fail("video frame " + std::to_string(i) + " matches no frame of the device");
            return;
        }
        if (!firstCounter) {
            firstCounter = found->second.counter;
        } else if (found->second.counter != *firstCounter + i) {
            check.fail("the video skips a frame after frame " + std::to_string(i - 1));
            return;
        }
    }
    // firstCounter is set here because the loop above returns early unless every frame matched,
    // and times is not empty.
    const u64 lastCounter = *firstCounter + times.size() - 1;
    for (const auto& record : device.frames()) {
        if (record.deliveryUs > fromUs && record.deliveryUs <= toUs &&
            (record.counter < *firstCounter || record.counter > lastCounter)) {
            check.fail("frame " + std::to_string(record.counter) + " was sent during the recording and is missing (video " +
                       std::to_string(*firstCounter) + " to " + std::to_string(lastCounter) + ")");
            return;
        }
    }
}

void checkRaw(SetCheck& check, const std::filesystem::path& raw, sim::SimulatedFusionDevice& device, u64 accepted)
{
    const std::string file = readAll(raw);
    const size_t end = file.find("% end\n");
    if (end == std::string::npos) {
        check.fail("the raw file has no header");
        return;
    }
    // The data starts right after the header's closing line, which is 6 bytes long.
    const auto* data = reinterpret_cast<const u8*>(file.data()) + end + 6;
    const size_t size = file.size() - end - 6;
    check.rawBytes = size;
    if (size != accepted) {
        check.fail("the raw file holds " + std::to_string(size) + " of " + std::to_string(accepted) +
                   " bytes handed over");
        return;
    }
    // The captured stream goes through the same convertEndian as the camera's buffers before it is
    // compared with the file's bytes.
    auto stream = device.capturedBytes();
    convertEndian(stream);
    // The data is one unbroken stretch of the device's stream: find its start, then compare all of it.
    const size_t probe = std::min<size_t>(size, 1 << 16);
    const auto at = std::search(stream.begin(), stream.end(),
                                std::boyer_moore_horspool_searcher(data, data + probe));
    // An empty raw file fails here as well.
    if (size == 0 || at == stream.end()) {
        check.fail("the raw data does not begin with a piece of what the device sent");
        return;
    }
    // If the stream ends before the file does, the mismatch stops at available, which is below
    // size, and this still counts as leaving the stream.
    const size_t available = std::min(size, static_cast<size_t>(stream.end() - at));
    const auto differs = std::mismatch(data, data + available, at);
    if (differs.first != data + size) {
        check.fail("the raw data leaves what the device sent after " + std::to_string(differs.first - data) + " of " +
                   std::to_string(size) + " bytes");
    }
}

// What every loss counter says over one recording.
struct LossCounters {
    FramePairing::Counters pairing;
    u64 wrongSize = 0;
    u64 unrecordable = 0;
    u64 eventRingDrops = 0;
    u64 mispaired = 0;

    // Taken under log.mutex so that mispaired is read consistently with the probe's updates.
    static LossCounters of(KelvraCamera& camera, const sim::SimulatedFusionDevice& device, PairLog& log)
    {
        std::lock_guard lock(log.mutex);
        return {camera.getPairingCounters(), camera.getWrongSizeFrames(), camera.getUnrecordableFrames(),
                device.truth().ringDrops, log.mispaired};
    }

    // Empty when nothing was lost between `before` and this.
    std::string lostSince(const LossCounters& before) const
    {
        std::ostringstream out;
        auto note = [&](const char* what, u64 now, u64 then) {
            if (now != then) {
                // tellp() is above 0 once an entry has been written, so commas appear only between
                // entries. For example, 2 overflowed frames and 1 mispaired frame give "2 frames
                // overflowed, 1 frames paired with another frame's window".
                out << (out.tellp() > 0 ? ", " : "") << (now - then) << " " << what;
            }
        };
        note("frames overflowed", pairing.framesOverflowed, before.pairing.framesOverflowed);
        note("windows overflowed", pairing.windowsOverflowed, before.pairing.windowsOverflowed);
        note("windows without frame", pairing.windowsLostFrame, before.pairing.windowsLostFrame);
        note("frames without window", pairing.framesLostEdge, before.pairing.framesLostEdge);
        note("frames of a wrong size", wrongSize, before.wrongSize);
        note("frames without exposure times", unrecordable, before.unrecordable);
        note("event buffers refused by the ring", eventRingDrops, before.eventRingDrops);
        note("frames paired with another frame's window", mispaired, before.mispaired);
        return out.str();
    }
};

// Events (6 million/s) and 4K video at 30 frames/s recorded as one set for `range(0)` seconds.
// Fails (skips with the reason) unless the video holds every frame the device sent during the
// recording, the raw data is the device's stream unbroken, and every drop counter stays 0.
// Not part of CI; give it 4 cores of a quiet machine.
void BM_KelvraRecording(benchmark::State& state)
{
    Rig rig(kRecordingEventRate);
    // Capture keeps the device's emitted bytes for checkRaw.
    rig.device->setCapture(true);
    if (Access::init(*rig.camera) != 0) {
        state.SkipWithError("init failed");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / "tavrion-kelvra-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto& video = Access::video(*rig.camera);
    auto& events = Access::events(*rig.camera);
    PairLog pairs;
    const auto origin = rig.device->clock().origin();
    Access::setStageProbe(*rig.camera, [&](const Access::Stages& s) { pairs.add(s, origin); });
    rig.camera->start(STREAM_FUSION);
    // Recording starts only once the fusion stream has made five pairs.
    if (!waitFor([&] { return rig.camera->getPairingCounters().paired >= 5; }, std::chrono::seconds(10))) {
        state.SkipWithError("no frames");
        rig.camera->stop(STREAM_FUSION);
        return;
    }
    {
        // Room for the whole run: a regrowth of a long capture would stall the device's producer.
        const auto truth = rig.device->truth();
        // Bytes per event come from what has been emitted so far, and max(…, 1) avoids a division
        // by zero. For example, 4 bytes per event at 6 million/s, times 1.5, for 60 + 30 s
        // reserves about 3.24 GB beyond the bytes already sent.
        const double bytesPerEvent =
            static_cast<double>(truth.emitted.bytes) / static_cast<double>(std::max<u64>(truth.emitted.events, 1));
        rig.device->reserveCapture(truth.emitted.bytes +
                                   static_cast<size_t>(bytesPerEvent * 1.5 * static_cast<double>(kRecordingEventRate) *
                                                       static_cast<double>(state.range(0) + 30)));
    }
    SetCheck check;
    double recordSeconds = 0;
    u64 emittedEvents = 0;
    for (auto _ : state) {
        const auto before = LossCounters::of(*rig.camera, *rig.device, pairs);
        // This baseline makes queued count only this recording's frames.
        const u64 queued0 = video.framesQueued();
        const auto t0 = Clock::now();
        if (rig.camera->startRecording(dir.string(), "bench", STREAM_FUSION) != 0) {
            check.fail("the recording did not start");
            break;
        }
        const u64 fromUs = rig.device->clock().nowUs();
        const u64 events0 = rig.device->truth().emitted.events;
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        // Stop right after a frame went to the video: the next one is a period away, none is in flight.
        const u64 handed = video.framesQueued();
        // If no frame arrives within a second, the recording stops anyway.
        waitFor([&] { return video.framesQueued() > handed; }, std::chrono::seconds(1));
        const u64 toUs = rig.device->clock().nowUs();
        emittedEvents = rig.device->truth().emitted.events - events0;
        rig.camera->stopRecording(STREAM_FUSION);
        recordSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const u64 queued = video.framesQueued() - queued0;
        // Waits up to five minutes for the encoder to drain before the files are read.
        if (!video.waitIdle(std::chrono::minutes(5))) {
            check.fail("the encoder did not finish");
        }
        const std::string lost = LossCounters::of(*rig.camera, *rig.device, pairs).lostSince(before);
        if (!lost.empty()) {
            check.fail("lost: " + lost);
        }
        if (const u64 refused = framesRefused(*rig.device, fromUs, toUs); refused != 0) {
            check.fail(std::to_string(refused) + " frames refused by the frame ring");
        }
        // The checks expect the prefix "bench" given to startRecording to produce bench.raw and
        // bench.mp4 in dir.
        checkVideo(check, dir / "bench.raw", dir / "bench.mp4", *rig.device, fromUs, toUs, queued);
        checkRaw(check, dir / "bench.raw", *rig.device, events.bytesAccepted());
    }
    rig.camera->stop(STREAM_FUSION);
    const double encodeSeconds = std::chrono::duration<double>(video.encodeTime()).count();
    state.SetItemsProcessed(static_cast<int64_t>(check.videoFrames));
    // With Iterations(1), these counters describe the single recording.
    state.counters["events_per_s"] = static_cast<double>(emittedEvents) / recordSeconds;
    state.counters["video_frames"] = static_cast<double>(check.videoFrames);
    state.counters["raw_MB"] = static_cast<double>(check.rawBytes) / 1e6;
    state.counters["encoder_frames_per_s"] =
        encodeSeconds > 0 ? static_cast<double>(video.framesEncoded()) / encodeSeconds : 0;
    state.counters["deepest_video_queue"] = static_cast<double>(video.deepestQueue());
    state.counters["event_queue_wait_max_us"] =
        std::chrono::duration<double, std::micro>(rig.camera->getLongestQueueWait()).count();
    state.counters["event_record_handover_max_us"] =
        std::chrono::duration<double, std::micro>(rig.camera->getLongestRecordHandOver()).count();
    state.counters["window_late_max_ms"] = pairs.worstWindowLateMs;
    state.counters["frame_handover_max_ms"] = pairs.worstHandOverMs;
    std::filesystem::remove_all(dir);
    // Reports the first failure recorded.
    if (!check.failure.empty()) {
        state.SkipWithError(check.failure.c_str());
    }
}
BENCHMARK(BM_KelvraRecording)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
