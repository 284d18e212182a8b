#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CalibrationDocument.h"
#include "Eventually.h"
#include "FileText.h"
#include "TempDir.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/KelvraCamera.h"
#include "tavrion/Simulation.h"
#include "tavrion/UsbInterface.h"

namespace tavrion {

// Reaches the camera's private parts for tests: init (the manager's), the decoder callbacks and the queues.
struct KelvraCameraTestAccess {
    static int init(KelvraCamera& camera) { return camera.init(); }
    static void trigger(KelvraCamera& camera, i16 polarity, u64 t)
    {
        camera.triggerInArrived(EventTriggerIn(0, polarity, t));
    }
    static u64 syncTimestamp(KelvraCamera& camera)
    {
        return dynamic_cast<EVT3Decoder&>(*camera.decoder_).getSyncTimestamp();
    }
    // The oldest queued window, paired with a dummy frame.
    static std::optional<ExposureWindow> takeWindow(KelvraCamera& camera)
    {
        std::lock_guard lock(camera.queueMutex_);
        camera.pairing_.pushFrame(std::make_shared<std::vector<uint8_t>>(1), FramePairing::Clock::now());
        auto pair = camera.pairing_.takePair(FramePairing::Clock::now());
        camera.pairing_.clear();
        if (!pair) {
            return std::nullopt;
        }
        return pair->window;
    }
    static size_t queuedFrames(KelvraCamera& camera)
    {
        std::lock_guard lock(camera.queueMutex_);
        return camera.pairing_.queuedFrames();
    }
    // Held, the frame loop and the event thread wait at their next hand-over to the pairing.
    static std::unique_lock<std::mutex> holdQueues(KelvraCamera& camera)
    {
        return std::unique_lock(camera.queueMutex_);
    }
    static FusionVideoRecorder& video(KelvraCamera& camera) { return camera.videoRecorder_; }
    static FusionEventRecorder& events(KelvraCamera& camera) { return camera.eventRecorder_; }
    static const EventStream& eventStream(KelvraCamera& camera) { return *camera.eventSensor_->getEventStream(); }
    static const EventStream& frameStream(KelvraCamera& camera) { return *camera.frameSensor_->getEventStream(); }
    // The event thread has left its loop (read after a stop: it takes nothing more).
    static bool eventLoopEnded(KelvraCamera& camera) { return camera.eventThreadId_.load() == std::thread::id(); }
    static bool running(KelvraCamera& camera) { return camera.running_.load() == 1; }
    // Frames the frame loop took from its ring since the last start of both streams (read while
    // nothing streams).
    static u64 framesCopied(KelvraCamera& camera) { return camera.frameCount_; }
    using Stages = KelvraCamera::FrameStages;
    // Set while nothing streams: called on the fusion thread with each paired frame.
    static void setStageProbe(KelvraCamera& camera, std::function<void(const Stages&)> probe)
    {
        camera.stageProbe_ = std::move(probe);
    }
};

namespace test {

// The bound of the waits in the combined camera's tests: only a guard against a hang, generous
// for a loaded two-core machine running the whole sanitizer suite beside them.
inline constexpr std::chrono::seconds kGuard{120};

using tavrion::testing::readFile;

// A calibration document that reads back as valid.
inline std::vector<u8> validCalibrationBytes(const std::filesystem::path& dir)
{
    CalibratorParameters p = tavrion::testing::calibrationSet("KLV-TEST", {3, 0, 0, 0, 3, 0});
    p.affine_matrix["0"] = {2, 3, 6, {1.0 / 3, 0, 0, 0, 1.0 / 3, 0}};
    p.rotation = {0, 0, 0};
    p.translation = {0, 0, 0};
    return tavrion::testing::calibrationDocument(p, dir);
}

// A registry with one combined camera at a low frame rate and a camera object for it, not yet opened.
class KelvraFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        sim::setDelayScale(0);
        sim::DeviceIdentity id;
        id.serial = "KLV-0001";
        device = sim::addFusionCamera(id);
        device->setFrameRate(5);
        sim::SceneSettings scene;
        scene.eventRate = 200'000;
        device->setFusionScene(scene);
        auto found = UsbInterface::findUsbFusionCamera(0x2207, 0x0006);
        ASSERT_EQ(found.size(), 1u);
        description = found[0];
        camera = std::make_shared<KelvraCamera>(description);
    }

    void TearDown() override
    {
        camera.reset();
        sim::reset();
    }

    int open() { return KelvraCameraTestAccess::init(*camera); }

    std::shared_ptr<sim::SimulatedFusionDevice> device;
    CameraDescription description;
    std::shared_ptr<KelvraCamera> camera;
    testing::TempDir dir;
};

} // namespace test
} // namespace tavrion
