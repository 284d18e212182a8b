// The fused view on the simulated combined camera, end to end through the driver.
#include "CalibrationDocument.h"
#include "FusedStripes.h"
#include "FusionTestSupport.h"
#include "TrFusionCameraDataProcessor.h"

#include <tavrion/DvsCameraManager.h>
#include <tavrion/FusionCamera.h>
#include <tavrion/FusionFrameStamp.h>
#include <tavrion/KelvraCamera.h>
#include <tavrion/Simulation.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// The times of every event the camera handed over, in order: a busy host loses stretches of the
// stream, and a pair is judged against what did arrive.
class ArrivedEvents {
public:
    void add(const Event2D* b, const Event2D* e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Event2D* i = b; i != e; ++i) {
            times_.push_back(i->timestamp);
        }
    }
    // The newest event before t (0: none).
    tavrion::u64 newestBefore(tavrion::u64 t) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::lower_bound(times_.begin(), times_.end(), t);
        return it == times_.begin() ? 0 : *(it - 1);
    }
    // Whether some stretch of `gap` or more in [from, to) holds no event.
    bool gapWithin(tavrion::u64 from, tavrion::u64 to, tavrion::u64 gap) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tavrion::u64 last = from;
        for (auto it = std::lower_bound(times_.begin(), times_.end(), from); it != times_.end() && *it < to; ++it) {
            if (*it - last >= gap) {
                return true;
            }
            last = *it;
        }
        return to - last >= gap;
    }

private:
    mutable std::mutex mutex_;
    std::vector<tavrion::u64> times_;
};

// Every pair, the first included, by its picture's own stamp: it holds the newest event that
// arrived before its own sync and none after it. The number of pairs judged.
int judgePairs(const std::vector<Pair>& pairs, const ArrivedEvents& arrived)
{
    int judged = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        EXPECT_TRUE(p.stamp) << i;
        if (!p.stamp || p.empty) {
            continue;
        }
        if (p.frameEnd != p.stamp->edgeUs + tavrion::KelvraCamera::WindowTailUs) {
            // The viewer goes by the window the camera handed over with the frame.
            ADD_FAILURE() << "pair " << i << ": the camera handed its frame over with another frame's exposure window"
                          << describe(pairs);
            continue;
        }
        const tavrion::u64 sync = p.stamp->edgeUs + 1000; // the sync follows its edge by 1 ms
        EXPECT_LE(p.lastEvent, sync) << "pair " << i << " holds events after its own sync" << describe(pairs);
        EXPECT_GE(p.lastEvent, arrived.newestBefore(sync))
            << "pair " << i << " lacks the newest events before its own sync" << describe(pairs);
        ++judged;
    }
    return judged;
}

// Writes each pair the pairing makes down with its picture's stamp.
void logPairs(tavrion::DvsApsFusionProccessor& pairing, std::mutex& mutex, std::vector<Pair>& pairs)
{
    pairing.addFusionDataCallback([&mutex, &pairs](ApsFrame& frame, Event2D* b, Event2D* e) {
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
}

} // namespace

TEST_F(FusionCameraLive, EachPairedFrameMeetsTheEventsUpToItsOwnSync)
{
    tavrion::DvsApsFusionProccessor pairing(4, 0x100000);
    std::mutex mutex;
    std::vector<Pair> pairs;
    logPairs(pairing, mutex, pairs);
    std::atomic<int> frames{0};
    std::atomic<int> syncs{0};
    std::atomic<tavrion::u64> lastFrameEnd{0};
    std::atomic<tavrion::u64> lastSync{0};
    ArrivedEvents arrived;
    camera->addEventsStreamHandleCallback([&](Event2D* b, Event2D* e) {
        arrived.add(b, e);
        pairing.addDvsData(b, e);
    });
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
    EXPECT_GE(judgePairs(pairs, arrived), 5);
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

// A start-up stall that does not depend on the host: the frame callback holds the first two frames
// 300 ms each, at the camera's default 30 frames/s, so the first frames reach the viewer some
// eighteen syncs after their own. Every pair still meets its own events, and every fused picture
// shows the events' stripes ending just past the frame bar's edges. A second pairing beside the
// view's, fed alike, tells each picture's stamp and newest event.
TEST_F(FusionCameraLive, FramesHeldBackAtTheStartStillMeetTheirOwnEvents)
{
    device->setFrameRate(fusiontest::kDefaultFrameRate);
    // Enough events that the last millisecond of the bar's way is drawn in every picture.
    sim::SceneSettings scene;
    scene.eventRate = 500'000;
    device->setFusionScene(scene);
    const QColor on(255, 0, 0);
    const QColor off(0, 0, 255);
    tavrion::DvsApsFusionProccessor pairing(4, 0x100000);
    std::mutex mutex;
    std::vector<Pair> pairs;
    logPairs(pairing, mutex, pairs);
    TrFusionCameraDataProcessor processor;
    processor.setColourSource([&] { return EventCounters::Colours{on, off, Qt::gray}; });
    tavrion::CalibratorParameters stored;
    ASSERT_TRUE(camera->readCalibrationParam(stored));
    ASSERT_TRUE(processor.loadCalibrationParam(stored));
    processor.setCamera(camera);

    // Each picture is followed by its frame's time.
    ArrivedEvents arrived;
    QImage picture;
    int judged = 0;
    int unreadable = 0;
    QImage firstWrong;
    QObject sink;
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalFusionImage, &sink,
                     [&](QImage image) { picture = image; }, Qt::QueuedConnection);
    QObject::connect(&processor, &TrFusionCameraDataProcessor::signalTimeStamp, &sink, [&](uint64_t frameEnd) {
        std::optional<Pair> pair;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it =
                std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.frameEnd == frameEnd; });
            if (it != pairs.end()) {
                pair = *it;
            }
        }
        ASSERT_TRUE(pair && pair->stamp) << "a picture of a frame the pairing beside it did not pair, ending "
                                         << frameEnd;
        // A host too busy for the camera drops stretches of events: a batch that lost some of its
        // last 20 ms cannot show where its stripes end. A frame the camera handed over with another
        // frame's window is the camera's fault, told by the pairs' check.
        const tavrion::u64 sync = pair->stamp->edgeUs + 1000;
        if (pair->frameEnd != pair->stamp->edgeUs + tavrion::KelvraCamera::WindowTailUs ||
            arrived.gapWithin(sync - 20000, sync, 300)) {
            ++unreadable;
            return;
        }
        std::string why;
        const auto stripes = fusiontest::readFusedStripes(picture, on, off, why);
        ASSERT_TRUE(stripes) << "picture " << judged << ": " << why;
        ++judged;
        for (const auto& past : {stripes->offPastTrailing, stripes->onPastLeading}) {
            if (!past) {
                continue;
            }
            EXPECT_GE(*past, 0) << "picture " << judged << ", bar " << stripes->trailing << ".." << stripes->leading;
            EXPECT_LE(*past, 12) << "picture " << judged << ", bar " << stripes->trailing << ".." << stripes->leading;
            if ((*past < 0 || *past > 12) && firstWrong.isNull()) {
                firstWrong = picture;
            }
        }
    }, Qt::QueuedConnection);

    camera->addEventsStreamHandleCallback([&](Event2D* b, Event2D* e) {
        arrived.add(b, e);
        pairing.addDvsData(b, e);
        processor.addDvsData(b, e);
    });
    camera->addSyncSignalCallback([&](EventTriggerIn t) {
        pairing.addSyncSignal(t);
        processor.addSyncSignal(t);
    });
    int held = 0;
    camera->addApsFrameCallback([&](ApsFrame frame) {
        if (held < 2) {
            ++held;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        pairing.addApsData(frame);
        processor.addApsData(frame);
    });
    const StreamGuard guard{camera};
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return pairs.size();
    };
    ASSERT_EQ(camera->start(tavrion::STREAM_FUSION), 0);
    // A host so slow that it drops events all the time leaves few pictures to read: then the pairs alone are judged.
    const bool enough = waitFor(
        [&] { return (count() >= 20 && (judged >= 10 || judged + unreadable >= 60)) || HasFatalFailure(); }, kGuardMs);
    camera->stop(tavrion::STREAM_FUSION);
    processor.clear();
    processor.setCamera(nullptr);
    fusiontest::settle();
    ASSERT_TRUE(enough) << count() << " pairs, " << judged << " pictures judged, " << unreadable
                        << " that could not be read";
    if (judged < 10) {
        std::printf("Only %d fused pictures could be read; %d lost events near their sync.\n", judged, unreadable);
    }
    if (!firstWrong.isNull() && qEnvironmentVariableIsSet("TAVSCOPE_FUSION_SHOTS")) {
        firstWrong.save(qEnvironmentVariable("TAVSCOPE_FUSION_SHOTS") + "/misaligned.png");
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GE(judgePairs(pairs, arrived), 10);
}
