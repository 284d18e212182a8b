// The fused view in the main window: the combined camera's pictures, the viewer type, the APS
// panel and its calibration offsets, the display panel's values and fusion recordings, through the
// real window on the simulated combined camera.
#include "AppConfig.h"
#include "FakeDvsFileReader.h"
#include "FusionTestSupport.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "PanelRows.h"
#include "SettingItemBox.h"
#include "ShowImageForm.h"
#include "SidebarApsSettingUI.h"
#include "SidebarCameraSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TestHooks.h"
#include "TrFusionCameraDataProcessor.h"
#include "TrThreeHandleSlider.h"

#include <tavrion/CalibratorParameters.h>
#include <tavrion/FusionCamera.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using tavrion::ToolType;

namespace {

QPushButton* button(MainWidget& w, const char* name)
{
    return w.findChild<QPushButton*>(name);
}

bool waitForToast(const QString& text)
{
    return live::waitFor([&] { return live::toastTexts().contains(text); });
}

// The fused pictures the window's image view is handed, counted on the GUI thread.
struct FusedPictures : live::PictureCounter {
    explicit FusedPictures(MainWidget& window)
        : PictureCounter(window.fusionProcessor(), &TrFusionCameraDataProcessor::signalFusionImage)
    {
    }
};

class FusionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = AppConfig::instance();
        savedInput = config->inputRawFilePath;
        config->inputRawFilePath = dir.path();
        config->publish();
    }
    void TearDown() override
    {
        config->inputRawFilePath = savedInput;
        config->publish();
    }
    SidebarApsSettingUI* aps() const { return window->apsSettingPanel(); }
    // The event-to-frame translation of the calibration the open camera holds.
    std::pair<double, double> storedTranslation() const
    {
        tavrion::CalibratorParameters stored;
        EXPECT_TRUE(window->fusionCamera()->readCalibrationParam(stored));
        const std::vector<double>& m = stored.affine_matrix["1"].data;
        return m.size() == 6 ? std::make_pair(m[2], m[5]) : std::make_pair(0.0, 0.0);
    }
    // "Apply" pressed as the operator does; true once the camera took the calibration.
    bool pressApply() const
    {
        QTest::mousePress(aps()->applyButton(), Qt::LeftButton);
        QTest::mouseRelease(aps()->applyButton(), Qt::LeftButton);
        return waitForToast("Manual calibration parameters were written successfully!");
    }

    QTemporaryDir dir;
    AppConfig* config = nullptr;
    QString savedInput;
    LiveSimulation simulation;
    std::unique_ptr<MainWidget> window = std::make_unique<MainWidget>();
};

TEST_F(FusionWindow, TheApsPanelSitsBetweenTheDisplayAndDvsPanelsHidden)
{
    auto* column = window->findChild<QVBoxLayout*>("layout_sidebar_setting");
    ASSERT_NE(column, nullptr);
    ASSERT_NE(aps(), nullptr);
    EXPECT_EQ(window->apsPanel(), aps());
    EXPECT_EQ(column->indexOf(window->displayPanel()) + 1, column->indexOf(aps()));
    EXPECT_EQ(column->indexOf(aps()) + 1, column->indexOf(window->dvsPanel()));
    EXPECT_TRUE(aps()->isHidden());
    ASSERT_NE(window->fusionProcessor(), nullptr);
    EXPECT_EQ(window->fusionProcessor()->viewerType(), TrFusionCameraDataProcessor::FUSED);
}

// The default combined camera, slowed to 2 frames/s so that a sanitizer build keeps up.
std::shared_ptr<tavrion::sim::SimulatedFusionDevice> slowFusionDevice()
{
    auto fusion = std::dynamic_pointer_cast<tavrion::sim::SimulatedFusionDevice>(tavrion::sim::findDevice(
        tavrion::sim::DeviceKind::UsbFusion, "SIMKELVRA-0001", tavrion::sim::SimulatedFusionDevice::VendorId,
        tavrion::sim::SimulatedFusionDevice::ProductId));
    if (fusion) {
        fusion->setFrameRate(2);
    }
    return fusion;
}

TEST_F(FusionWindow, TheCombinedCameraFeedsTheFusedViewAndFillsItsPanel)
{
    ASSERT_NE(slowFusionDevice(), nullptr);
    ASSERT_TRUE(live::openAndStream(*window, "SIMKELVRA-0001"));
    EXPECT_EQ(window->mode(), MainWidget::ModeFusionCamera);
    TrFusionCameraDataProcessor* fp = window->fusionProcessor();
    // The camera's events reach the processor's pairing.
    ASSERT_TRUE(live::waitFor([&] {
        const auto c = fp->pairing().counters();
        return c.currentBatchSize > 0 || c.queuedBatches > 0 || c.pairs > 0;
    }, 30000));

    // The APS panel holds the camera, its frame-sensor box and the calibration box.
    EXPECT_EQ(aps()->camera(), window->fusionCamera());
    ASSERT_NE(aps()->apsBox(), nullptr);
    EXPECT_NE(panelrows::rowOf<SettingBaseWithLineEdit>(aps()->apsBox(), "exposure_time"), nullptr);
    EXPECT_NE(aps()->calibrationBox(), nullptr);
    EXPECT_TRUE(aps()->buttonsRow()->isVisibleTo(aps()));

    // The play button stops the stream, and the pairing starts again from nothing.
    button(*window, "pb_play")->click();
    EXPECT_FALSE(window->isStreaming());
    const auto counters = fp->pairing().counters();
    EXPECT_EQ(counters.queuedFrames, 0U);
    EXPECT_EQ(counters.queuedBatches, 0U);
    EXPECT_EQ(counters.currentBatchSize, 0U);
}

TEST_F(FusionWindow, TheCombinedCameraShowsFusedPicturesInTheImageView)
{
    ASSERT_NE(slowFusionDevice(), nullptr);
    window->show();
    FusedPictures pictures(*window);
    ASSERT_TRUE(live::openAndStream(*window, "SIMKELVRA-0001"));
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 2; }, 60000));
    EXPECT_EQ(pictures.last().size(), QSize(1280, 720));
    EXPECT_EQ(window->findChild<ShowImageForm*>("widget_show_image")->pixmap().size(), QSize(1280, 720));
}

TEST_F(FusionWindow, TheViewerTypeButtonSwitchesTheFusedView)
{
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    // Opening the combined camera sets the fused type without telling the processor anew.
    EXPECT_EQ(window->viewerType(), tavrion::STREAM_FUSION);
    const int expected[] = {TrFusionCameraDataProcessor::EVENTS, TrFusionCameraDataProcessor::FRAMES,
                            TrFusionCameraDataProcessor::FUSED};
    for (int type : expected) {
        QTest::mouseClick(button(*window, "pb_viewer_type"), Qt::LeftButton);
        EXPECT_EQ(window->viewerType(), type);
        EXPECT_EQ(window->fusionProcessor()->viewerType(), type);
    }
}

TEST_F(FusionWindow, OffsetsMoveTheFrameAndApplyWritesThemToTheCamera)
{
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    window->show();
    const auto translation = [this] { return storedTranslation(); };
    const auto before = translation();
    tavrion::Calibrator& calibrator = window->fusionProcessor()->calibrator();
    const auto apply = [this] { return pressApply(); };
    panelrows::typeInto(aps()->offsetRow(false), "-5");
    panelrows::typeInto(aps()->offsetRow(true), "3");
    EXPECT_EQ(calibrator.offsets(), std::make_pair(-5.0, 3.0));
    ASSERT_TRUE(apply());
    EXPECT_EQ(calibrator.offsets(), std::make_pair(0.0, 0.0));
    EXPECT_DOUBLE_EQ(translation().first, before.first - 5.0);
    EXPECT_DOUBLE_EQ(translation().second, before.second + 3.0);

    // The offsets went into the calibration once: the next change and Apply start from 0 again.
    live::closeToasts();
    panelrows::typeInto(aps()->offsetRow(true), "1");
    EXPECT_EQ(calibrator.offsets(), std::make_pair(0.0, 1.0));
    ASSERT_TRUE(apply());
    EXPECT_DOUBLE_EQ(translation().first, before.first - 5.0);
    EXPECT_DOUBLE_EQ(translation().second, before.second + 4.0);

    // Unplugged: Apply tells that nothing reached the camera.
    auto device = tavrion::sim::findDevice(tavrion::sim::DeviceKind::UsbFusion, "SIMKELVRA-0001",
                                           tavrion::sim::SimulatedFusionDevice::VendorId,
                                           tavrion::sim::SimulatedFusionDevice::ProductId);
    ASSERT_NE(device, nullptr);
    device->unplug();
    live::closeToasts();
    QTest::mousePress(aps()->applyButton(), Qt::LeftButton);
    QTest::mouseRelease(aps()->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForToast("Manual calibration parameters were written failed!"));
}

// Offsets typed and never applied are gone when the camera is opened again: the fused view and
// the rows start at 0, and "Apply" after one row's change writes only that row's shift.
TEST_F(FusionWindow, AReopenedCameraStartsItsOffsetsAtZero)
{
    window->show();
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    panelrows::typeInto(aps()->offsetRow(false), "-5");
    panelrows::typeInto(aps()->offsetRow(true), "3");
    tavrion::Calibrator& calibrator = window->fusionProcessor()->calibrator();
    ASSERT_EQ(calibrator.offsets(), std::make_pair(-5.0, 3.0));

    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    const auto before = storedTranslation();
    EXPECT_EQ(calibrator.offsets(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(aps()->offsetRow(false)->value(), 0);
    EXPECT_EQ(aps()->offsetRow(true)->value(), 0);
    panelrows::typeInto(aps()->offsetRow(true), "1");
    EXPECT_EQ(calibrator.offsets(), std::make_pair(0.0, 1.0));
    live::closeToasts();
    ASSERT_TRUE(pressApply());
    EXPECT_DOUBLE_EQ(storedTranslation().first, before.first);
    EXPECT_DOUBLE_EQ(storedTranslation().second, before.second + 1.0);
}

// A camera whose calibration cannot be read never gets the one of the camera before it (with the
// offsets typed there): the fused view goes back to the default calibration, the operator is told
// once, and "Apply" writes nothing to that camera.
TEST_F(FusionWindow, ACameraWhoseCalibrationReadFailsGetsTheDefaultAndApplyWritesNothing)
{
    tavrion::sim::DeviceIdentity id;
    id.serial = "SIMKELVRA-0002";
    const auto unread = tavrion::sim::addFusionCamera(id); // holds no calibration: its read fails
    ASSERT_FALSE(unread->calibrationData().has_value());
    // Every tip of the window and the fused view, counted on the GUI thread (toasts go by themselves).
    QObject context;
    QStringList tips;
    const auto collect = [&tips](const QString& text) { tips << text; };
    QObject::connect(window.get(), &MainWidget::signalShowLeftBottomTips, &context, collect, Qt::QueuedConnection);
    QObject::connect(window->fusionProcessor(), &TrFusionCameraDataProcessor::signalShowLeftBottomTips, &context,
                     collect, Qt::QueuedConnection);
    window->show();
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    tavrion::Calibrator& calibrator = window->fusionProcessor()->calibrator();
    const tavrion::Calibrator defaults;
    ASSERT_NE(calibrator.eventToFrame(), defaults.eventToFrame()) << "the first camera's own calibration";
    panelrows::typeInto(aps()->offsetRow(false), "-5");
    panelrows::typeInto(aps()->offsetRow(true), "3");
    ASSERT_EQ(calibrator.offsets(), std::make_pair(-5.0, 3.0));

    const QString told = "The camera's calibration could not be read; the default calibration is used.";
    fusiontest::settle();
    EXPECT_EQ(tips.count(told), 0) << "told for a camera whose calibration was read";
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0002"));
    EXPECT_EQ(calibrator.eventToFrame(), defaults.eventToFrame());
    EXPECT_EQ(calibrator.frameToEvent(), defaults.frameToEvent());
    EXPECT_EQ(calibrator.offsets(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(aps()->offsetRow(false)->value(), 0);
    ASSERT_TRUE(live::waitFor([&] { return tips.contains(told); }));
    fusiontest::settle();
    EXPECT_EQ(tips.count(told), 1) << tips.join(" | ").toStdString();

    panelrows::typeInto(aps()->offsetRow(false), "2");
    QTest::mousePress(aps()->applyButton(), Qt::LeftButton);
    QTest::mouseRelease(aps()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(live::waitFor(
        [&] { return tips.contains("The calibration of this camera could not be read, so none is written to it."); }));
    fusiontest::settle();
    EXPECT_FALSE(tips.contains("Manual calibration parameters were written successfully!"));
    EXPECT_FALSE(unread->calibrationData().has_value()) << "a calibration was written to the camera";
    // Nothing was folded in: the typed offset still moves the default warp.
    EXPECT_EQ(calibrator.offsets(), std::make_pair(2.0, 0.0));
    EXPECT_EQ(calibrator.eventToFrame(), defaults.eventToFrame());
}

// "Apply" refused for a camera whose calibration was not read folds nothing in: the typed offsets
// still move the picture, so the rows keep showing them, and the next change of one row keeps the
// other's shift.
TEST_F(FusionWindow, ARefusedApplyLeavesTheOffsetsInTheRowsAndInUse)
{
    tavrion::sim::DeviceIdentity id;
    id.serial = "SIMKELVRA-0002";
    const auto unread = tavrion::sim::addFusionCamera(id); // holds no calibration: its read fails
    window->show();
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0002"));
    tavrion::Calibrator& calibrator = window->fusionProcessor()->calibrator();
    panelrows::typeInto(aps()->offsetRow(false), "2");
    panelrows::typeInto(aps()->offsetRow(true), "4");
    ASSERT_EQ(calibrator.offsets(), std::make_pair(2.0, 4.0));
    live::closeToasts();

    QTest::mousePress(aps()->applyButton(), Qt::LeftButton);
    QTest::mouseRelease(aps()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast("The calibration of this camera could not be read, so none is written to it."));
    EXPECT_EQ(calibrator.offsets(), std::make_pair(2.0, 4.0));
    EXPECT_EQ(aps()->offsetRow(false)->value(), 2);
    EXPECT_EQ(aps()->offsetRow(true)->value(), 4);

    panelrows::typeInto(aps()->offsetRow(false), "7");
    EXPECT_EQ(calibrator.offsets(), std::make_pair(7.0, 4.0)) << "the other row's shift was dropped";
    EXPECT_FALSE(unread->calibrationData().has_value()) << "a calibration was written to the camera";
}

TEST_F(FusionWindow, TheApsPanelsRefreshReachesTheDvsRowsAndItsTipsAreToasts)
{
    window->show();
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    ASSERT_TRUE(window->fusionCamera()->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 20));
    QTest::mouseClick(aps()->buttonsRow()->findChild<QPushButton*>("refresh_button"), Qt::LeftButton);
    auto* rate = panelrows::rowOf<SettingBaseWithLineEdit>(window->dvsSettingPanel()->box(ToolType::EventRateControl),
                                                          "max_event_rate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->value(), 20);

    const QString shipped = config->fusionDefaultConfigPath;
    config->fusionDefaultConfigPath = dir.filePath("missing.json");
    QTest::mouseClick(aps()->buttonsRow()->findChild<QPushButton*>("default_button"), Qt::LeftButton);
    EXPECT_TRUE(waitForToast("Camera parameters loaded failed."));
    config->fusionDefaultConfigPath = shipped;
}

// What the APS panel's Refresh, Default and Load read from the combined camera reaches each DVS
// row of its own tool: every "enable" switch shows its own tool's state (not the last tool's of
// that name), and the ROI number rows show the camera's window.
TEST_F(FusionWindow, TheApsPanelsValuesReachTheDvsRowsOfTheirOwnTool)
{
    struct Values {
        int x, y;
        bool roi, rate, trail; // the "enable" of ROI, Event Rate Control and Event Trail Filter
    };
    // The shipped default file with these values, written into the test's folder.
    const auto fileWith = [this](const Values& v, const QString& name) {
        QJsonObject root = QJsonDocument::fromJson(panelrows::readAll(config->fusionDefaultConfigPath)).object();
        QJsonObject roi = root["ROI"].toObject();
        roi["x"] = v.x;
        roi["y"] = v.y;
        roi["enable"] = v.roi;
        root["ROI"] = roi;
        QJsonObject rate = root["EventRateControl"].toObject();
        rate["enable"] = v.rate;
        root["EventRateControl"] = rate;
        QJsonObject trail = root["EventTrailFilter"].toObject();
        trail["enable"] = v.trail;
        root["EventTrailFilter"] = trail;
        const QString path = dir.filePath(name);
        panelrows::writeAll(path, QJsonDocument(root).toJson());
        return path;
    };
    struct Case {
        const char* button;
        Values values;
    };
    // Each differs from the one before, and the ROI's "enable" from one of the others.
    const Case cases[] = {
        {"refresh_button", {64, 32, false, true, true}},
        {"default_button", {96, 64, true, false, false}},
        {"import_button", {128, 96, false, true, false}},
    };
    TestHooks hooks;
    const QString shipped = config->fusionDefaultConfigPath;
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    SidebarDvsSettingUI* dvs = window->dvsSettingPanel();
    const auto camera = window->fusionCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const Values& v = c.values;
        if (std::string(c.button) == "refresh_button") {
            ASSERT_TRUE(camera->getTool(ToolType::ROI)->setParam("x", v.x));
            ASSERT_TRUE(camera->getTool(ToolType::ROI)->setParam("y", v.y));
            ASSERT_TRUE(camera->getTool(ToolType::ROI)->setParam("enable", v.roi));
            ASSERT_TRUE(camera->getTool(ToolType::EventRateControl)->setParam("enable", v.rate));
            ASSERT_TRUE(camera->getTool(ToolType::EventTrailFilter)->setParam("enable", v.trail));
        } else if (std::string(c.button) == "default_button") {
            config->fusionDefaultConfigPath = fileWith(v, "default.json");
        } else {
            hooks.openAnswers.push_back(fileWith(v, "loaded.json"));
        }
        QTest::mouseClick(aps()->buttonsRow()->findChild<QPushButton*>(c.button), Qt::LeftButton);
        config->fusionDefaultConfigPath = shipped;

        const auto number = [&](const char* name) {
            auto* row = panelrows::rowOf<SettingBaseWithLineEdit>(dvs->box(ToolType::ROI), name);
            return row != nullptr ? row->value() : -1;
        };
        const auto enabled = [&](ToolType type) {
            auto* row = panelrows::rowOf<SettingBaseWithSwitchButton>(dvs->box(type), "enable");
            EXPECT_NE(row, nullptr) << static_cast<int>(type);
            return row != nullptr && row->value();
        };
        EXPECT_EQ(number("x"), v.x);
        EXPECT_EQ(number("y"), v.y);
        EXPECT_EQ(enabled(ToolType::ROI), v.roi);
        EXPECT_EQ(enabled(ToolType::EventRateControl), v.rate);
        EXPECT_EQ(enabled(ToolType::EventTrailFilter), v.trail);
        // The rows show what the tools hold.
        int x = -1;
        bool rate = !v.rate;
        EXPECT_TRUE(camera->getTool(ToolType::ROI)->getParam("x", x));
        EXPECT_EQ(x, v.x);
        EXPECT_TRUE(camera->getTool(ToolType::EventRateControl)->getParam("enable", rate));
        EXPECT_EQ(rate, v.rate);
    }
}

TEST_F(FusionWindow, TheDisplayPanelsValuesReachTheFusedView)
{
    SidebarCameraSettingUI* display = window->cameraSettingPanel();
    TrFusionCameraDataProcessor* fp = window->fusionProcessor();
    emit display->signalCumulativeTimeChanged(10000);
    EXPECT_EQ(fp->accumulationTime(), 10000U);
    emit display->signalFpsChanged(10);
    EXPECT_EQ(fp->interval(), 100000U);
    // 0 and a value that does not fit an int leave the interval as it was.
    emit display->signalFpsChanged(0);
    emit display->signalFpsChanged(2147483648U);
    EXPECT_EQ(fp->interval(), 100000U);
}

TEST_F(FusionWindow, AFusionRecordingPlaysThroughTheWindowAndEmptiesTheApsPanel)
{
    TestHooks hooks;
    // No frames: no live picture of the camera can reach the image view after the recording's.
    auto fusion = slowFusionDevice();
    ASSERT_NE(fusion, nullptr);
    fusion->setFramesOff(true);
    ASSERT_TRUE(live::openCamera(*window, "SIMKELVRA-0001"));
    ASSERT_NE(aps()->apsBox(), nullptr);
    if (window->isStreaming()) {
        button(*window, "pb_play")->click();
    }

    // A set from 5,000,000 to 9,000,000 of solid frames every 33,333 us, read through fakes.
    auto video = std::make_shared<fusiontest::FakeVideo>();
    auto recording = std::make_shared<FakeRecording>();
    recording->info.aps_start_timestamp = 5000000;
    recording->start = 5000000;
    recording->end = 9000000;
    for (tavrion::u64 t = 0; t <= 4000000; t += 33333) {
        video->times.push_back(t);
    }
    // Frames of the camera's size, which the default calibration maps onto the event grid.
    video->width = 3840;
    video->height = 2160;
    TrFusionCameraDataProcessor* fp = window->fusionProcessor();
    fp->setFrameReaderFactory(
        [video](const std::string&) { return std::make_unique<fusiontest::FakeApsFileReader>(video); });
    fp->setEventReaderFactory([recording](const std::string&) { return std::make_unique<FakeDvsFileReader>(recording); });
    const QString raw = dir.filePath("set.raw");
    panelrows::writeAll(raw, "x");
    panelrows::writeAll(dir.filePath("set.mp4"), "x"); // a video beside it: a fusion recording
    FusedPictures pictures(*window);
    hooks.openAnswers = {raw};
    window->slotOpenRecording();
    EXPECT_EQ(window->mode(), MainWidget::ModeFusionFile);
    ASSERT_TRUE(live::waitFor([&] { return fp->hasRecording() && !fp->isLoading(); }));
    ASSERT_TRUE(live::waitFor([&] { return window->timeSlider()->maximum() == 9000000U; }));
    EXPECT_EQ(window->timeSlider()->minimum(), 5000000U);
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 1; }));
    // The image view shows the frame whose exposure the first step closes, the second: solid
    // blue 2 in the middle of the picture.
    const QImage shown = window->findChild<ShowImageForm*>("widget_show_image")->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(1280, 720));
    EXPECT_EQ(shown.pixelColor(640, 360), QColor(0, 0, 2));

    // The APS panel was emptied for the recording.
    EXPECT_EQ(aps()->apsBox(), nullptr);
    EXPECT_EQ(aps()->calibrationBox(), nullptr);
    EXPECT_FALSE(aps()->buttonsRow()->isVisibleTo(aps()));

    // Play through the window's button, and the end unchecks it once.
    QPushButton* play = button(*window, "pb_play");
    fp->setPlayPos(8900000);
    play->click();
    ASSERT_TRUE(live::waitFor([&] { return !play->isChecked() && !fp->isPlaying(); }));
}

// A screenshot of the fused view for a person to look at: TAVSCOPE_PANEL_SHOTS=<folder>, under
// xvfb-run. The APS panel open beside it; the camera slowed down, as a sanitized build cannot
// convert and pair its 4K frames at its own 30 per second.
TEST_F(FusionWindow, Screenshot)
{
    const QString folder = qEnvironmentVariable("TAVSCOPE_PANEL_SHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "TAVSCOPE_PANEL_SHOTS is not set";
    }
    ASSERT_NE(slowFusionDevice(), nullptr);
    QDir().mkpath(folder);
    window->resize(1500, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    FusedPictures pictures(*window);
    ASSERT_TRUE(live::openAndStream(*window, "SIMKELVRA-0001"));
    QTest::mouseClick(button(*window, "pb_fold_aps_setting"), Qt::LeftButton);
    aps()->apsBox()->setFold(false);
    aps()->calibrationBox()->setFold(false);
    panelrows::typeInto(aps()->offsetRow(false), "-40");
    const int before = pictures.count();
    ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= before + 5; }, 60000));
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(folder + "/fused_view.png"));
    pictures.last().save(folder + "/fused_picture.png");
}

} // namespace

