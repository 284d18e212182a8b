// The frame-sensor panel: on fake tools for how it builds, reports and resets, and on the simulated
// combined camera for its buttons, its refresh and an unplugged camera.
#include "AppConfig.h"
#include "FakeParamTool.h"
#include "LanguageLoader.h"
#include "PanelRows.h"
#include "QtMessageLog.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "SidebarApsSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TestHooks.h"
#include "TrToolTip.h"

#include "tavrion/DvsCameraManager.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/Simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using tavrion::ToolType;

using namespace panelrows;

namespace {

QString tipOf(QWidget* row)
{
    auto* tip = row->findChild<TrToolTip*>();
    return tip != nullptr ? tip->text() : QString();
}

// What the column holds, top to bottom: "buttons", a box's title, or "stretch".
std::vector<QString> columnOf(SidebarApsSettingUI& panel)
{
    std::vector<QString> items;
    QVBoxLayout* column = panel.columnLayout();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        if (item->spacerItem() != nullptr) {
            items.emplace_back("stretch");
        } else if (item->widget() == panel.buttonsRow()) {
            items.emplace_back("buttons");
        } else if (auto* box = qobject_cast<SettingItemBox*>(item->widget())) {
            items.push_back(box->title());
        } else {
            items.emplace_back("?");
        }
    }
    return items;
}

struct Tips {
    explicit Tips(SidebarApsSettingUI& panel) : spy(&panel, &SidebarApsSettingUI::signalShowLeftBottomTips) {}
    QString last() const { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }
    int lastType() const { return spy.isEmpty() ? -1 : spy.last().at(1).toInt(); }
    QSignalSpy spy;
};

std::shared_ptr<FakeParamTool> apsTool()
{
    auto tool = std::make_shared<FakeParamTool>("Imx415ApsCtrl", ToolType::ApsCtrl);
    tool->addInt("gain", 0, 240, 0, 0).addBool("auto_gain", true).addEnum("mode", {"a", "b"}, "a");
    tool->addString("label", "x").addFloat("ratio", 0.5F, 10.7F, 2.9F, 2.9F);
    return tool;
}

// ---- building and the rows' changes ---------------------------------------------------------------

TEST(ApsPanel, RowsForIntFloatAndBoolInKeyOrder)
{
    // Each test builds its own fake tool, so the sets it records start empty and only this test's
    // typing and clicks add to them.
    auto tool = apsTool();
    SidebarApsSettingUI panel;
    panel.setApsToolUI(tool);
    // The box is checked before use: the asserts below read rows out of it.
    SettingItemBox* box = panel.apsBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "APS");
    // The box starts folded, so its rows are present but not open.
    EXPECT_TRUE(box->isFolded());
    // Strings and enums get no row; the switch is not moved to the top.
    EXPECT_EQ(rowNames(box), (std::vector<std::string>{"auto_gain", "gain", "ratio"}));
    // The bool gets a switch row, not a line edit.
    EXPECT_NE(rowOf<SettingBaseWithSwitchButton>(box, "auto_gain"), nullptr);
    // A switch starts at its parameter's default (off), not at what the tool holds.
    EXPECT_FALSE(rowOf<SettingBaseWithSwitchButton>(box, "auto_gain")->value());
    // tipOf reads the first TrToolTip under the row, and the int row's tip text is compared word
    // for word.
    EXPECT_EQ(tipOf(rowOf<SettingBaseWithLineEdit>(box, "gain")), "about gain");
    EXPECT_TRUE(tool->sets.empty()); // building reports nothing

    // The float of 0.5 to 10.7 at 2.9 is a row of 0 to 10 at 2, and 7 sends 7.0f.
    auto* ratio = rowOf<SettingBaseWithLineEdit>(box, "ratio");
    // Each float bound and the start value is cut toward zero, not rounded: 0.5 becomes 0, 10.7
    // becomes 10 and 2.9 becomes 2. Rounding would give 1, 11 and 3.
    EXPECT_EQ(ratio->minimum(), 0);
    EXPECT_EQ(ratio->maximum(), 10);
    EXPECT_EQ(ratio->value(), 2);
    typeInto(ratio, "7");
    // Exactly one set shows that building sent nothing and that typing sent once.
    ASSERT_EQ(tool->sets.size(), 1U);
    EXPECT_EQ(tool->sets[0].first, "ratio");
    // The row is whole-numbered, but the value reaches the tool as a float.
    ASSERT_TRUE(std::holds_alternative<float>(tool->sets[0].second));
    EXPECT_EQ(std::get<float>(tool->sets[0].second), 7.0F);

    typeInto(rowOf<SettingBaseWithLineEdit>(box, "gain"), "24");
    // The switch started off, so this click turns it on.
    QTest::mouseClick(rowOf<SettingBaseWithSwitchButton>(box, "auto_gain")->switchButton(), Qt::LeftButton);
    EXPECT_EQ(tool->value<int>("gain"), 24);
    EXPECT_TRUE(tool->value<bool>("auto_gain"));
    // The last set came from the switch click, and it was sent as a bool.
    ASSERT_TRUE(std::holds_alternative<bool>(tool->sets.back().second));
}

TEST(ApsPanel, ARefusedValueShowsOnItsRow)
{
    auto tool = apsTool();
    // The tool holds false, so a refused click on the switch has a value to return to.
    tool->setParam("auto_gain", false);
    // Every set for these two names is refused by the fake tool.
    tool->refused = {"gain", "auto_gain"};
    SidebarApsSettingUI panel;
    panel.setApsToolUI(tool);
    auto* gain = rowOf<SettingBaseWithLineEdit>(panel.apsBox(), "gain");
    auto* autoGain = rowOf<SettingBaseWithSwitchButton>(panel.apsBox(), "auto_gain");
    typeInto(gain, "30");
    // A refused number turns the row's border red (#FF6058).
    EXPECT_EQ(borderOf(gain), "border: 1px solid #FF6058;");
    QTest::mouseClick(autoGain->switchButton(), Qt::LeftButton); // off to on, refused
    EXPECT_FALSE(autoGain->value()); // back to what the tool holds
    // With the refusal gone, the next value is taken and the border goes back to grey (#ACACAC).
    tool->refused.clear();
    typeInto(gain, "31");
    EXPECT_EQ(borderOf(gain), "border: 1px solid #ACACAC;");
    EXPECT_EQ(tool->value<int>("gain"), 31);
}

TEST(ApsPanel, NoToolOrNoParametersGiveNoBoxAndKeepTheToolHeld)
{
    // The log is emptied first, so contains() below only sees messages from this test.
    QtMessageLog::clear();
    auto tool = apsTool();
    SidebarApsSettingUI panel;
    panel.setApsToolUI(tool);
    // A null tool removes the box that the first call built, and logs the null-device message.
    panel.setApsToolUI(nullptr);
    EXPECT_EQ(panel.apsBox(), nullptr);
    EXPECT_TRUE(QtMessageLog::contains("camera device is null ."));
    // A tool with no parameters gives no box either, and it logs a message of its own.
    panel.setApsToolUI(std::make_shared<FakeParamTool>("Imx415ApsCtrl", ToolType::ApsCtrl));
    EXPECT_EQ(panel.apsBox(), nullptr);
    EXPECT_TRUE(QtMessageLog::contains("camera aps infos is null ."));
    // Without a camera the buttons row is not in the column: only the stretch is left.
    EXPECT_EQ(columnOf(panel), std::vector<QString>{"stretch"});
}

// ---- the manual calibration box ---------------------------------------------------------------------

TEST(ApsPanel, OffsetsAreSentTogetherAndStartAgainAtZeroAfterApply)
{
    SidebarApsSettingUI panel;
    panel.addManualCalibrationBox();
    SettingItemBox* box = panel.calibrationBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "APS Manual Calibration");
    EXPECT_TRUE(box->isFolded());
    // false picks the x row and true the y row, as the keys and tips below show.
    SettingBaseWithLineEdit* x = panel.offsetRow(false);
    SettingBaseWithLineEdit* y = panel.offsetRow(true);
    EXPECT_EQ(x->key(), "offset_x");
    EXPECT_EQ(tipOf(x), "Set aps offset x.");
    EXPECT_EQ(tipOf(y), "Set aps offset y.");
    EXPECT_EQ(x->minimum(), -100);
    EXPECT_EQ(x->maximum(), 100);
    EXPECT_EQ(x->value(), 0);

    // One spy counts the offset pairs and the other counts apply requests.
    QSignalSpy offsets(&panel, &SidebarApsSettingUI::signalManualCaliOffsetXY);
    QSignalSpy apply(&panel, &SidebarApsSettingUI::signalApplyCaliOffset);
    typeInto(y, "3");
    typeInto(x, "-5");
    // Each change of one row sends both offsets, x first and then y. So the 3 typed into y travels
    // with the -5 typed into x.
    ASSERT_FALSE(offsets.isEmpty());
    EXPECT_EQ(offsets.last().at(0).toDouble(), -5.0);
    EXPECT_EQ(offsets.last().at(1).toDouble(), 3.0);
    // 250 is past the row's maximum of 100, so it is held at 100 and 100 is sent.
    typeInto(x, "250"); // the row's bound
    EXPECT_EQ(offsets.last().at(0).toDouble(), 100.0);

    // "Apply" acts on the press, not on the release.
    QPushButton* button = panel.applyButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Apply");
    EXPECT_EQ(button->size(), QSize(60, 20));
    // The count is taken before the press, to show later that apply sent no offset pair.
    const int sent = static_cast<int>(offsets.count());
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    // The calibration has the offsets now: the rows show 0 and nothing was sent for it.
    EXPECT_EQ(offsets.count(), sent);
    EXPECT_EQ(x->value(), 0);
    EXPECT_EQ(y->value(), 0);
    typeInto(y, "3");
    EXPECT_EQ(offsets.last().at(0).toDouble(), 0.0);
    EXPECT_EQ(offsets.last().at(1).toDouble(), 3.0);

    // A receiver that writes nothing refuses: the offsets stay, in the rows too.
    QObject::connect(&panel, &SidebarApsSettingUI::signalApplyCaliOffset, &panel, [&panel] { panel.refuseApply(); });
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // This receiver calls refuseApply while the apply signal is being sent. The 3 typed at the y
    // row above then stays, both in the row and in offsetY.
    EXPECT_EQ(y->value(), 3);
    EXPECT_EQ(panel.offsetY(), 3.0);
}

// The box rebuilt for a reopened combined camera, without a reset between: both rows and both
// offsets at 0, silently, so that the next change of one row does not send the other's old value.
TEST(ApsPanel, ARebuiltCalibrationBoxStartsBothOffsetsAtZero)
{
    SidebarApsSettingUI panel;
    panel.addManualCalibrationBox();
    typeInto(panel.offsetRow(false), "-5");
    typeInto(panel.offsetRow(true), "3");
    ASSERT_EQ(panel.offsetX(), -5.0);
    // The spy is attached after the typing, so it counts only what the rebuild and the later
    // typing send.
    QSignalSpy offsets(&panel, &SidebarApsSettingUI::signalManualCaliOffsetXY);

    panel.addManualCalibrationBox();
    EXPECT_EQ(panel.offsetX(), 0.0);
    EXPECT_EQ(panel.offsetY(), 0.0);
    EXPECT_EQ(panel.offsetRow(false)->value(), 0);
    EXPECT_EQ(panel.offsetRow(true)->value(), 0);
    EXPECT_EQ(offsets.count(), 0);
    // The x sent with this change is 0, not the -5 typed before the rebuild.
    typeInto(panel.offsetRow(true), "1");
    ASSERT_EQ(offsets.count(), 1);
    EXPECT_EQ(offsets.last().at(0).toDouble(), 0.0);
    EXPECT_EQ(offsets.last().at(1).toDouble(), 1.0);
}

TEST(ApsPanel, ResetAndRebuildGiveOneOfEachInOrder)
{
    auto tool = apsTool();
    // The panel is parented to a shown window. In Qt, isVisible is true only when a widget and all
    // its ancestors are shown, so a panel that was never shown would read as hidden whatever it
    // set.
    QWidget window;
    auto* panel = new SidebarApsSettingUI(&window);
    window.show();
    EXPECT_EQ(columnOf(*panel), std::vector<QString>{"stretch"});
    EXPECT_FALSE(panel->buttonsRow()->isVisible());

    tavrion::DvsCameraManager manager;
    // The simulation is cleared and its delays set to zero, then its default devices are added.
    // The cameras are listed before the combined camera is opened by serial.
    tavrion::sim::reset();
    tavrion::sim::setDelayScale(0);
    tavrion::sim::addDefaultDevices();
    manager.getCameraDescs();
    auto fusion = manager.openFusionCamera("SIMKELVRA-0001");
    ASSERT_TRUE(fusion);
    const std::vector<QString> populated{"buttons", "APS", "APS Manual Calibration", "stretch"};
    // Two rounds with no reset between must give the same column. Building again replaces the
    // buttons and boxes instead of adding a second set.
    for (int round = 0; round < 2; ++round) { // a second combined camera without a reset between
        panel->setCamera(fusion);
        panel->setApsToolUI(tool);
        panel->addManualCalibrationBox();
        EXPECT_EQ(columnOf(*panel), populated) << round;
    }
    // The offset 7 is typed after the rebuilds, so the reset has a non-zero value to clear.
    QSignalSpy offsets(panel, &SidebarApsSettingUI::signalManualCaliOffsetXY);
    typeInto(panel->offsetRow(false), "7");
    const int sent = static_cast<int>(offsets.count());

    // The reset empties the column and hides the row together with each of its four buttons. It
    // sets the x offset to 0 without sending it, and it keeps the camera.
    panel->resetToolUIs();
    EXPECT_EQ(columnOf(*panel), std::vector<QString>{"stretch"});
    EXPECT_FALSE(panel->buttonsRow()->isVisible());
    for (const char* name : {"default_button", "refresh_button", "import_button", "export_button"}) {
        EXPECT_FALSE(panel->buttonsRow()->findChild<QPushButton*>(name)->isVisible()) << name;
    }
    EXPECT_EQ(panel->offsetX(), 0.0);
    EXPECT_EQ(offsets.count(), sent); // silently
    EXPECT_EQ(panel->camera(), fusion);

    panel->setCamera(fusion);
    panel->setApsToolUI(tool);
    panel->addManualCalibrationBox();
    EXPECT_EQ(columnOf(*panel), populated);
    EXPECT_TRUE(panel->buttonsRow()->isVisible());
    EXPECT_EQ(panel->offsetRow(false)->value(), 0);
    // A null camera hides the buttons row again, and camera() reports null.
    panel->setCamera(nullptr);
    EXPECT_EQ(panel->camera(), nullptr);
    EXPECT_FALSE(panel->buttonsRow()->isVisible());
    // The camera is released before the simulation is cleared.
    fusion.reset();
    tavrion::sim::reset();
}

// ---- on the simulated combined camera ---------------------------------------------------------------

class ApsPanelSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder holds the current-config file and the test's exports, so it must
        // exist before anything writes there.
        ASSERT_TRUE(dir.isValid());
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        tavrion::sim::addDefaultDevices();
        manager.getCameraDescs();
        // Every test in this fixture works on the same simulated combined camera, opened fresh for
        // each test.
        camera = manager.openFusionCamera("SIMKELVRA-0001");
        ASSERT_TRUE(camera);
        config = AppConfig::instance();
        // AppConfig::instance() is shared by all tests, so both paths are saved here and put back
        // in TearDown.
        saved = {config->fusionDefaultConfigPath, config->dvsCameraCurrentConfigPath};
        // The default config is read from the config folder next to the test binary.
        config->fusionDefaultConfigPath =
            QCoreApplication::applicationDirPath() + "/config/fusion_cmaera_default_config.json";
        // The current-config file lives in the temporary folder, so writes by the panels stay
        // inside it.
        config->dvsCameraCurrentConfigPath = dir.filePath("current.json");
        QtMessageLog::clear();
    }
    void TearDown() override
    {
        config->fusionDefaultConfigPath = saved.first;
        config->dvsCameraCurrentConfigPath = saved.second;
        // The camera is released before the simulation is cleared, as in the test above.
        camera.reset();
        tavrion::sim::reset();
    }
    // The main window's road for a combined camera.
    void build(SidebarApsSettingUI& panel)
    {
        panel.setCamera(camera);
        panel.setApsToolUI(camera->getTool(ToolType::ApsCtrl));
        panel.addManualCalibrationBox();
    }
    // The simulated device is looked up by kind, serial and its vendor and product IDs.
    // dynamic_pointer_cast gives null if none is found or it is not a combined device.
    std::shared_ptr<tavrion::sim::SimulatedFusionDevice> device() const
    {
        return std::dynamic_pointer_cast<tavrion::sim::SimulatedFusionDevice>(tavrion::sim::findDevice(
            tavrion::sim::DeviceKind::UsbFusion, "SIMKELVRA-0001", tavrion::sim::SimulatedFusionDevice::VendorId,
            tavrion::sim::SimulatedFusionDevice::ProductId));
    }
    // The value stays -1 when the read fails, and the failed read is also reported with the
    // parameter's name.
    int cameraInt(ToolType type, const std::string& name) const
    {
        int value = -1;
        EXPECT_TRUE(camera->getTool(type)->getParam(name, value)) << name;
        return value;
    }
    // The camera library takes paths as std::string, so the path goes into the local 8-bit
    // encoding.
    std::string local(const QString& path) const { return path.toLocal8Bit().toStdString(); }

    QTemporaryDir dir;
    tavrion::DvsCameraManager manager;
    std::shared_ptr<tavrion::FusionCamera> camera;
    AppConfig* config = nullptr;
    std::pair<QString, QString> saved;
};

TEST_F(ApsPanelSim, DefaultLoadsTheShippedFileAndFailsWithoutFileOrCamera)
{
    // The camera is set to 500 first, so the load visibly changes it to the file's 102.
    ASSERT_TRUE(camera->getTool(ToolType::ApsCtrl)->setParam("exposure_time", 500));
    {
        // This panel was never given a camera, so the default load fails with an error-type tip.
        SidebarApsSettingUI panel; // no camera handed over yet
        Tips tips(panel);
        panel.slotDefaultConfig();
        EXPECT_EQ(tips.last(), "Camera parameters loaded failed.");
        EXPECT_EQ(tips.lastType(), TrMessageError);
    }
    SidebarApsSettingUI panel;
    Tips tips(panel);
    build(panel);
    QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>("default_button"), Qt::LeftButton);
    EXPECT_EQ(tips.last(), "Camera parameters loaded successfully.");
    EXPECT_EQ(tips.lastType(), TrMessageSuccess);
    // The tip's third argument is empty on success.
    EXPECT_TRUE(tips.spy.last().at(2).toString().isEmpty());
    // 102 comes from the shipped default file, and it shows in the camera and in the row alike.
    EXPECT_EQ(cameraInt(ToolType::ApsCtrl, "exposure_time"), 102);
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.apsBox(), "exposure_time")->value(), 102);

    // Pointing the default path at a file that does not exist makes the same button fail.
    config->fusionDefaultConfigPath = dir.filePath("missing.json");
    panel.slotDefaultConfig();
    EXPECT_EQ(tips.last(), "Camera parameters loaded failed.");
    EXPECT_EQ(tips.lastType(), TrMessageError);
}

TEST_F(ApsPanelSim, ExportAndLoadReachTheCombinedCamera)
{
    // The file choosers take their answers from the hook lists, one answer for each chooser
    // opened.
    TestHooks hooks;
    // The camera starts above the event rate it takes (40), so its own export would not load back.
    ASSERT_TRUE(camera->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 40));
    SidebarApsSettingUI panel;
    Tips tips(panel);
    build(panel);
    auto click = [&](const char* name) {
        QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>(name), Qt::LeftButton);
    };
    // The choosers' flow is the panels' shared one; here it reaches the combined camera.
    const QString exported = dir.filePath("exported.json");
    hooks.saveAnswers = {exported};
    click("export_button");
    EXPECT_EQ(tips.last(), "Camera parameters exported successfully.");
    ASSERT_TRUE(QFile::exists(exported));

    // Another exposure in the file: after the load its row shows it.
    json file = json::parse(readAll(exported).toStdString());
    file["ApsCtrl"]["exposure_time"] = 777;
    const QString edited = dir.filePath("edited.json");
    writeAll(edited, QByteArray::fromStdString(file.dump(4)));
    // This file breaks off after its first key, so it cannot be parsed.
    writeAll(dir.filePath("broken.json"), "{\"ApsCtrl\": ");
    // The two imports below take these answers in order: the edited file first, then the broken
    // one.
    hooks.openAnswers = {edited, dir.filePath("broken.json")};
    click("import_button");
    EXPECT_EQ(tips.last(), "Camera parameters loaded successfully.");
    EXPECT_EQ(cameraInt(ToolType::ApsCtrl, "exposure_time"), 777);
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.apsBox(), "exposure_time")->value(), 777);
    click("import_button");
    EXPECT_EQ(tips.last(), "Failed to load camera parameters.");
    EXPECT_EQ(tips.lastType(), TrMessageError);
}

TEST_F(ApsPanelSim, FilesOfTheEventCamerasApplyWhatTheCombinedCameraTakes)
{
    TestHooks hooks;
    // Two event cameras of different models supply the files. The first is set to 30, an event
    // rate that the combined camera also takes.
    auto k4 = manager.openCamera("SIMK4-0001");
    auto small = manager.openCamera("SIM320-0001");
    ASSERT_TRUE(k4 && small);
    ASSERT_TRUE(k4->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 30));
    const QString k4File = dir.filePath("k4.json");
    const QString smallFile = dir.filePath("small.json");
    ASSERT_TRUE(k4->exportCameraConfigParams(local(k4File)));
    ASSERT_TRUE(small->exportCameraConfigParams(local(smallFile)));

    SidebarApsSettingUI panel;
    Tips tips(panel);
    build(panel);
    // The int overload of signalSetValue is spied to see whether values were sent after a failed
    // load.
    QSignalSpy ints(&panel, qOverload<std::string, int>(&SidebarApsSettingUI::signalSetValue));
    // The event camera's "TriggerIn" and "Sync" are skipped, which the combined camera lacks.
    hooks.openAnswers = {k4File, smallFile};
    // The first file's event rate of 30 reaches the combined camera.
    panel.slotLoadConfig();
    EXPECT_EQ(tips.last(), "Camera parameters loaded successfully.");
    EXPECT_EQ(cameraInt(ToolType::EventRateControl, "max_event_rate"), 30);
    // The other model's values partly do not fit: the failure tip, after the refresh.
    ints.clear();
    panel.slotLoadConfig();
    EXPECT_EQ(tips.last(), "Failed to load camera parameters.");
    EXPECT_FALSE(ints.isEmpty());
}

TEST_F(ApsPanelSim, RefreshSendsEveryReadableValueByNameAndSkipsTheUnreadable)
{
    // The camera holds 25 and the current file says 40, so a write of the refreshed 25 would show
    // in the file.
    ASSERT_TRUE(camera->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 25));
    ASSERT_TRUE(camera->getTool(ToolType::ApsCtrl)->setParam("gain", 12));
    const QByteArray current = R"({"EventRateControl": {"max_event_rate": 40}})";
    writeAll(config->dvsCameraCurrentConfigPath, current);

    // As the main window wires them: the APS panel's values reach the DVS panel's rows by name.
    SidebarApsSettingUI panel;
    SidebarDvsSettingUI dvs;
    QObject::connect(&panel, qOverload<std::string, int>(&SidebarApsSettingUI::signalSetValue), &dvs,
            qOverload<std::string, int>(&SidebarDvsSettingUI::slotParamChangedDelivery));
    build(panel);
    dvs.setEventRateControlToolUI(camera->getTool(ToolType::EventRateControl));
    auto* rate = rowOf<SettingBaseWithLineEdit>(dvs.box(ToolType::EventRateControl), "max_event_rate");
    ASSERT_NE(rate, nullptr);
    // Typing 25 makes the DVS row match the camera. The flush writes that value out, and then the
    // file is set back to 40. Any later write is then visible as a change.
    typeInto(rate, "25");
    dvs.paramFileWriter().flush();
    writeAll(config->dvsCameraCurrentConfigPath, current);

    QSignalSpy ints(&panel, qOverload<std::string, int>(&SidebarApsSettingUI::signalSetValue));
    QSignalSpy bools(&panel, qOverload<std::string, bool>(&SidebarApsSettingUI::signalSetValue));
    QSignalSpy texts(&panel, qOverload<std::string, std::string>(&SidebarApsSettingUI::signalSetValue));
    // sent() reports whether any int emission recorded so far carries this parameter name.
    const auto sent = [&](const std::string& name) {
        for (const auto& args : ints) {
            if (args.at(0).value<std::string>() == name) {
                return true;
            }
        }
        return false;
    };
    // A refresh sends the event rate and the exposure as ints, and sends bools and texts too. The
    // APS gain row shows the camera's 12.
    panel.slotRefreshConfig();
    EXPECT_TRUE(sent("max_event_rate"));
    EXPECT_TRUE(sent("exposure_time"));
    EXPECT_FALSE(bools.isEmpty());
    EXPECT_FALSE(texts.isEmpty()); // enums, e.g. the trail filter's type
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.apsBox(), "gain")->value(), 12);
    dvs.paramFileWriter().flush();
    EXPECT_EQ(readAll(config->dvsCameraCurrentConfigPath), current); // the equal value wrote nothing

    // The exposure cannot be read: it is not sent, the rest is, and nothing reaches the file.
    auto sim = device();
    ASSERT_TRUE(sim);
    // The simulated device fails only its exposure reads. The refresh skips that value, logs its
    // name and still sends the rest.
    sim->setExposureReadFails(true);
    ints.clear();
    QtMessageLog::clear();
    panel.slotRefreshConfig();
    EXPECT_FALSE(sent("exposure_time"));
    EXPECT_TRUE(sent("max_event_rate"));
    EXPECT_TRUE(sent("gain"));
    EXPECT_TRUE(QtMessageLog::contains("exposure_time"));
    dvs.paramFileWriter().flush();
    EXPECT_EQ(readAll(config->dvsCameraCurrentConfigPath), current);
}

TEST_F(ApsPanelSim, AnUnpluggedCameraGivesRedRowsAndFailureTips)
{
    TestHooks hooks;
    SidebarApsSettingUI panel;
    Tips tips(panel);
    build(panel);
    auto sim = device();
    ASSERT_TRUE(sim);
    sim->unplug();

    // Each number row is typed a value other than its own: its maximum if it sits at its minimum,
    // otherwise its minimum. So every row tries a real change, and the unplugged camera refuses
    // it.
    for (auto* row : panel.apsBox()->findChildren<SettingBaseWithLineEdit*>()) {
        typeInto(row, QString::number(row->value() == row->minimum() ? row->maximum() : row->minimum()));
        EXPECT_EQ(borderOf(row), "border: 1px solid #FF6058;") << row->key();
    }
    for (auto* row : panel.apsBox()->findChildren<SettingBaseWithSwitchButton*>()) {
        QTest::mouseClick(row->switchButton(), Qt::LeftButton); // nothing to go back to: no crash
    }
    // The chooser answers are set so that import and export get as far as the camera.
    hooks.openAnswers = {config->fusionDefaultConfigPath};
    hooks.saveAnswers = {dir.filePath("out.json")};
    // Each button paired with the failure tip it must send.
    const struct {
        const char* button;
        const char* tip;
    } presses[] = {{"default_button", "Camera parameters loaded failed."},
                   {"import_button", "Failed to load camera parameters."},
                   {"export_button", "Failed to export camera parameters."}};
    // Each press must send exactly one tip, and that tip must be its failure text.
    for (const auto& press : presses) {
        const int before = static_cast<int>(tips.spy.count());
        QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>(press.button), Qt::LeftButton);
        ASSERT_EQ(tips.spy.count(), before + 1) << press.button;
        EXPECT_EQ(tips.last(), press.tip);
    }
    // Refresh is pressed on the unplugged camera with nothing checked afterwards, only that the
    // test goes on.
    QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>("refresh_button"), Qt::LeftButton);
}

// Screenshots for a person to look at: TAVSCOPE_PANEL_SHOTS=<folder>, under xvfb-run.
TEST_F(ApsPanelSim, Screenshots)
{
    const QString folder = qEnvironmentVariable("TAVSCOPE_PANEL_SHOTS");
    // Without the variable the test is skipped, so normal runs write no images.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "TAVSCOPE_PANEL_SHOTS is not set";
    }
    QDir().mkpath(folder);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        // Only Chinese loads a translator; English uses the untranslated texts.
        QTranslator* translator = language == "zh" ? loadLanguage("zh") : nullptr;
        {
            SidebarApsSettingUI panel;
            panel.resize(320, 700);
            build(panel);
            panel.apsBox()->setFold(false);
            panel.calibrationBox()->setFold(false);
            // The -5 gives the calibration row a value other than its default in the picture.
            typeInto(panel.offsetRow(false), "-5");
            panel.show();
            // The wait until the window is shown, plus a short 50 ms pause, lets the panel paint
            // before it is grabbed.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            QTest::qWait(50);
            EXPECT_TRUE(panel.grab().save(folder + "/aps_panel_" + language + ".png"));
        }
        // The translator is removed, so the next language and later tests see untranslated texts.
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
        }
    }
}

} // namespace
