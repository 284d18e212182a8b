// The fused view on the simulated combined camera, end to end through the driver.
#include "CalibrationDocument.h"
#include "FusionTestSupport.h"
#include "TrFusionCameraDataProcessor.h"

#include <tavrion/DvsCameraManager.h>
#include <tavrion/FusionCamera.h>
#include <tavrion/FusionFrameStamp.h>
#include <tavrion/Simulation.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using fusiontest::waitFor;
using tavrion::ApsFrame;
using tavrion::Event2D;
using tavrion::EventTriggerIn;
namespace sim = tavrion::sim;

namespace {

class FusionCameraLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        sim::DeviceIdentity id;
        id.serial = "SIMKELVRA-0001";
        device = sim::addFusionCamera(id);
        device->setCalibrationData(fusiontest::storedCalibration("SIMKELVRA-0001"));
        manager.getCameraDescs();
        camera = manager.openFusionCamera("SIMKELVRA-0001");
        ASSERT_TRUE(camera);
        ASSERT_TRUE(camera->isConnected());
        // Slow enough that a sanitized build (ThreadSanitizer's too) hands every frame on within a
        // period, long before the pairing lets its sync go, and a tenth of the default event rate:
        // on a loaded two-core machine the sanitized event path keeps up.
        device->setFrameRate(1);
        sim::SceneSettings scene;
        scene.eventRate = 200'000;
        device->setFusionScene(scene);
    }
    void TearDown() override
    {
        if (camera) {
            camera->stop(tavrion::STREAM_FUSION);
        }
        camera.reset();
        sim::reset();
    }

    std::shared_ptr<sim::SimulatedFusionDevice> device;
    tavrion::DvsCameraManager manager;
    std::shared_ptr<tavrion::FusionCamera> camera;
};

// Stops the stream before the test's receivers go.
struct StreamGuard {
    std::shared_ptr<tavrion::FusionCamera> camera;
    ~StreamGuard() { camera->stop(tavrion::STREAM_FUSION); }
};

// Only a guard against a hang: generous for the sanitizer build on a loaded two-core machine.
constexpr int kGuardMs = 120000;

struct Pair {
    std::optional<sim::FusionFrameStamp> stamp;
    tavrion::u64 frameEnd = 0;
    tavrion::u64 lastEvent = 0;
    bool empty = true;
};

// Every pair, for a failure's message.
std::string describe(const std::vector<Pair>& pairs)
{
    std::string all;
    for (const Pair& p : pairs) {
        all += "\n  edge " + std::to_string(p.stamp ? p.stamp->edgeUs : 0) + ", frame end " +
               std::to_string(p.frameEnd) + ", newest event " + std::to_string(p.lastEvent);
    }
    return all;
}

} // namespace

TEST_F(FusionCameraLive, EachPairedFrameMeetsTheEventsUpToItsOwnSync)
{
    tavrion::DvsApsFusionProccessor pairing(4, 0x100000);
    std::mutex mutex;
    std::vector<Pair> pairs;
    pairing.addFusionDataCallback([&](ApsFrame& frame, Event2D* b, Event2D* e) {
        Pair p;
        p.stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height());
        p.frameEnd = frame.endTimestamp;
        p.empty = b == e;
        for (Event2D* i = b; i != e; ++i) {
            p.lastEvent = std::max(p.lastEvent, i->timestamp);
        }
        std::lock_guard<std::mutex> lock(mutex);
        pairs.push_back(p);
    });
    std::atomic<int> frames{0};
    std::atomic<int> syncs{0};
    std::atomic<tavrion::u64> lastFrameEnd{0};
    std::atomic<tavrion::u64> lastSync{0};
    camera->addEventsStreamHandleCallback([&](Event2D* b, Event2D* e) { pairing.addDvsData(b, e); });
    camera->addApsFrameCallback([&](ApsFrame frame) {
        ++frames;
        lastFrameEnd = frame.endTimestamp;
        pairing.addApsData(frame);
    });
    camera->addSyncSignalCallback([&](EventTriggerIn t) {
        ++syncs;
        lastSync = t.timestamp;
        pairing.addSyncSignal(t);
    });
    const StreamGuard guard{camera};
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return pairs.size();
    };
    ASSERT_EQ(camera->start(tavrion::STREAM_FUSION), 0);
    ASSERT_TRUE(waitFor([&] { return count() >= 3; }, kGuardMs))
        << frames.load() << " frames (last ending " << lastFrameEnd.load() << "), " << syncs.load()
        << " syncs (last " << lastSync.load() << "), " << pairing.counters().pairs << " pairs, dropped frames "
        << pairing.counters().droppedFrames << ", batches " << pairing.counters().droppedBatches;
    device->dropFrames(1);
    ASSERT_TRUE(waitFor([&] { return count() >= 6; }, kGuardMs));
    device->dropRisingEdges(1);
    ASSERT_TRUE(waitFor([&] { return count() >= 9; }, kGuardMs));
    camera->stop(tavrion::STREAM_FUSION);

    // Read before the test's own lock: the pairing takes that lock inside its own.
    const auto c = pairing.counters();
    EXPECT_GE(c.droppedFrames + c.droppedBatches, 1u);
    std::lock_guard<std::mutex> lock(mutex);
    const tavrion::u64 period = device->framePeriodUs();
    int judged = 0;
    // The first pair teaches the offset; every later one is judged by its picture's own stamp.
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        ASSERT_TRUE(p.stamp) << i;
        if (p.empty) {
            continue;
        }
        const tavrion::u64 sync = p.stamp->edgeUs + 1000; // the sync follows its edge by 1 ms
        EXPECT_LE(p.lastEvent, sync) << "pair " << i << " holds events after its own sync" << describe(pairs);
        EXPECT_GT(p.lastEvent + period, sync) << "pair " << i << " ends a period or more before its own sync"
                                              << describe(pairs);
        ++judged;
    }
    EXPECT_GE(judged, 5);
}

TEST_F(FusionCameraLive, TheFusedViewShowsTheCamerasFrames)
{
    TrFusionCameraDataProcessor processor;
    tavrion::CalibratorParameters stored;
    ASSERT_TRUE(camera->readCalibrationParam(stored));
    ASSERT_TRUE(processor.loadCalibrationParam(stored));
    processor.setCamera(camera);
    std::vector<QImage> images;
    QObject sink;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, &sink,
                     [&](QImage i) { images.push_back(i); }, Qt::QueuedConnection);
    camera->addEventsStreamHandleCallback([&](Event2D* b, Event2D* e) {
        processor.accumulateEvents(b, e);
        processor.addDvsData(b, e);
    });
    camera->addApsFrameCallback([&](ApsFrame frame) { processor.addApsData(frame); });
    camera->addSyncSignalCallback([&](EventTriggerIn t) { processor.addSyncSignal(t); });
    const StreamGuard guard{camera};
    // Frames, fused, events: one picture of each.
    processor.slotSetViewerType(TrFusionCameraDataProcessor::FRAMES);
    ASSERT_EQ(camera->start(tavrion::STREAM_FUSION), 0);
    std::vector<QImage> shown;
    for (const int view : {TrFusionCameraDataProcessor::FRAMES, TrFusionCameraDataProcessor::FUSED,
                           TrFusionCameraDataProcessor::EVENTS}) {
        processor.slotSetViewerType(view);
        const std::size_t before = images.size();
        // The first picture may be of a pair taken before the switch.
        ASSERT_TRUE(waitFor([&] { return images.size() >= before + 2; }, kGuardMs)) << view;
        shown.push_back(images.back());
    }
    camera->stop(tavrion::STREAM_FUSION);
    processor.clear();
    processor.setCamera(nullptr);
    for (const QImage& picture : shown) {
        EXPECT_EQ(picture.size(), QSize(1280, 720));
    }
    if (qEnvironmentVariableIsSet("TAVSCOPE_FUSION_SHOTS")) {
        const QString dir = qEnvironmentVariable("TAVSCOPE_FUSION_SHOTS");
        shown[0].save(dir + "/frames.png");
        shown[1].save(dir + "/fused.png");
        shown[2].save(dir + "/events.png");
    }
    // The stored calibration maps the event grid onto the whole frame: no black border.
    EXPECT_NE(shown[0].pixelColor(2, 360), QColor(0, 0, 0));
    EXPECT_NE(shown[0].pixelColor(1277, 360), QColor(0, 0, 0));
    EXPECT_NE(shown[1], shown[0]);
}
