#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <sstream>

#include <unistd.h>

#include "KelvraCameraSupport.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "tavrion/FusionFrameStamp.h"
#include "tavrion/SimulatedRegisterFile.h"

using namespace tavrion;
using namespace std::chrono_literals;
using tavrion::test::eventually;
using tavrion::test::kGuard;
using Access = tavrion::KelvraCameraTestAccess;

namespace {

using KelvraInit = tavrion::test::KelvraFixture;

TEST_F(KelvraInit, OpensWithItsToolsAndRegisters)
{
    ASSERT_EQ(open(), 0);
    std::vector<int> keys;
    for (const auto& info : camera->getAllToolsInfo()) {
        keys.push_back(static_cast<int>(info.type));
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 3, 4, 5, 6, 7}));
    {
        tavrion::testing::LogCapture log;
        EXPECT_FALSE(camera->getTool(ToolType::TriggerIn));
        EXPECT_FALSE(camera->getTool(ToolType::Sync));
        EXPECT_EQ(log.linesWith("Tool not found").size(), 2u);
    }
    EXPECT_THROW(camera->getToolInfo(ToolType::Sync), std::runtime_error);
    EXPECT_TRUE(camera->getTool("ApsCtrl"));
    EXPECT_EQ(camera->getWidth(STREAM_FRAMES), 3840);
    EXPECT_EQ(camera->getHeight(STREAM_FRAMES), 2160);
    EXPECT_EQ(camera->getWidth(STREAM_EVENTS), 1280);
    EXPECT_EQ(camera->getHeight(STREAM_EVENTS), 720);
    EXPECT_EQ(camera->getWidth(STREAM_FUSION), 1280);
    EXPECT_EQ(camera->getHeight(STREAM_FUSION), 720);
    EXPECT_TRUE(camera->isConnected());

    std::string text;
    ASSERT_TRUE(camera->getFirmwareVersion(text));
    EXPECT_EQ(text, "Kelvra_V1.7.2");
    device->setFirmwareVersion(std::string(64, 'F'));
    ASSERT_TRUE(camera->getFirmwareVersion(text));
    EXPECT_EQ(text, std::string(64, 'F'));
    ASSERT_TRUE(camera->getSerialNumber(text));
    EXPECT_EQ(text, "KLV-0001");

    {
        tavrion::testing::LogCapture log;
        EXPECT_FALSE(camera->setSerialNumber(std::string(64, 'S')));
        EXPECT_EQ(log.linesWith("Serial number length must less than 64.").size(), 1u);
    }
    EXPECT_EQ(device->serialRegister(), "KLV-0001");
    ASSERT_TRUE(camera->setSerialNumber(std::string(63, 'S')));
    const auto block = device->registerFile()->peekControl(sim::SimulatedFusionDevice::SerialBlock);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 63), std::string(63, 'S'));
    EXPECT_EQ(block[63], 0);

    device->registerFile()->injectFailure(SimulatedRegisterFile::FailControl);
    tavrion::testing::LogCapture log;
    EXPECT_FALSE(camera->getFirmwareVersion(text));
    EXPECT_FALSE(camera->getSerialNumber(text));
    EXPECT_FALSE(camera->setSerialNumber("X"));
    EXPECT_EQ(log.linesWith("Failed to get firmware version.").size(), 1u);
    EXPECT_EQ(log.linesWith("Failed to get Serial number.").size(), 1u);
    EXPECT_EQ(log.linesWith("Failed to set Serial number.").size(), 1u);
}

TEST_F(KelvraInit, ItsParametersExportedBeforeAStartLoadBack)
{
    ASSERT_EQ(open(), 0);
    int rate = 0;
    ASSERT_TRUE(camera->getTool(ToolType::EventRateControl)->getParam("max_event_rate", rate));
    EXPECT_EQ(rate, 40);
    const std::string file = (dir.path() / "kelvra.json").string();
    ASSERT_TRUE(camera->exportCameraConfigParams(file));
    EXPECT_TRUE(camera->loadCameraConfigParams(file));
}

TEST_F(KelvraInit, FailedInitLeavesACameraThatRefusesToStream)
{
    device->setCreateFails(true);
    {
        tavrion::testing::LogCapture log;
        EXPECT_EQ(open(), -1);
        EXPECT_EQ(log.linesWith("Interface init error.").size(), 1u);
    }
    EXPECT_FALSE(camera->isConnected());
    EXPECT_EQ(camera->start(STREAM_FUSION), -1);
    EXPECT_EQ(camera->startRecording(dir.path().string(), "a", STREAM_FUSION), -1);
    EXPECT_EQ(camera->stop(STREAM_FUSION), 0);
    EXPECT_EQ(camera->stopRecording(STREAM_FUSION), 0);
    std::string text;
    EXPECT_FALSE(camera->getFirmwareVersion(text));
    EXPECT_FALSE(camera->setSerialNumber("X"));
    CalibratorParameters p;
    EXPECT_FALSE(camera->readCalibrationParam(p));
    EXPECT_FALSE(camera->writeCalibrationFile("x"));

    device->setCreateFails(false);
    device->setInitFails(true);
    {
        tavrion::testing::LogCapture log;
        EXPECT_EQ(open(), -1);
        EXPECT_EQ(log.linesWith("Kelvra Camera init error.").size(), 1u);
    }
    EXPECT_EQ(camera->start(STREAM_FUSION), -1);
    device->setInitFails(false);
    tavrion::testing::LogCapture log;
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(log.linesWith("Read calibration data error.").size(), 1u); // none stored: init goes on
    EXPECT_EQ(log.linesWith("Firmware version: Kelvra_V1.7.2").size(), 1u);
}

class KelvraTiming : public tavrion::test::KelvraFixture {
protected:
    void SetUp() override
    {
        KelvraFixture::SetUp();
        ASSERT_EQ(open(), 0);
        ASSERT_TRUE(camera->getTool(ToolType::ApsCtrl)->setParam("exposure_time", 10000));
        camera->addSyncSignalCallback([this](EventTriggerIn t) {
            std::lock_guard lock(mutex);
            sync.push_back(t);
        });
    }
    std::mutex mutex;
    std::vector<EventTriggerIn> sync;
};

TEST_F(KelvraTiming, RisingEdgesBecomeWindowsAfterThePrimingEdge)
{
    Access::trigger(*camera, 1, 500'000); // the priming edge of a start
    EXPECT_FALSE(Access::takeWindow(*camera));
    Access::trigger(*camera, 1, 1'000'000);
    EXPECT_EQ(Access::takeWindow(*camera), (ExposureWindow{989'800, 1'025'720}));
    EXPECT_EQ(Access::syncTimestamp(*camera), 1'025'720u);
    // An edge early in the stream: the start saturates at 0.
    Access::trigger(*camera, 1, 100);
    EXPECT_EQ(Access::takeWindow(*camera), (ExposureWindow{0, 25'820}));
    EXPECT_TRUE(sync.empty()); // rising edges never reach the sync callbacks
}

TEST_F(KelvraTiming, SyncEdgesPassAsOneAndFallingEdgesUnchanged)
{
    Access::trigger(*camera, 2, 10);
    Access::trigger(*camera, 0, 20);
    Access::trigger(*camera, 3, 30);
    ASSERT_EQ(sync.size(), 3u);
    EXPECT_EQ(sync[0].polarity, 1);
    EXPECT_EQ(sync[0].timestamp, 10u);
    EXPECT_EQ(sync[1].polarity, 0);
    EXPECT_EQ(sync[2].polarity, 3);
    // The sync edge counted: the next rising edge already makes a window.
    Access::trigger(*camera, 1, 1'000'000);
    EXPECT_TRUE(Access::takeWindow(*camera));
}

TEST_F(KelvraTiming, ExposureReadFailureQueuesAnEmptyWindow)
{
    Access::trigger(*camera, 2, 10);
    device->setExposureReadFails(true);
    tavrion::testing::LogCapture log;
    Access::trigger(*camera, 1, 1'000'000);
    EXPECT_EQ(Access::takeWindow(*camera), (ExposureWindow{0, 0}));
    EXPECT_EQ(Access::syncTimestamp(*camera), 0u);
    EXPECT_EQ(log.linesWith("Get aps exposure time failed.").size(), 1u);
}

TEST_F(KelvraTiming, TriggerLogLineKeepsSixtyFourBitTimes)
{
    tavrion::testing::LogCapture log;
    Logger::Instance().setLogLevel(Debug);
    Access::trigger(*camera, 0, (u64{1} << 32) + 5);
    Logger::Instance().setLogLevel(Info);
    EXPECT_EQ(log.linesWith("Trigger cnt: 0, p: 0, ts: 4294967301.").size(), 1u);
}

// Streaming against the simulated device.
class KelvraStream : public tavrion::test::KelvraFixture {
protected:
    struct Delivered {
        ExposureWindow window;
        std::optional<sim::FusionFrameStamp> stamp;
        i64 lateUs = 0; // after the device delivered the frame (half a period after its edge)

        bool ownWindow() const
        {
            return stamp && window.end == stamp->edgeUs + KelvraCamera::WindowTailUs &&
                   window.start == stamp->edgeUs - 102 - KelvraCamera::WindowLeadUs;
        }
    };

    void SetUp() override
    {
        KelvraFixture::SetUp();
        ASSERT_EQ(open(), 0);
        listen();
    }

    // Init clears the callback tables: every open registers again.
    void listen()
    {
        camera->addApsFrameCallback([this](ApsFrame frame) {
            const u64 now = device->clock().nowUs();
            Delivered d{{frame.beginTimestamp, frame.endTimestamp},
                        sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height())};
            if (d.stamp) {
                d.lateUs = static_cast<i64>(now) - static_cast<i64>(d.stamp->edgeUs + device->framePeriodUs() / 2);
            }
            std::lock_guard lock(mutex);
            delivered.push_back(d);
        });
    }

    size_t deliveredCount()
    {
        std::lock_guard lock(mutex);
        return delivered.size();
    }

    std::vector<Delivered> take()
    {
        std::lock_guard lock(mutex);
        return delivered;
    }

    // Every delivered picture carries the rising edge its window was made from.
    void expectOwnWindows(size_t from = 0)
    {
        const auto all = take();
        for (size_t i = from; i < all.size(); ++i) {
            EXPECT_TRUE(all[i].ownWindow()) << describe(all, i);
        }
    }

    // Each delivered picture by its counter, its own edge and the window it got.
    static std::string describe(const std::vector<Delivered>& all, size_t failed)
    {
        std::string text = "picture " + std::to_string(failed) + " of:";
        for (const auto& d : all) {
            text += "\n  frame " + (d.stamp ? std::to_string(d.stamp->counter) : std::string("?")) + ", edge " +
                    (d.stamp ? std::to_string(d.stamp->edgeUs) : std::string("?")) + ", window end " +
                    std::to_string(d.window.end) + ", delivered " + std::to_string(d.lateUs / 1000) + " ms late";
        }
        return text;
    }

    std::mutex mutex;
    std::vector<Delivered> delivered;
};

// The largest distance of a value from the median of all.
i64 spreadAroundMedian(std::vector<i64> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const i64 median = values[values.size() / 2];
    return std::max(median - values.front(), values.back() - median);
}

TEST_F(KelvraStream, FramesArePairedWithTheirOwnWindowsThroughLosses)
{
    // How late each window's edges reached the host, by the sync signal that follows the rising edge.
    std::mutex syncMutex;
    std::vector<i64> windowLateUs;
    std::atomic<int> syncs{0};
    camera->addSyncSignalCallback([&](EventTriggerIn t) {
        ++syncs;
        std::lock_guard lock(syncMutex);
        windowLateUs.push_back(static_cast<i64>(device->clock().nowUs()) - static_cast<i64>(t.timestamp));
    });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    int rate = 0;
    ASSERT_TRUE(camera->getTool(ToolType::EventRateControl)->getParam("max_event_rate", rate));
    EXPECT_EQ(rate, 40);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 3; }, kGuard));
    device->dropFrames(1);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 5; }, kGuard));
    device->dropRisingEdges(1);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 7; }, kGuard));
    device->setNextFrameSize(1000);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 10; }, kGuard));
    EXPECT_EQ(camera->stop(STREAM_FUSION), 0);

    // Judged by the counter and edge time in each picture: each frame comes once and in order, and
    // none that the device dropped or sent short is delivered.
    std::map<u64, sim::SimulatedFusionDevice::FrameRecord> sent;
    for (const auto& record : device->frames()) {
        sent[record.counter] = record;
    }
    const auto all = take();
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(all[i].stamp) << describe(all, i);
        const auto it = sent.find(all[i].stamp->counter);
        ASSERT_NE(it, sent.end()) << describe(all, i);
        EXPECT_TRUE(it->second.taken && it->second.bytes == sim::SimulatedFusionDevice::FrameBytes) << describe(all, i);
        if (i > 0) {
            EXPECT_GT(all[i].stamp->counter, all[i - 1].stamp->counter) << describe(all, i);
        }
    }
    // Every picture has its own window while the host's threads kept within what the pairing
    // tolerates: a frame within half a period of one lag after its window. A loaded machine may
    // delay a thread further; then a picture may get a neighbour's window, and the pairing must have
    // found its way back by the last picture.
    std::vector<i64> frameLateUs;
    for (const auto& d : all) {
        frameLateUs.push_back(d.lateUs);
    }
    i64 jitterUs = spreadAroundMedian(frameLateUs);
    {
        std::lock_guard lock(syncMutex);
        jitterUs += spreadAroundMedian(windowLateUs);
    }
    const auto period = static_cast<i64>(device->framePeriodUs());
    const auto counters = camera->getPairingCounters();
    if (jitterUs < period / 2) {
        expectOwnWindows();
        // Only a host within the tolerance tells a lost frame from a late one.
        EXPECT_GE(counters.windowsLostFrame, 2u); // the dropped frame and the frame of the wrong size
        EXPECT_GE(counters.framesLostEdge, 1u);
    } else {
        std::printf("The host's threads were delayed by up to %lld ms: judging only the last picture.\n",
                    static_cast<long long>(jitterUs / 1000));
        EXPECT_TRUE(all.back().ownWindow()) << describe(all, all.size() - 1);
    }
    EXPECT_EQ(camera->getWrongSizeFrames(), 1u);
    EXPECT_GE(syncs.load(), 10 * 2);
}

// A frame that came while the frame loop was busy is taken late: the pairing goes by when it
// came, not by when the loop got to it. On a host slower than the frames every frame waits so,
// and a frame's wait says nothing of its own time.
TEST_F(KelvraStream, AFrameTakenLateIsJudgedByWhenItCame)
{
    std::mutex receivedMutex;
    std::map<u64, FramePairing::Clock::time_point> received; // by frame counter
    Access::setStageProbe(*camera, [&](const Access::Stages& s) {
        if (const auto stamp = sim::readFusionFrameStampNv12(s.nv12, 3840, 2160)) {
            std::lock_guard lock(receivedMutex);
            received[stamp->counter] = s.received;
        }
    });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 2; }, kGuard));
    // While the loop waits at its hand-over, the ring fills: once the device finds it full, the
    // last frame it took waits there.
    std::optional<u64> waiting;
    FramePairing::Clock::time_point released;
    {
        const auto held = Access::holdQueues(*camera);
        const u64 from = device->clock().nowUs();
        const bool full = eventually(
            [&] {
                waiting.reset();
                for (const auto& record : device->frames()) {
                    if (record.deliveryUs <= from) {
                        continue;
                    }
                    if (!record.taken) {
                        return waiting.has_value();
                    }
                    waiting = record.counter;
                }
                return false;
            },
            kGuard);
        released = FramePairing::Clock::now();
        ASSERT_TRUE(full);
    }
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(receivedMutex);
            return received.count(*waiting) > 0;
        },
        kGuard));
    camera->stop(STREAM_FUSION);
    std::lock_guard lock(receivedMutex);
    EXPECT_LT(received[*waiting], released);
}

TEST_F(KelvraStream, ControlFramesSwitchTheEventOutputInOrder)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    EXPECT_TRUE(device->eventOutputSwitchedOn());
    ASSERT_EQ(camera->stop(STREAM_FUSION), 0);
    EXPECT_FALSE(device->eventOutputSwitchedOn());
    const std::vector<sim::SimulatedFusionDevice::ControlFrameRecord> expected = {
        {0x40010010, {0, 1}}, {0x40010200, {0, 1}}, {0x40010010, {0, 0}}, {0x40010200, {0, 0}}};
    EXPECT_EQ(device->controlFrames(), expected);

    device->setTransferFrameThrows(true);
    tavrion::testing::LogCapture log;
    EXPECT_EQ(camera->start(STREAM_FUSION), 0); // the start goes on
    EXPECT_EQ(log.linesWith("Camera is running or no this command.").size(), 1u);
    camera->stop(STREAM_FUSION);
}

TEST_F(KelvraStream, StartTwiceAndStartsOverRunningStreams)
{
    {
        tavrion::testing::LogCapture log;
        ASSERT_EQ(camera->start(STREAM_FUSION), 0);
        EXPECT_EQ(camera->start(STREAM_FUSION), 0);
        EXPECT_EQ(log.linesWith("Camera already started.").size(), 1u);
    }
    EXPECT_EQ(camera->start(STREAM_EVENTS), -1);
    EXPECT_EQ(camera->start(STREAM_FRAMES), -1);
    camera->stop(STREAM_FUSION);
    ASSERT_EQ(camera->start(STREAM_EVENTS), 0);
    EXPECT_EQ(camera->start(STREAM_FUSION), -1);
    EXPECT_EQ(camera->start(STREAM_FRAMES), 0); // both streams, without pairing
    camera->stop(STREAM_FUSION);
}

TEST_F(KelvraStream, StopReleasesABlockedBatchCallerAndReportsStatistics)
{
    std::atomic<int> reports{0};
    camera->setStatisticInfoCallback([&](TrStatisticInfo) { ++reports; });
    camera->setBatchEventsTime(10'000'000); // far longer than the test
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        std::vector<Event2D> batch;
        EXPECT_TRUE(camera->getNextBatch(batch));
        returned = true;
    });
    std::this_thread::sleep_for(50ms); // let the caller block
    EXPECT_FALSE(returned.load());
    withinWatchdog(kGuard, "stop(2)", [&] { return camera->stop(STREAM_FUSION); });
    caller.join();
    EXPECT_TRUE(returned.load());
    EXPECT_GE(reports.load(), 1); // the final report comes at once
}

// The statistics callback runs on a thread of the camera's: what it throws is logged and the
// stream goes on, and a stop from it ends the streams without the thread joining itself.
TEST_F(KelvraStream, AThrowingStatisticsCallbackIsLoggedAndTheStreamGoesOn)
{
    std::atomic<int> reports{0};
    tavrion::testing::LogCapture log;
    camera->setStatisticInfoCallback([&](TrStatisticInfo) {
        ++reports;
        throw std::runtime_error("statistics exploded");
    });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return reports.load() >= 2; }, kGuard));
    const size_t frames = deliveredCount();
    EXPECT_TRUE(eventually([&] { return deliveredCount() > frames; }, kGuard)) << "the frames stopped";
    withinWatchdog(kGuard, "stop(2)", [&] { return camera->stop(STREAM_FUSION); });
    EXPECT_GE(log.linesWith("Statistics callback threw: statistics exploded").size(), 2u);
}

TEST_F(KelvraStream, AStopFromTheStatisticsCallbackEndsTheStreamsAndALaterStartReportsAgain)
{
    std::atomic<int> reports{0};
    std::atomic<int> stopped{1};
    camera->setStatisticInfoCallback([&](TrStatisticInfo) {
        if (reports++ == 0) {
            stopped = camera->stop(STREAM_FUSION);
        }
    });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return stopped.load() != 1; }, kGuard));
    EXPECT_EQ(stopped.load(), 0);
    withinWatchdog(kGuard, "start after a stop from the callback", [&] {
        const int seen = reports.load();
        {
            tavrion::testing::LogCapture log;
            EXPECT_EQ(camera->start(STREAM_FUSION), 0);
            EXPECT_TRUE(log.linesWith("Camera already started.").empty()) << "the stop did not end the streams";
        }
        EXPECT_TRUE(eventually([&] { return reports.load() > seen; }, kGuard));
        camera.reset(); // joins every thread, the one left by the stop included
    });
}

// The caller's stop holds the camera's control lock while it joins the statistics thread: a stop
// from the callback then must not wait for that lock.
TEST_F(KelvraStream, AStopFromTheStatisticsCallbackDuringTheCallersStopEndsAtOnce)
{
    camera->setBatchEventsTime(10'000'000); // no batch completes during the test
    std::atomic<bool> entered{false};
    std::atomic<int> fromCallback{1};
    camera->setStatisticInfoCallback([&](TrStatisticInfo) {
        if (entered.exchange(true)) {
            return;
        }
        // Released by the caller's stop, which by then holds the lock and joins this thread.
        std::vector<Event2D> batch;
        camera->getNextBatch(batch);
        fromCallback = camera->stop(STREAM_FUSION);
    });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return entered.load(); }, kGuard));
    withinWatchdog(kGuard, "stop(2) while the callback stops", [&] { return camera->stop(STREAM_FUSION); });
    EXPECT_EQ(fromCallback.load(), 0);
}

// A start or an init from one of the camera's callbacks while a stop holds the control lock and
// joins the callback's thread (the caller's stop, or the event thread's on an unplug): it is
// refused instead of waiting for that lock.
enum class CallbackKind { Statistics, Frames, Sync };

struct CallDuringAStop {
    const char* name;
    CallbackKind from;
    int (*call)(KelvraCamera&);
    bool unplug;
};

int startBoth(KelvraCamera& camera)
{
    return camera.start(STREAM_FUSION);
}

int initAgain(KelvraCamera& camera)
{
    return Access::init(camera);
}

class KelvraCallbackCall : public KelvraStream, public ::testing::WithParamInterface<CallDuringAStop> {};

TEST_P(KelvraCallbackCall, DuringAStopIsRefused)
{
    const CallDuringAStop cause = GetParam();
    camera->setBatchEventsTime(10'000'000); // no batch completes during the test
    std::atomic<bool> entered{false};
    std::atomic<int> result{1};
    const auto onceDuringTheStop = [&] {
        if (entered.exchange(true)) {
            return;
        }
        // Released by the stop, which by then holds the lock and joins this thread.
        std::vector<Event2D> batch;
        camera->getNextBatch(batch);
        result = cause.call(*camera);
    };
    switch (cause.from) {
    case CallbackKind::Statistics:
        camera->setStatisticInfoCallback([&](TrStatisticInfo) { onceDuringTheStop(); });
        break;
    case CallbackKind::Frames:
        camera->addApsFrameCallback([&](ApsFrame) { onceDuringTheStop(); });
        break;
    case CallbackKind::Sync:
        camera->addSyncSignalCallback([&](EventTriggerIn) { onceDuringTheStop(); });
        break;
    }
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return entered.load(); }, kGuard));
    withinWatchdog(kGuard, cause.name, [&] {
        if (cause.unplug) {
            device->unplug();
            // Waits for the lost device's stop to end, which has joined the callback's thread.
            EXPECT_TRUE(eventually([&] { return camera->start(STREAM_FUSION) == -1; }, kGuard));
        } else {
            EXPECT_EQ(camera->stop(STREAM_FUSION), 0);
        }
    });
    EXPECT_EQ(result.load(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KelvraCallbackCall,
    ::testing::Values(CallDuringAStop{"StatisticsStartDuringAnUnplug", CallbackKind::Statistics, startBoth, true},
                      CallDuringAStop{"StatisticsInitDuringAnUnplug", CallbackKind::Statistics, initAgain, true},
                      CallDuringAStop{"StatisticsStartDuringTheCallersStop", CallbackKind::Statistics, startBoth, false},
                      CallDuringAStop{"StatisticsInitDuringTheCallersStop", CallbackKind::Statistics, initAgain, false},
                      CallDuringAStop{"FrameStartDuringAnUnplug", CallbackKind::Frames, startBoth, true},
                      CallDuringAStop{"FrameStartDuringTheCallersStop", CallbackKind::Frames, startBoth, false},
                      CallDuringAStop{"SyncStartDuringTheCallersStop", CallbackKind::Sync, startBoth, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop from a callback on a stream thread ends the streams without that thread joining itself;
// the next start and the destructor join it.
class KelvraStopFromAStreamCallback : public KelvraStream, public ::testing::WithParamInterface<CallbackKind> {};

TEST_P(KelvraStopFromAStreamCallback, EndsTheStreamsAndLeavesItsThreadToTheNextStart)
{
    std::atomic<bool> armed{true};
    std::atomic<int> stopped{1};
    const auto stopOnce = [&] {
        if (armed.exchange(false)) {
            stopped = camera->stop(STREAM_FUSION);
        }
    };
    if (GetParam() == CallbackKind::Frames) {
        camera->addApsFrameCallback([&](ApsFrame) { stopOnce(); });
    } else {
        camera->addSyncSignalCallback([&](EventTriggerIn) { stopOnce(); });
    }
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return stopped.load() != 1; }, kGuard)) << "the stop did not return";
    EXPECT_EQ(stopped.load(), 0);
    EXPECT_FALSE(device->eventOutputSwitchedOn());
    withinWatchdog(kGuard, "start after a stop from the callback", [&] {
        tavrion::testing::LogCapture log;
        EXPECT_EQ(camera->start(STREAM_FUSION), 0);
        EXPECT_TRUE(log.linesWith("Camera already started.").empty()) << "the stop did not end the streams";
        stopped = 1;
        armed = true;
        EXPECT_TRUE(eventually([&] { return stopped.load() == 0; }, kGuard));
        camera.reset(); // joins the thread left by the second stop
    });
}

INSTANTIATE_TEST_SUITE_P(StreamThreads, KelvraStopFromAStreamCallback,
                         ::testing::Values(CallbackKind::Frames, CallbackKind::Sync),
                         [](const auto& info) { return info.param == CallbackKind::Frames ? "Frames" : "Sync"; });

TEST_F(KelvraStream, FramesWithoutEdgesKeepThePoolAndQueuesBounded)
{
    device->setEdgesOff(true);
    device->setFrameRate(50);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return camera->getPairingCounters().framesOverflowed >= 6; }, kGuard));
    camera->stop(STREAM_FUSION);
    EXPECT_EQ(deliveredCount(), 0u);
    EXPECT_EQ(Access::queuedFrames(*camera), FramePairing::MaxQueued);
    // The current buffer and the queued frames are out; the rest are idle: the pool never grew.
    EXPECT_EQ(camera->getIdleFrameBuffers() + FramePairing::MaxQueued + 1, 10u);
}

TEST_F(KelvraStream, UnplugStopsTheCameraAndAReplugOpensIt)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 1; }, kGuard));
    {
        tavrion::testing::LogCapture log;
        device->unplug();
        ASSERT_TRUE(eventually([&] { return !camera->isConnected(); }, kGuard));
        // The event thread stops and destroys the camera itself; from then on a start is refused.
        EXPECT_TRUE(eventually([&] { return camera->start(STREAM_FUSION) == -1; }, kGuard));
        EXPECT_EQ(log.linesWith("Kelvra loss connection.").size(), 1u);
    }
    EXPECT_EQ(camera->stop(STREAM_FUSION), 0);
    device->replug();
    ASSERT_EQ(open(), 0);
    listen();
    const size_t before = deliveredCount();
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= before + 2; }, kGuard));
    camera->stop(STREAM_FUSION);
    expectOwnWindows(before);
}

TEST_F(KelvraStream, SlowCallbacksAndEncoderNeverStallTheEventThread)
{
    // A frame callback held on a gate, and a slow encoder: the event thread still decodes and
    // queues windows meanwhile (its sync signals keep coming), so it never waits for either.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::atomic<int> held{0};
    camera->addApsFrameCallback([&](ApsFrame) {
        ++held;
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return open; });
    });
    std::atomic<int> syncs{0};
    camera->addSyncSignalCallback([&](EventTriggerIn) { ++syncs; });
    Access::video(*camera).setEncodeDelay(50ms);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "slow", STREAM_FUSION), 0);
    const bool callbackHeld = eventually([&] { return held.load() >= 1; }, kGuard);
    const int syncsWhileHeld = syncs.load();
    const bool eventsWentOn = callbackHeld && eventually([&] { return syncs.load() >= syncsWhileHeld + 3; }, kGuard);
    const int callsWhileHeld = held.load();
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    ASSERT_TRUE(callbackHeld);
    EXPECT_TRUE(eventsWentOn);
    EXPECT_EQ(callsWhileHeld, 1); // the fusion thread stayed in the held call all along
    camera->stopRecording(STREAM_FUSION);
    camera->stop(STREAM_FUSION);
}

// CPU time of this process's threads of one name, in seconds (nothing when none has it).
std::optional<double> threadCpuSeconds(const std::string& name)
{
    std::optional<double> total;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // The fields after the name in parentheses: utime and stime are the 12th and 13th of them.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i >= 12) {
                ticks += std::stod(field);
            }
        }
        total = total.value_or(0) + ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Share of one core a thread used over a second.
double coreShareOverASecond(const std::string& name)
{
    const auto before = threadCpuSeconds(name);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s); // the measured stretch itself
    const auto after = threadCpuSeconds(name);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(before && after) << "no thread " << name;
    return before && after ? (*after - *before) / elapsed : 1.0;
}

TEST_F(KelvraStream, AStoppedStreamsLoopWaitsInsteadOfSpinning)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 1; }, kGuard));
    ASSERT_EQ(camera->stop(STREAM_EVENTS), 0);
    EXPECT_LT(coreShareOverASecond("klv-events"), 0.05);
    ASSERT_EQ(camera->stop(STREAM_FRAMES), 0);
    EXPECT_LT(coreShareOverASecond("klv-frames"), 0.05);
    // Still prompt: the unplug of a stopped camera is noticed, and stop(2) ends the loops.
    device->unplug();
    EXPECT_TRUE(eventually([&] { return camera->start(STREAM_FUSION) == -1; }, kGuard)); // it stopped itself
    withinWatchdog(kGuard, "stop(2)", [&] { return camera->stop(STREAM_FUSION); });
}

TEST_F(KelvraStream, ANormalStopLogsNoRingWarning)
{
    device->setFrameRate(100);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 3; }, kGuard));
    sim::setDelayScale(0.5); // the stop's wait before the sensors stop: several frame periods
    tavrion::testing::LogCapture log;
    ASSERT_EQ(camera->stop(STREAM_FUSION), 0);
    EXPECT_EQ(log.linesWith("Stream ring full").size(), 0u);
}

// Lifecycle stress: each cycle is cheap (no script delays, a low frame rate, a small scene), so the
// full counts run; a hang aborts the program instead of stalling the suite.
TEST_F(KelvraStream, FiftyStartStopCycles)
{
    withinWatchdog(4 * kGuard, "start/stop cycles", [&] {
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(camera->start(STREAM_FUSION), 0) << i;
            ASSERT_EQ(camera->stop(STREAM_FUSION), 0) << i;
        }
    });
    // Still a working camera.
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 1; }, kGuard));
    camera->stop(STREAM_FUSION);
    expectOwnWindows();
}

TEST_F(KelvraStream, FiftyOpenDestroyCycles)
{
    withinWatchdog(4 * kGuard, "open/destroy cycles", [&] {
        for (int i = 0; i < 50; ++i) {
            // Some cycles destroy a streaming camera: the next open ends its streams first.
            if (i % 3 == 0) {
                ASSERT_EQ(camera->start(STREAM_FUSION), 0) << i;
            }
            ASSERT_EQ(camera->destroy(), 0) << i;
            ASSERT_EQ(camera->start(STREAM_FUSION), -1) << i; // destroyed: nothing streams until an open
            ASSERT_EQ(open(), 0) << i;
        }
    });
    listen();
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return deliveredCount() >= 1; }, kGuard));
    camera->stop(STREAM_FUSION);
    // The camera object itself, made and dropped, streaming or not, recording or not.
    withinWatchdog(4 * kGuard, "create/destroy cycles", [&] {
        for (int i = 0; i < 5; ++i) {
            auto other = std::make_shared<KelvraCamera>(description);
            ASSERT_EQ(Access::init(*other), 0);
            if (i % 2 == 0) {
                ASSERT_EQ(other->start(STREAM_FUSION), 0);
            }
            if (i == 2) {
                ASSERT_EQ(other->startRecording(dir.path().string(), "dropped", STREAM_FUSION), 0);
            }
            other->destroy();
        }
    });
}

TEST_F(KelvraStream, UnplugDuringAStopOfTheCaller)
{
    withinWatchdog(4 * kGuard, "stop(2) racing an unplug", [&] {
        for (int round = 0; round < 100; ++round) {
            ASSERT_EQ(camera->start(STREAM_FUSION), 0) << round;
            std::thread unplug([&] { device->unplug(); });
            EXPECT_EQ(camera->stop(STREAM_FUSION), 0) << round;
            unplug.join();
            device->replug();
            if (camera->start(STREAM_FUSION) != 0) {
                ASSERT_EQ(open(), 0) << round; // the lost device destroyed the camera: open it again
            } else {
                ASSERT_EQ(camera->stop(STREAM_FUSION), 0) << round;
            }
        }
    });
}

// Starts that keep coming while the event thread handles an unplug: each one either finds the
// stream running or waits for the loss to be handled and is refused; none starts a second event
// thread over the ending one.
TEST_F(KelvraStream, StartsRacingAnUnplugAreRefusedOnceTheCameraIsLost)
{
    // Thousands of "already started" lines a round would only slow the starts down.
    const LogLevelType level = Logger::Instance().getLogLevel();
    Logger::Instance().setLogLevel(Error);
    withinWatchdog(8 * kGuard, "starts racing an unplug", [&] {
        for (int round = 0; round < 100; ++round) {
            ASSERT_EQ(camera->start(STREAM_FUSION), 0) << round;
            std::atomic<bool> refused{false};
            std::thread starter([&] {
                while (!refused.load()) {
                    refused = camera->start(STREAM_FUSION) == -1;
                }
            });
            device->unplug();
            starter.join();
            // What starts after the loss is refused as well: the camera stays lost until an open.
            EXPECT_EQ(camera->start(STREAM_FUSION), -1) << round;
            device->replug();
            ASSERT_EQ(open(), 0) << round;
        }
    });
    Logger::Instance().setLogLevel(level);
}

} // namespace
