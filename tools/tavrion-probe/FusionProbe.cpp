/*
 * Opens the combined camera, streams events and frames together for a set time and, when asked,
 * records them while counting what the camera delivers. runSession keeps the order: openFusion
 * sets a simulated device's frame rate before opening and prints firmware and calibration; a
 * FusionMonitor is attached before start so no early callback is missed; then startBoth,
 * startRecording when there is a target, and runFor's per-second loop. stopRecording comes before
 * stop. Locals are destroyed in reverse order, so the monitor removes its callbacks while the
 * camera still exists. recordFusion splits a base path into folder and name and hands back the
 * delivered frames' exposure ends.
 */
#include "FusionProbe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tavrion/CalibratorParameters.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/SimulatedFusionDevice.h"
#include "tavrion/Simulation.h"

using namespace tavrion;

namespace probe {

namespace {

using ull = unsigned long long;

// Counts what the camera's callbacks deliver; the callbacks are removed again with it.
class FusionMonitor {
public:
    // Registers the three counting callbacks and a statistics printer, keeping the ids the
    // destructor needs to remove them. The counters are atomics and ends_ is locked because the
    // callbacks write them while printSecond and frameEnds read them.
    explicit FusionMonitor(FusionCamera& camera) : camera_(camera)
    {
        frameId_ = camera_.addApsFrameCallback([this](ApsFrame frame) {
            lastBegin_ = frame.beginTimestamp;
            lastEnd_ = frame.endTimestamp;
            {
                std::lock_guard lock(endsMutex_);
                ends_.push_back(frame.endTimestamp);
            }
            lastWidth_ = frame.width();
            lastHeight_ = frame.height();
            ++frames_;
        });
        syncId_ = camera_.addSyncSignalCallback([this](EventTriggerIn) { ++syncs_; });
        eventId_ = camera_.addEventsStreamHandleCallback(
            [this](Event2D* first, Event2D* last) { events_ += static_cast<u64>(last - first); });
        camera_.setStatisticInfoCallback([](TrStatisticInfo info) {
            std::printf("statistics: %.2f MB/s, %.2f Mev/s\n", static_cast<double>(info.bandwidth) / 1e6,
                        static_cast<double>(info.eventRate) / 1e6);
        });
    }
    FusionMonitor(const FusionMonitor&) = delete;
    FusionMonitor& operator=(const FusionMonitor&) = delete;
    // The statistics printer is cleared with nullptr and the other callbacks are removed by id, so
    // none reaches this object after it is gone.
    ~FusionMonitor()
    {
        camera_.setStatisticInfoCallback(nullptr);
        camera_.removeApsFrameCallback(frameId_);
        camera_.removeSyncSignalCallback(syncId_);
        camera_.removeEventsStreamHandleCallback(eventId_);
    }

    u64 frames() const { return frames_.load(); }
    // Returns a copy taken under the lock, so the caller can use it while frames keep arriving.
    std::vector<u64> frameEnds()
    {
        std::lock_guard lock(endsMutex_);
        return ends_;
    }

    // The "+" figures are the growth since the previous call. For example, 30 frames at one line
    // and 61 at the next print "61 (+31)". The printed* fields are only touched here.
    void printSecond()
    {
        const u64 frames = frames_.load();
        const u64 syncs = syncs_.load();
        std::printf("frames: %llu (+%llu), sync signals: %llu (+%llu), events: %llu", static_cast<ull>(frames),
                    static_cast<ull>(frames - printedFrames_), static_cast<ull>(syncs),
                    static_cast<ull>(syncs - printedSyncs_), static_cast<ull>(events_.load()));
        // Until a frame has arrived, the last-frame fields still hold 0, so they are left out.
        if (frames > 0) {
            std::printf(", last frame %dx%d exposed [%llu .. %llu] us", lastWidth_.load(), lastHeight_.load(),
                        static_cast<ull>(lastBegin_.load()), static_cast<ull>(lastEnd_.load()));
        }
        std::printf("\n");
        std::fflush(stdout);
        printedFrames_ = frames;
        printedSyncs_ = syncs;
    }

private:
    FusionCamera& camera_;
    u32 frameId_ = 0;
    u32 syncId_ = 0;
    u32 eventId_ = 0;
    std::atomic<u64> frames_{0};
    std::atomic<u64> syncs_{0};
    std::atomic<u64> events_{0};
    std::atomic<u64> lastBegin_{0};
    std::atomic<u64> lastEnd_{0};
    std::atomic<int> lastWidth_{0};
    std::atomic<int> lastHeight_{0};
    std::mutex endsMutex_;
    std::vector<u64> ends_; // exposure end of every delivered frame
    u64 printedFrames_ = 0;
    u64 printedSyncs_ = 0;
};

// The cast result is null both when findDevice matches nothing and when the match is not the
// simulated type, and either way the option is refused.
bool setSimulatedFrameRate(const std::string& serial, double frameRate)
{
    auto device = std::dynamic_pointer_cast<sim::SimulatedFusionDevice>(sim::findDevice(
        sim::DeviceKind::UsbFusion, serial, sim::SimulatedFusionDevice::VendorId, sim::SimulatedFusionDevice::ProductId));
    if (!device) {
        std::fprintf(stderr, "--frame-rate needs a simulated combined camera (TAVRION_SIMULATION=1).\n");
        return false;
    }
    device->setFrameRate(frameRate);
    return true;
}

std::shared_ptr<FusionCamera> openFusion(DvsCameraManager& manager, const FusionRun& run, bool& calibrated)
{
    manager.getCameraDescs();
    // The simulated device gets its rate before the camera is opened.
    if (run.frameRate > 0 && !setSimulatedFrameRate(run.serial, run.frameRate)) {
        return nullptr;
    }
    // The manager hands the combined camera out whatever its initialisation reported.
    auto camera = manager.openFusionCamera(run.serial);
    if (!camera || !camera->isConnected()) {
        std::fprintf(stderr, "Cannot open camera %s (run 'tavrion-probe list').\n", run.serial.c_str());
        return nullptr;
    }
    std::string firmware;
    if (camera->getFirmwareVersion(firmware)) {
        std::printf("Firmware: %s\n", firmware.c_str());
    }
    CalibratorParameters calibration;
    // calibrated goes back to the caller so the recording message can say whether a .json is made.
    calibrated = camera->readCalibrationParam(calibration);
    if (calibrated) {
        std::printf("Calibration of %s: events %ux%u, frames %ux%u\n", calibration.camera_serial.c_str(),
                    calibration.dvsCols, calibration.dvsRows, calibration.apsCols, calibration.apsRows);
    } else {
        std::printf("The camera holds no valid calibration.\n");
    }
    return camera;
}

// Prints a line per second for `seconds`; false when the camera was lost.
bool runFor(FusionCamera& camera, FusionMonitor& monitor, double seconds)
{
    using Clock = std::chrono::steady_clock;
    // The double seconds becomes a steady_clock deadline, so fractions are kept. For example, 2.5
    // s gives lines at 1 s and 2 s, and the loop then ends at 2.5 s without a line.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
        // Wakes at the next whole second or at the deadline, whichever is first, and checks the
        // connection on every wake.
        std::this_thread::sleep_until(std::min(next, end));
        if (!camera.isConnected()) {
            std::fprintf(stderr, "The camera was lost.\n");
            return false;
        }
        // A wake at the deadline before a whole second prints nothing. next advances by exactly
        // one second, so the lines do not drift with the time printing takes.
        if (Clock::now() >= next) {
            monitor.printSecond();
            next += std::chrono::seconds(1);
        }
    }
    return true;
}

int startBoth(FusionCamera& camera, const FusionRun& run)
{
    camera.setBatchEventsTime(33'333);
    // A non-zero return means the fusion stream did not start.
    if (camera.start(STREAM_FUSION) != 0) {
        std::fprintf(stderr, "The camera did not start.\n");
        return 1;
    }
    std::printf("Streaming events %ux%u and frames %ux%u for %.1f s\n", camera.getWidth(STREAM_EVENTS),
                camera.getHeight(STREAM_EVENTS), camera.getWidth(STREAM_FRAMES), camera.getHeight(STREAM_FRAMES),
                run.seconds);
    return 0;
}

// Where a session records, and what it reports back.
struct RecordingTarget {
    std::string dir;
    std::string name;
    // This is a reference, so runSession writes the result into the caller's vector even through a
    // const target.
    std::vector<u64>& frameEnds;
};

// Opens the camera, streams both sensors for the run's time and, with a target, records meanwhile.
int runSession(DvsCameraManager& manager, const FusionRun& run, const RecordingTarget* target)
{
    bool calibrated = false;
    auto camera = openFusion(manager, run, calibrated);
    if (!camera) {
        return 1;
    }
    FusionMonitor monitor(*camera);
    if (startBoth(*camera, run) != 0) {
        return 1;
    }
    u64 framesBefore = 0;
    if (target) {
        // On failure, the stream already started is stopped before returning 1.
        if (camera->startRecording(target->dir, target->name, STREAM_FUSION) != 0) {
            std::fprintf(stderr, "Cannot record to %s/%s\n", target->dir.c_str(), target->name.c_str());
            camera->stop(STREAM_FUSION);
            return 1;
        }
        // Taken after recording starts, so the later difference counts only the frames delivered
        // while recording.
        framesBefore = monitor.frames();
        std::printf("Recording %.1f s to %s/%s.raw, .mp4%s\n", run.seconds, target->dir.c_str(), target->name.c_str(),
                    calibrated ? " and .json" : " (no .json: the camera holds no calibration)");
    }
    const bool kept = runFor(*camera, monitor, run.seconds);
    if (target) {
        // Recording stops before streaming, so frames up to the end of the run can reach it.
        camera->stopRecording(STREAM_FUSION);
        std::printf("Frames delivered while recording: %llu\n", static_cast<ull>(monitor.frames() - framesBefore));
    }
    camera->stop(STREAM_FUSION);
    if (target) {
        // Copied after stop, so every frame delivered in the session is included.
        target->frameEnds = monitor.frameEnds();
    } else {
        // Without recording, one last line covers what arrived since the final whole second.
        monitor.printSecond();
    }
    // Returns 1 when the camera was lost; any recording was still stopped above.
    return kept ? 0 : 1;
}

} // namespace

int streamFusion(DvsCameraManager& manager, const FusionRun& run)
{
    return runSession(manager, run, nullptr);
}

int recordFusion(DvsCameraManager& manager, const FusionRun& run, const std::string& base, std::vector<u64>& frameEnds)
{
    namespace fs = std::filesystem;
    const fs::path path(base);
    // For example, "out/run1" gives folder "out" and name "run1", and "run1" gives "." and "run1".
    // "out/" has no name and is refused with 2.
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    const std::string name = path.filename().string();
    if (name.empty()) {
        std::fprintf(stderr, "Give the recording as <folder>/<name>.\n");
        return 2;
    }
    std::error_code error;
    // create_directories does not report an already existing folder as an error, so recording into
    // one works.
    fs::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "Cannot make the folder %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    const RecordingTarget target{dir, name, frameEnds};
    return runSession(manager, run, &target);
}

} // namespace probe
