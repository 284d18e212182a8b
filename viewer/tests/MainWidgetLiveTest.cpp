// Live cameras in the main window: the camera list, the open road, streaming and its ends, on the
// simulated cameras through the real window.
#include "AppConfig.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "QtMessageLog.h"
#include "TestHooks.h"
#include "TrEventProcessor.h"
#include "TrFilePathReminderForm.h"
#include "TrThreeHandleSlider.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/DvsFileReader.h>
#include <tavrion/FusionCamera.h>
#include <tavrion/SimulatedRegisterFile.h>
#include <tavrion/Simulation.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace sim = tavrion::sim;

namespace {

// Looks the play button up by its object name; every caller dereferences the result directly, so
// the window must have a child named this way.
QPushButton* playButton(MainWidget& w)
{
    return w.findChild<QPushButton*>("pb_play");
}

// Reads the status-bar label's current text; the statistics tests parse or compare this whole
// string.
QString statusLine(MainWidget& w)
{
    return w.findChild<QLabel*>("lb_status_bar")->text();
}

using live::closeToasts;
using live::toastTexts;

// Checks the currently listed toast texts for this text; the tests always pass the full message
// text.
bool toastShown(const QString& text)
{
    return toastTexts().contains(text);
}

// Each test starts with no toasts and an empty Qt message log, so toast and log checks only see
// what that test caused.
class MainWidgetLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeToasts();
        QtMessageLog::clear();
    }
    // Closes leftover toasts so they cannot satisfy a later test's wait.
    void TearDown() override { closeToasts(); }
};

using live::device;

} // namespace

TEST_F(MainWidgetLive, AnEventCameraOpensThroughTheListAndStreamsPicturesAndStatistics)
{
    LiveSimulation simulation;
    MainWidget w;
    // The counter is created before the open, so it counts every picture the new stream produces.
    live::PictureCounter pictures(w);
    ASSERT_TRUE(live::openCamera(w, "SIMK4-0001"));
    EXPECT_EQ(w.mode(), MainWidget::ModeEventCamera);
    EXPECT_EQ(w.viewerType(), 0);
    ASSERT_TRUE(live::waitForStreaming(w));
    EXPECT_TRUE(playButton(w)->isChecked());
    EXPECT_EQ(w.findChild<QLabel*>("label_show_camera_info")->text(), "SIMK4-0001");
    EXPECT_EQ(w.findChild<QLabel*>("label_show_camera_info")->toolTip(), "SIMK4-0001");
    // While a live camera is open, the save-as action is hidden and the time slider is disabled;
    // the rejected-list test checks the opposite.
    EXPECT_FALSE(w.saveAsAction()->isVisible());
    EXPECT_FALSE(w.timeSlider()->isEnabled());
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 3; }));
    // The statistics of the scene (at most 2 million events/s; the panel's biases thin it) become
    // the status line.
    const QRegularExpression format(QStringLiteral("^ Bandwidth: (\\d+\\.\\d) MB/s  Events: (\\d+\\.\\d) MEv/s $"));
    // Re-reads the status line on each call and returns the events group; if the line does not
    // match, the empty capture converts to 0.
    const auto events = [&] { return format.match(statusLine(w)).captured(2).toDouble(); };
    // Waiting for a match alone is not enough: a matching line can still read 0.0 events before
    // the first real statistics arrive.
    ASSERT_TRUE(live::waitFor([&] { return format.match(statusLine(w)).hasMatch() && events() > 0; }))
        << statusLine(w).toStdString();
    EXPECT_GT(format.match(statusLine(w)).captured(1).toDouble(), 0.0);
    // The scene emits at most 2 million events/s, so the shown rate can be at most 2.0 even before
    // the biases thin it.
    EXPECT_LE(events(), 2.0);

    // The stop is synchronous: by the time click returns, the poll thread has been joined and the
    // stop has been logged.
    playButton(w)->click();
    EXPECT_FALSE(w.isStreaming());
    EXPECT_FALSE(w.pollThreadJoinable());
    EXPECT_FALSE(playButton(w)->isChecked());
    EXPECT_TRUE(QtMessageLog::contains("stop camera."));
    // And again.
    playButton(w)->click();
    EXPECT_TRUE(w.isStreaming());
    // The count is taken after the restart, so the wait passes only on pictures from the new
    // stream.
    const int before = pictures.count();
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() > before; }));
}

TEST_F(MainWidgetLive, TheListDecidesTheModeByTheExactProductText)
{
    struct Case {
        const char* product;
        int mode;
    };
    // Only the exact text "Kelvra" selects the combined camera; a lowercase first letter or a
    // trailing space falls back to the event camera.
    const Case cases[] = {{"Kelvra", MainWidget::ModeFusionCamera},
                          {"kelvra", MainWidget::ModeEventCamera},
                          {"Kelvra ", MainWidget::ModeEventCamera},
                          {"Varnel", MainWidget::ModeEventCamera}};
    for (const Case& c : cases) {
        // Constructed with false, the simulation lists no camera of its own (the empty-list case
        // below finds zero), so the one added here is the only one found.
        LiveSimulation simulation(false);
        sim::DeviceIdentity id;
        id.serial = "MODE-0001";
        id.product = c.product;
        // Only the exact product is registered as a combined camera; every other case becomes a
        // USB event camera, so the list text alone decides the mode.
        if (std::string(c.product) == "Kelvra") {
            sim::addFusionCamera(id);
        } else {
            id.manufacturer = "Tavrion";
            id.vendorId = 0x04B5;
            id.productId = 0x0001;
            sim::addUsbCamera(id);
        }
        MainWidget w;
        ASSERT_TRUE(live::openCamera(w, "MODE-0001")) << c.product;
        EXPECT_EQ(w.mode(), c.mode) << c.product;
        // The viewer type follows the mode: 2 for the combined camera, 0 for the event camera.
        EXPECT_EQ(w.viewerType(), c.mode == MainWidget::ModeFusionCamera ? 2 : 0) << c.product;
        // Exactly one of the two camera handles is set, and it matches the chosen mode.
        EXPECT_EQ(c.mode == MainWidget::ModeFusionCamera, w.fusionCamera() != nullptr) << c.product;
        EXPECT_EQ(c.mode == MainWidget::ModeEventCamera, w.eventCamera() != nullptr) << c.product;
    }
}

TEST_F(MainWidgetLive, ARejectedOrEmptyListOpensNothing)
{
    {
        LiveSimulation simulation;
        MainWidget w;
        // Closing the list still counts as a handled dialog, so openCamera returns true, but no
        // camera is opened and the save-as action stays visible.
        ASSERT_TRUE(live::openCamera(w, "SIMK4-0001", live::ListAnswer::Close));
        EXPECT_EQ(w.mode(), MainWidget::ModeNone);
        EXPECT_EQ(w.eventCamera(), nullptr);
        EXPECT_TRUE(w.saveAsAction()->isVisible());
    }
    {
        LiveSimulation simulation(false);
        MainWidget w;
        // With an empty serial nothing is picked, and the log reports a search that found zero
        // cameras.
        ASSERT_TRUE(live::openCamera(w, QString()));
        EXPECT_EQ(w.mode(), MainWidget::ModeNone);
        EXPECT_EQ(w.eventCamera(), nullptr);
        EXPECT_FALSE(w.isStreaming());
        EXPECT_TRUE(QtMessageLog::contains("Search end ... find:  0"));
    }
}

TEST_F(MainWidgetLive, ADiscoveryThatThrowsListsNoCameraAndTheNextOpenWorks)
{
    LiveSimulation simulation;
    MainWidget w;
    // The failure is injected into the next discovery only: that discovery must be caught and
    // reported as an empty list, and the open that follows must find the camera again.
    tavrion::sim::throwInNextDiscovery();
    ASSERT_TRUE(live::openCamera(w, QString()));
    EXPECT_EQ(w.mode(), MainWidget::ModeNone);
    EXPECT_EQ(w.eventCamera(), nullptr);
    EXPECT_TRUE(QtMessageLog::contains("Simulated discovery failure"));
    EXPECT_TRUE(QtMessageLog::contains("Search end ... find:  0"));
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    EXPECT_EQ(w.mode(), MainWidget::ModeEventCamera);
}

TEST_F(MainWidgetLive, EthernetCamerasOutsideTheLocalSegmentOrOnItsAddressAreRefused)
{
    struct Case {
        const char* cameraIp;
        const char* localIp;
        const char* mask;
        const char* toast; // nullptr: opened
    };
    const Case cases[] = {
        {"192.168.1.20", "192.168.2.5", "255.255.255.0",
         "The camera ip is not in the same network segment as the local ip!"},
        {"192.168.1.20", "192.168.2.5", "255.255.0.0", nullptr},
        {"192.168.1.20", "192.168.1.20", "255.255.255.0", "There is a conflict between the camera ip and the local ip!"},
    };
    for (const Case& c : cases) {
        // Closed on every pass so a toast from the previous case cannot satisfy this case's wait.
        closeToasts();
        LiveSimulation simulation(false);
        sim::DeviceIdentity id;
        id.serial = "ETH-0001";
        id.product = "Varnel";
        id.manufacturer = "Tavrion";
        id.vendorId = 0x04B5;
        id.productId = 0x0001;
        id.cameraIp = c.cameraIp;
        id.localIp = c.localIp;
        id.subnetMask = c.mask;
        id.gateway = "192.168.1.1";
        sim::addEthCamera(id);
        MainWidget w;
        ASSERT_TRUE(live::openCamera(w, "ETH-0001")) << c.cameraIp << " " << c.localIp;
        // The mode follows the product either way.
        EXPECT_EQ(w.mode(), MainWidget::ModeEventCamera);
        // A refused camera leaves the event-camera handle null even though the mode is already
        // set.
        if (c.toast != nullptr) {
            EXPECT_TRUE(live::waitFor([&] { return toastShown(c.toast); })) << c.toast;
            EXPECT_EQ(w.eventCamera(), nullptr);
        } else {
            EXPECT_NE(w.eventCamera(), nullptr);
            EXPECT_TRUE(live::waitForStreaming(w));
        }
    }
}

TEST_F(MainWidgetLive, DriverFaultsInOpenAndStartGiveTheirToastsAndTheCameraOpensAfterwards)
{
    LiveSimulation simulation;
    MainWidget w;
    const auto k4 = device("SIMK4-0001");
    ASSERT_NE(k4, nullptr);

    // A register write throws in the sensor's init.
    k4->registerFile()->injectFailure(tavrion::SimulatedRegisterFile::FailWrites);
    ASSERT_TRUE(live::openCamera(w, "SIMK4-0001"));
    EXPECT_TRUE(live::waitFor([] { return toastShown("Open camera: SIMK4-0001failed."); }));
    EXPECT_FALSE(w.isStreaming());
    // The failure is cleared and the toast closed before the next step, so the unplug case has to
    // raise its own toast.
    k4->registerFile()->clearFailure();
    closeToasts();

    // Unplugged between the list and the open.
    ASSERT_TRUE(live::openCamera(w, "SIMK4-0001", live::ListAnswer::Open, [&] { k4->unplug(); }));
    EXPECT_TRUE(live::waitFor([] { return toastShown("Open camera: SIMK4-0001failed."); }));
    EXPECT_FALSE(w.isStreaming());
    k4->replug();

    // The camera is opened cleanly and then stopped, so the next click is a start that meets the
    // injected failure.
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    playButton(w)->click();
    ASSERT_FALSE(w.isStreaming());

    // A register write throws in start: the start is refused.
    k4->registerFile()->injectFailure(tavrion::SimulatedRegisterFile::FailWrites);
    // Cleared so the connection message can only come from this start attempt.
    QtMessageLog::clear();
    playButton(w)->click();
    EXPECT_FALSE(w.isStreaming());
    // A refused start unchecks the play button again, so the next click is another start attempt,
    // which succeeds once the failure is cleared.
    EXPECT_FALSE(playButton(w)->isChecked());
    EXPECT_TRUE(QtMessageLog::contains("Please check the camera connection."));
    k4->registerFile()->clearFailure();
    playButton(w)->click();
    EXPECT_TRUE(w.isStreaming());
}

TEST_F(MainWidgetLive, SpaceWhileStreamingThenAnotherCameraStopsTheOldStreamFirst)
{
    LiveSimulation simulation;
    MainWidget w;
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    const auto k4 = device("SIMK4-0001");
    ASSERT_TRUE(live::waitFor([&] { return k4->isStreaming(); }));
    // Space only unchecks the play button; the live stream keeps running.
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(playButton(w)->isChecked());
    EXPECT_TRUE(w.isStreaming()); // Space alone does not stop the live stream
    // A click checks the button again and leaves the stream running.
    playButton(w)->click();
    EXPECT_TRUE(playButton(w)->isChecked());
    EXPECT_TRUE(w.isStreaming());
    // The second Space leaves the button unchecked while the stream runs, which is the state the
    // camera switch has to handle.
    QTest::keyClick(&w, Qt::Key_Space);

    // Created after the switch begins, so it only counts pictures from the second camera.
    live::PictureCounter pictures(w);
    ASSERT_TRUE(live::openCamera(w, "SIMK5-0001"));
    // The old camera has already stopped streaming when openCamera returns.
    EXPECT_FALSE(k4->isStreaming());
    ASSERT_TRUE(live::waitForStreaming(w));
    EXPECT_EQ(w.eventCamera()->getDescription().serial, "SIMK5-0001");
    EXPECT_TRUE(device("SIMK5-0001")->isStreaming());
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 2; }));
}

TEST_F(MainWidgetLive, ClosingAfterSpaceStopsEitherCameraBeforeTheWindowGoes)
{
    struct Case {
        const char* serial;
    };
    // Each case is copied out by value; the same sequence runs once for the event camera and once
    // for the combined camera.
    for (const Case c : {Case{"SIMK4-0001"}, Case{"SIMKELVRA-0001"}}) {
        LiveSimulation simulation;
        const auto camera = device(c.serial);
        // The cast is null for the event camera, so only the combined camera is slowed to 2
        // frames/s.
        if (auto fusion = std::dynamic_pointer_cast<sim::SimulatedFusionDevice>(camera)) {
            fusion->setFrameRate(2);
        }
        {
            MainWidget w;
            ASSERT_TRUE(live::openCamera(w, c.serial)) << c.serial;
            ASSERT_TRUE(live::waitForStreaming(w)) << c.serial;
            ASSERT_TRUE(live::waitFor([&] { return camera->isStreaming(); })) << c.serial;
            QTest::keyClick(&w, Qt::Key_Space);
            ASSERT_TRUE(w.isStreaming());
            // The window is shown and then closed while it streams with an unchecked play button;
            // it is destroyed at the end of the block.
            w.show();
            w.close();
        }
        // The camera's threads were stopped while everything they call still stood (ASan watches).
        EXPECT_FALSE(camera->isStreaming()) << c.serial;
    }
}

TEST_F(MainWidgetLive, ALostEventCameraIsToldAndTheNextClickStopsCleanly)
{
    LiveSimulation simulation;
    MainWidget w;
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    const auto k4 = device("SIMK4-0001");
    // Unplugging while streaming must raise the loss toast and end streaming, but the play button
    // stays checked.
    k4->unplug();
    ASSERT_TRUE(live::waitFor([] { return toastShown("Camera connection lost."); }));
    EXPECT_FALSE(w.isStreaming());
    EXPECT_TRUE(playButton(w)->isChecked());
    EXPECT_TRUE(QtMessageLog::contains("Camera connection lost."));
    // Because the button is still checked, this click is a stop; it must still join the poll
    // thread after the camera is gone.
    playButton(w)->click();
    EXPECT_FALSE(playButton(w)->isChecked());
    EXPECT_FALSE(w.pollThreadJoinable());

    // After a replug the same serial opens and streams again in the same window.
    k4->replug();
    ASSERT_TRUE(live::openCamera(w, "SIMK4-0001"));
    EXPECT_TRUE(live::waitForStreaming(w));
}

TEST_F(MainWidgetLive, UnplugAndReplugFlappingWhileThePollThreadRunsThenStopReturns)
{
    LiveSimulation simulation;
    MainWidget w;
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    const auto k4 = device("SIMK4-0001");
    // Twenty quick unplug and replug cycles, with events processed between them, race with the
    // poll thread's view of the connection.
    for (int i = 0; i < 20; ++i) {
        k4->unplug();
        QCoreApplication::processEvents();
        k4->replug();
        QCoreApplication::processEvents();
    }
    // Whether or not the poll thread saw the camera go, the stop joins it.
    playButton(w)->setChecked(true);
    playButton(w)->click();
    EXPECT_FALSE(w.isStreaming());
    EXPECT_FALSE(w.pollThreadJoinable());
}

TEST_F(MainWidgetLive, StatisticsFromAnotherThreadAtAHighRateOnlyReachTheLabelOnTheGuiThread)
{
    MainWidget w;
    w.show();
    std::atomic<bool> done{false};
    // A second thread calls onStatisticInfo 20000 times with no pause while the GUI thread
    // repaints and processes events, so any update of the label from that thread would race with
    // painting.
    std::thread reporter([&] {
        for (uint64_t i = 0; i < 20000; ++i) {
            w.onStatisticInfo(tavrion::TrStatisticInfo(i * 1048576, i * 1000000));
        }
        // The last report is 3 × 1048576 bytes and 7000000 events, which the status line must show
        // as 3.0 MB/s and 7.0 MEv/s.
        w.onStatisticInfo(tavrion::TrStatisticInfo(3 * 1048576, 7000000));
        done = true;
    });
    // The GUI thread keeps its event loop running until the reporter is done, so queued updates
    // are delivered during the run.
    while (!done.load()) {
        w.repaint();
        QCoreApplication::processEvents();
    }
    reporter.join();
    ASSERT_TRUE(live::waitFor([&] { return statusLine(w) == " Bandwidth: 3.0 MB/s  Events: 7.0 MEv/s "; }))
        << statusLine(w).toStdString();
}

// Statistics that come faster than the GUI thread shows them wait as one call, holding the newest
// line: a reporter thread cannot flood the window's event queue.
TEST_F(MainWidgetLive, StatisticsPostedFasterThanShownTakeOneQueuedCall)
{
    MainWidget w;
    // Flushes events left over from construction so the filter only counts calls posted by the
    // reporter.
    QCoreApplication::processEvents();
    // Counts queued meta-calls reaching the window and returns false, so each one is still
    // delivered.
    struct QueuedCalls : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::MetaCall ? 1 : 0;
            return false;
        }
    } calls;
    w.installEventFilter(&calls);
    std::thread reporter([&] {
        for (uint64_t i = 0; i < 1000; ++i) {
            w.onStatisticInfo(tavrion::TrStatisticInfo(i * 1048576, i * 1000000));
        }
        w.onStatisticInfo(tavrion::TrStatisticInfo(3 * 1048576, 7000000));
    });
    // Joined before delivery, so all 1001 reports have been made before any queued call runs.
    reporter.join();
    // Delivers only the window's pending meta-calls; the count of 1 shows that the 1001 reports
    // left a single queued call, and that call shows the last report.
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(statusLine(w), " Bandwidth: 3.0 MB/s  Events: 7.0 MEv/s ");
    // The filter object is a local, so it is detached from the window before the test returns.
    w.removeEventFilter(&calls);
}

namespace {

// The default combined camera, slowed to 2 frames/s so that a sanitizer build keeps up.
std::shared_ptr<sim::SimulatedFusionDevice> slowFusionDevice()
{
    // Null if the device is not a combined camera; only the first caller checks for that.
    auto fusion = std::dynamic_pointer_cast<sim::SimulatedFusionDevice>(device("SIMKELVRA-0001"));
    if (fusion) {
        fusion->setFrameRate(2);
    }
    return fusion;
}

} // namespace

TEST_F(MainWidgetLive, ReopenedCombinedCameraDeliversEachFrameEventRangeAndSyncOnce)
{
    LiveSimulation simulation;
    const auto fusion = slowFusionDevice();
    ASSERT_NE(fusion, nullptr);
    MainWidget w;
    ASSERT_TRUE(live::openAndStream(w, "SIMKELVRA-0001"));
    EXPECT_EQ(w.mode(), MainWidget::ModeFusionCamera);
    EXPECT_EQ(w.viewerType(), 2);
    // The simulated combined camera's default firmware text is shown as it stands.
    EXPECT_EQ(w.firmwareText(), "Kelvra_V1.7.2");
    // Waits for at least two frames from the window's own callbacks; on failure it prints all
    // three counters.
    ASSERT_TRUE(live::waitFor([&] { return w.fusionCallbackCounts().frames >= 2; }, 60000))
        << w.fusionCallbackCounts().frames << " frames, " << w.fusionCallbackCounts().eventRanges << " event ranges, "
        << w.fusionCallbackCounts().syncSignals << " syncs";

    // An event camera between: the combined stream stops, its handle stays.
    ASSERT_TRUE(live::openAndStream(w, "SIMK4-0001"));
    // Opening the event camera stops the combined stream, but the window keeps the combined-camera
    // handle for the later reopen.
    EXPECT_FALSE(fusion->isStreaming());
    const auto camera = w.fusionCamera();
    ASSERT_NE(camera, nullptr);

    ASSERT_TRUE(live::openAndStream(w, "SIMKELVRA-0001"));
    EXPECT_FALSE(device("SIMK4-0001")->isStreaming());
    // The stream is stopped before the test registers its own callbacks, so both sets of callbacks
    // see the same deliveries from the restart onwards.
    playButton(w)->click();
    ASSERT_FALSE(w.isStreaming());

    // The test's own callbacks see every delivery exactly once; so must the window's.
    std::atomic<uint64_t> frames{0}, ranges{0}, syncs{0};
    const uint32_t frameId = camera->addApsFrameCallback([&](tavrion::ApsFrame) { ++frames; });
    const uint32_t rangeId = camera->addEventsStreamHandleCallback([&](tavrion::Event2D*, tavrion::Event2D*) { ++ranges; });
    const uint32_t syncId = camera->addSyncSignalCallback([&](tavrion::EventTriggerIn) { ++syncs; });
    // Snapshot of the window's counters taken before the restart, so only the new deliveries are
    // compared.
    const MainWidget::FusionCallbackCounts before = w.fusionCallbackCounts();
    playButton(w)->click();
    ASSERT_TRUE(w.isStreaming());
    ASSERT_TRUE(live::waitFor([&] { return frames.load() >= 2 && syncs.load() >= 2; }, 60000))
        << frames.load() << " frames, " << ranges.load() << " event ranges, " << syncs.load() << " syncs";
    playButton(w)->click(); // stop(2): no callback runs after it
    ASSERT_FALSE(w.isStreaming());
    const MainWidget::FusionCallbackCounts after = w.fusionCallbackCounts();
    // Each difference must equal the test's count: if reopening had attached the window's
    // callbacks a second time, its counts would run ahead of the test's.
    EXPECT_EQ(after.frames - before.frames, frames.load());
    EXPECT_EQ(after.eventRanges - before.eventRanges, ranges.load());
    EXPECT_EQ(after.syncSignals - before.syncSignals, syncs.load());
    // Removed because the callbacks write to this test's local atomics.
    camera->removeApsFrameCallback(frameId);
    camera->removeEventsStreamHandleCallback(rangeId);
    camera->removeSyncSignalCallback(syncId);
}

TEST_F(MainWidgetLive, ACombinedCameraWhoseInitFailedIsNotShownAsLive)
{
    LiveSimulation simulation;
    const auto fusion = slowFusionDevice();
    // The combined camera's init is made to fail, yet the window still ends up with a camera
    // handle.
    fusion->setInitFails(true);
    MainWidget w;
    ASSERT_TRUE(live::openCamera(w, "SIMKELVRA-0001"));
    ASSERT_NE(w.fusionCamera(), nullptr); // opened whatever its init reported
    // A failed init is reported as a connection problem, and the window shows neither streaming
    // nor a checked play button.
    ASSERT_TRUE(live::waitFor([] { return QtMessageLog::contains("Please check the camera connection."); }));
    EXPECT_FALSE(w.isStreaming());
    EXPECT_FALSE(playButton(w)->isChecked());
}

TEST_F(MainWidgetLive, ALostCombinedCameraIsFoundByTheWatchToldOnceAndStreamingEnds)
{
    LiveSimulation simulation;
    const auto fusion = slowFusionDevice();
    MainWidget w;
    ASSERT_TRUE(live::openAndStream(w, "SIMKELVRA-0001"));
    // The connection watch runs while the combined camera streams; it is what finds the loss.
    EXPECT_TRUE(w.connectionWatchActive());
    fusion->unplug();
    ASSERT_TRUE(live::waitFor([] { return toastShown("Camera connection lost."); }));
    EXPECT_FALSE(w.isStreaming());
    // Told once: the watch has stopped with the stream.
    EXPECT_FALSE(w.connectionWatchActive());
    EXPECT_EQ(toastTexts().count("Camera connection lost."), 1);
    // A click after the loss only unchecks the button.
    playButton(w)->click();
    EXPECT_FALSE(playButton(w)->isChecked());
}

TEST_F(MainWidgetLive, TheCombinedCameraFirmwareIsCheckedAndTheCameraUsedEitherWay)
{
    struct Case {
        const char* firmware;
        bool warns;
        bool unparsable;
    };
    // A lowercase name cannot be parsed and is warned about; "1.10.0" must not warn, which holds
    // only if version parts compare as numbers, because as text "1.10" sorts before "1.7".
    const Case cases[] = {
        {"Kelvra_V1.7", true, false},
        {"kelvra_v1.8", true, true},
        {"Kelvra_V1.10.0", false, false},
    };
    for (const Case& c : cases) {
        // Toasts and the log are cleared on each pass so one case's warning cannot show up in the
        // next.
        closeToasts();
        QtMessageLog::clear();
        LiveSimulation simulation;
        // The firmware text is set on the device before the window opens it.
        slowFusionDevice()->setFirmwareVersion(c.firmware);
        MainWidget w;
        ASSERT_TRUE(live::openAndStream(w, "SIMKELVRA-0001")) << c.firmware;
        EXPECT_EQ(w.firmwareText(), c.firmware);
        EXPECT_EQ(toastShown("The Kelvra camera firmware needs to be upgraded!"), c.warns) << c.firmware;
        EXPECT_EQ(QtMessageLog::contains("Cannot parse version from:"), c.unparsable) << c.firmware;
    }
}

TEST_F(MainWidgetLive, BatchesPolledWhileTheGuiThreadIsBusyBecomeOnePictureNotEmptyOnes)
{
    LiveSimulation simulation;
    MainWidget w;
    // The 320 x 320 sensor fills the top-left corner of the picture; the rest is background.
    ASSERT_TRUE(live::openAndStream(w, "SIM320-0001"));
    struct Shown {
        int pictures = 0;
        int empty = 0;
    } shown;
    // The connection belongs to this local object, so the lambda is disconnected when the test
    // ends.
    QObject context;
    QObject::connect(w.eventProcessor(), &TrEventProcessor::signalEventImage, &context, [&](const QImage& image) {
        ++shown.pictures;
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        bool any = false;
        // A picture counts as empty if no pixel in the 320 x 320 corner differs from the
        // background.
        for (int y = 0; y < 320 && !any; ++y) {
            for (int x = 0; x < 320 && !any; ++x) {
                any = image.pixel(x, y) != background;
            }
        }
        shown.empty += any ? 0 : 1;
    });
    ASSERT_TRUE(live::waitFor([&] { return shown.pictures > 0; }));
    // Flushes pictures already queued before the GUI thread is blocked.
    QCoreApplication::processEvents();

    // The GUI thread is held (no event loop) while the camera hands over about ten batches.
    const auto device320 = device("SIM320-0001");
    const uint64_t from = device320->truth().emitted.events;
    // The target is 10 × 2,000,000 / 30 = 666,666 events (integer division) beyond what the device
    // had emitted so far.
    const uint64_t wanted = from + 10 * 2'000'000 / 30;
    // Sleeps in 1 ms steps, up to 30000 steps, without running the event loop, so the polled
    // batches pile up unshown.
    for (int i = 0; i < 30000 && device320->truth().emitted.events < wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Fails if the loop ran out of steps before the camera emitted the target number of events.
    ASSERT_GE(device320->truth().emitted.events, wanted);
    const int before = shown.pictures;
    // The first picture after the hold must carry the backlog.
    ASSERT_TRUE(live::waitFor([&] { return shown.pictures > before; }));
    // Whatever arrives next: no empty picture shows the backlog a second time.
    const int settled = shown.pictures + 5;
    ASSERT_TRUE(live::waitFor([&] { return shown.pictures >= settled; }));
    EXPECT_EQ(shown.empty, 0) << shown.pictures << " pictures";
}

TEST_F(MainWidgetLive, OpeningARecordingStopsTheLiveStreamOfEitherCameraEvenAfterSpace)
{
    for (const char* serial : {"SIMK4-0001", "SIMKELVRA-0001"}) {
        LiveSimulation simulation;
        // Called only to slow the combined camera; the returned pointer is not needed here.
        slowFusionDevice();
        const auto camera = device(serial);
        TestHooks hooks;
        MainWidget w;
        ASSERT_TRUE(live::openAndStream(w, serial)) << serial;
        ASSERT_TRUE(live::waitFor([&] { return camera->isStreaming(); })) << serial;
        // After Space the play button is unchecked while the stream still runs.
        QTest::keyClick(&w, Qt::Key_Space);
        // The test hook answers the open dialog with a path that does not exist; the mode still
        // switches to raw file.
        hooks.openAnswers = {"/nonexistent/recording.raw"};
        w.slotOpenRecording();
        // Opening a recording stops the live stream completely: the poll thread is joined and the
        // device stops streaming.
        EXPECT_FALSE(w.isStreaming()) << serial;
        EXPECT_FALSE(w.pollThreadJoinable()) << serial;
        EXPECT_FALSE(camera->isStreaming()) << serial;
        EXPECT_EQ(w.mode(), MainWidget::ModeRawFile) << serial;
    }
}

TEST_F(MainWidgetLive, ClosingAfterSpaceWhileRecordingByHandLeavesAWholeRecording)
{
    for (const char* serial : {"SIMK4-0001", "SIMKELVRA-0001"}) {
        SCOPED_TRACE(serial);
        LiveSimulation simulation;
        slowFusionDevice();
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        AppConfig* config = AppConfig::instance();
        // The plain values are copied through the base type so they can be written back after the
        // test.
        const AppConfigValues saved = static_cast<const AppConfigValues&>(*config);
        // Recordings go to the temporary folder, and trigger-in recording is turned off, before
        // publish makes the change take effect.
        config->outputRawFilePath = folder.path();
        config->triggerInRecEnable = false;
        config->publish();
        // Returns 0 unless the folder holds exactly one raw file.
        const auto recordingSize = [&] {
            const QFileInfoList files = QDir(folder.path()).entryInfoList({"*.raw"}, QDir::Files);
            return files.size() == 1 ? files.first().size() : qint64(0);
        };
        {
            MainWidget w;
            ASSERT_TRUE(live::openAndStream(w, serial));
            // Recording is started by hand with the record button, and the window must report
            // that.
            w.findChild<QPushButton*>("pb_record")->click();
            ASSERT_TRUE(w.isRecordingByHand());
            // The file must grow past 64 KiB before the window goes away.
            ASSERT_TRUE(live::waitFor([&] { return recordingSize() > 65536; }, 120000));
            // Space unchecks the play button while streaming and recording go on; the window is
            // then destroyed at the end of the block.
            QTest::keyClick(&w, Qt::Key_Space);
            ASSERT_TRUE(w.isStreaming());
        }
        // The saved values are written back and published before the recording is checked.
        static_cast<AppConfigValues&>(*config) = saved;
        config->publish();
        const QFileInfoList files = QDir(folder.path()).entryInfoList({"*.raw"}, QDir::Files);
        // Exactly one raw file must remain, and the reader must load it and report at least one
        // event.
        ASSERT_EQ(files.size(), 1);
        auto reader = tavrion::DvsFileReader::createFileReader(files.first().absoluteFilePath().toStdString());
        tavrion::u64 events = 0;
        ASSERT_TRUE(reader && reader->loadFile() && reader->getMaxEvents(events));
        EXPECT_GT(events, 0U);
    }
}
