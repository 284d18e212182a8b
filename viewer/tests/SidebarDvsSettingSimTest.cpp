// The DVS panel on the simulated cameras: what reaches a real tool and the current file.
#include "AppConfig.h"
#include "LanguageLoader.h"
#include "PanelRows.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "SidebarCameraSettingUI.h"
#include "SidebarDvsSettingUI.h"
#include "TestHooks.h"
#include "TrLineEditBase.h"

#include "tavrion/DvsCameraManager.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/Simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using tavrion::ToolType;

namespace {

// The six tool types, in the order buildPanel builds them. The unplug test walks the boxes in this
// order.
constexpr ToolType kBuildOrder[] = {ToolType::Biases,           ToolType::TriggerIn,        ToolType::AntiFlicker,
                                    ToolType::EventRateControl, ToolType::EventTrailFilter, ToolType::ROI};

// The main window's road: the camera first for a lone event camera, then the six builders.
template <class Camera>
void buildPanel(SidebarDvsSettingUI& panel, Camera& camera)
{
    panel.setBiasesToolUI(camera.getTool(ToolType::Biases));
    panel.setTriggerInToolUI(camera.getTool(ToolType::TriggerIn));
    panel.setAntiFlickerToolUI(camera.getTool(ToolType::AntiFlicker));
    panel.setEventRateControlToolUI(camera.getTool(ToolType::EventRateControl));
    panel.setEventTrailFilterToolUI(camera.getTool(ToolType::EventTrailFilter));
    panel.setROIToolUI(camera.getTool(ToolType::ROI));
}

// Finds the line-edit row with this name in the box for this tool type.
SettingBaseWithLineEdit* numberRow(SidebarDvsSettingUI& panel, ToolType type, const std::string& name)
{
    return panelrows::rowOf<SettingBaseWithLineEdit>(panel.box(type), name);
}

class SimPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        tavrion::sim::addDefaultDevices();
        manager.getCameraDescs();
        config = AppConfig::instance();
        // Both paths on the shared AppConfig are saved, so TearDown can put them back.
        saved = {config->dvsCameraCurrentConfigPath, config->dvsDefaultConfigPath};
        // Each test's current-config file is in its own temporary folder.
        current = dir.filePath("current.json");
        config->dvsCameraCurrentConfigPath = current;
        config->dvsDefaultConfigPath = QCoreApplication::applicationDirPath() + "/config/dvs_default_config.json";
    }
    void TearDown() override
    {
        config->dvsCameraCurrentConfigPath = saved.first;
        config->dvsDefaultConfigPath = saved.second;
        tavrion::sim::reset();
    }
    std::shared_ptr<tavrion::DvsCamera> open(const std::string& serial)
    {
        auto camera = manager.openCamera(serial);
        // A failed open is reported with its serial, but null is still returned. Callers assert on
        // it before they use it.
        EXPECT_TRUE(camera) << serial;
        return camera;
    }
    std::string local(const QString& path) const { return path.toLocal8Bit().toStdString(); }

    tavrion::DvsCameraManager manager;
    QTemporaryDir dir;
    AppConfig* config = nullptr;
    std::pair<QString, QString> saved;
    QString current;
};

TEST_F(SimPanel, TunedValuesComeBackWhenTheCameraOpensAgain)
{
    auto camera = open("SIMK4-0001");
    ASSERT_TRUE(camera);
    // The camera's own export is made the current file first, so the file holds every tool's
    // values before the panel writes into it.
    ASSERT_TRUE(camera->exportCameraConfigParams(local(current)));
    {
        SidebarDvsSettingUI panel;
        panel.setCamera(camera);
        buildPanel(panel, *camera);
        auto* bias = numberRow(panel, ToolType::Biases, "bias_diff_on");
        auto* duty = numberRow(panel, ToolType::AntiFlicker, "duty_cycle");
        ASSERT_NE(bias, nullptr);
        ASSERT_NE(duty, nullptr);
        panelrows::typeInto(bias, "25");
        panelrows::typeInto(duty, "75");
    }
    int bias = 0;
    float duty = 0.0F;
    // A different model loads the file and reads back 25 and 75. This shows the typed values
    // reached the current file.
    auto other = open("SIMK5-0001");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->loadCameraConfigParams(local(current)));
    ASSERT_TRUE(other->getTool(ToolType::Biases)->getParam("bias_diff_on", bias));
    ASSERT_TRUE(other->getTool(ToolType::AntiFlicker)->getParam("duty_cycle", duty));
    EXPECT_EQ(bias, 25);
    EXPECT_EQ(duty, 75.0F);
}

TEST_F(SimPanel, DefaultLoadsTheShippedFileWhereItsValuesFit)
{
    // The first model's camera takes the shipped file and the second one does not.
    const std::pair<std::string, bool> cameras[] = {{"SIMK4-0001", true}, {"SIM320-0001", false}};
    for (const auto& [serial, fits] : cameras) {
        auto camera = open(serial);
        ASSERT_TRUE(camera);
        SidebarDvsSettingUI panel;
        QSignalSpy tips(&panel, &SidebarDvsSettingUI::signalShowLeftBottomTips);
        panel.setCamera(camera);
        buildPanel(panel, *camera);
        panel.slotDefaultConfig();
        // At least one tip must have been sent before the last one is read.
        ASSERT_FALSE(tips.isEmpty());
        EXPECT_EQ(tips.last().at(0).toString(),
                  fits ? "Camera parameters loaded successfully." : "Camera parameters loaded failed.")
            << serial;
    }
}

TEST_F(SimPanel, FilesOfOtherModelsApplyWhatTheToolsTake)
{
    TestHooks hooks;
    auto k4 = open("SIMK4-0001");
    auto small = open("SIM320-0001");
    auto fusion = manager.openFusionCamera("SIMKELVRA-0001");
    ASSERT_TRUE(k4 && small && fusion);
    // The combined camera is set to 40 before its export, so that file's event rate fits the event
    // camera.
    ASSERT_TRUE(fusion->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 40));
    const QString smallFile = dir.filePath("small.json");
    const QString fusionFile = dir.filePath("fusion.json");
    ASSERT_TRUE(small->exportCameraConfigParams(local(smallFile)));
    ASSERT_TRUE(fusion->exportCameraConfigParams(local(fusionFile)));

    SidebarDvsSettingUI panel;
    QSignalSpy tips(&panel, &SidebarDvsSettingUI::signalShowLeftBottomTips);
    panel.setCamera(k4);
    buildPanel(panel, *k4);
    // The two loads below take the small camera's file first, then the combined camera's file.
    hooks.openAnswers = {smallFile, fusionFile};
    panel.slotLoadConfig();
    EXPECT_EQ(tips.last().at(0).toString(), "Failed to load camera parameters.");
    // After the failed load, the row must match whatever the camera actually holds. rate stays 0
    // if the read fails.
    int rate = 0;
    k4->getTool(ToolType::EventRateControl)->getParam("max_event_rate", rate);
    EXPECT_EQ(numberRow(panel, ToolType::EventRateControl, "max_event_rate")->value(), rate);
    // The combined camera's file loads, and the row shows its 40.
    panel.slotLoadConfig();
    EXPECT_EQ(tips.last().at(0).toString(), "Camera parameters loaded successfully.");
    EXPECT_EQ(numberRow(panel, ToolType::EventRateControl, "max_event_rate")->value(), 40);
}

// Every int of every tool of a camera.
std::map<std::string, int> intValues(tavrion::FusionCamera& camera)
{
    // Keys are the tool's name and the parameter's name joined by a dot. A map keeps them sorted,
    // so two readings compare entry by entry.
    std::map<std::string, int> values;
    for (const auto& info : camera.getAllToolsInfo()) {
        auto tool = camera.getTool(info.type);
        for (const auto& [name, basic] : tool->getAllParamInfo()) {
            int v = 0;
            // Only Int parameters that read back are kept; the others are left out.
            if (basic.type == tavrion::ToolParameterType::Int && tool->getParam(name, v)) {
                values[info.name + "." + name] = v;
            }
        }
    }
    return values;
}

TEST_F(SimPanel, TheCombinedCameraGetsNoValueOfTheCameraBefore)
{
    auto lone = open("SIMK4-0001");
    auto fusion = manager.openFusionCamera("SIMKELVRA-0001");
    ASSERT_TRUE(lone && fusion);
    // The lone camera gets values of its own, and the refresh below sends them through the panel.
    ASSERT_TRUE(lone->getTool(ToolType::EventRateControl)->setParam("max_event_rate", 20));
    ASSERT_TRUE(lone->getTool(ToolType::Biases)->setParam("bias_diff_on", 30));
    ASSERT_TRUE(lone->getTool(ToolType::ROI)->setParam("x", 64));
    SidebarDvsSettingUI panel;
    panel.setCamera(lone);
    buildPanel(panel, *lone);
    panel.slotRefreshConfig();

    // The combined camera's ints are read before the panel is built on it, then compared after.
    const auto before = intValues(*fusion);
    panel.setCamera(nullptr); // the main window's road for a combined camera
    buildPanel(panel, *fusion);
    // Building on the combined camera with no camera set changes none of its int values.
    EXPECT_EQ(intValues(*fusion), before);
    EXPECT_FALSE(panel.buttonsRow()->isVisible());
    EXPECT_EQ(panel.box(ToolType::TriggerIn), nullptr); // the combined camera has no Trigger In tool
}

TEST_F(SimPanel, AnUnpluggedCameraTurnsRowsRedAndButtonsReportFailure)
{
    TestHooks hooks;
    auto camera = open("SIMK4-0001");
    ASSERT_TRUE(camera);
    SidebarDvsSettingUI panel;
    QSignalSpy tips(&panel, &SidebarDvsSettingUI::signalShowLeftBottomTips);
    panel.setCamera(camera);
    buildPanel(panel, *camera);
    // The simulated event camera is found by kind, serial and its vendor and product IDs, so it
    // can be unplugged.
    auto device = tavrion::sim::findDevice(tavrion::sim::DeviceKind::UsbEvent, "SIMK4-0001", 0x04B4, 0x00F5);
    ASSERT_TRUE(device);
    device->unplug();

    // Boxes the camera has no tool for are null and are skipped.
    for (ToolType type : kBuildOrder) {
        SettingItemBox* box = panel.box(type);
        if (box == nullptr) {
            continue;
        }
        for (auto* row : box->findChildren<SettingBaseWithLineEdit*>()) {
            // As in the APS test, each row is typed a value other than its own, so a change is
            // really tried.
            panelrows::typeInto(row, QString::number(row->value() == row->minimum() ? row->maximum() : row->minimum()));
            // The red is read from the inner line edit, found by object name, not from the row.
            const QString sheet = row->findChild<TrLineEditBase*>("le_tr_line_edit")->styleSheet();
            EXPECT_TRUE(sheet.contains("#FF6058")) << row->key();
        }
        for (auto* row : box->findChildren<SettingBaseWithSwitchButton*>()) {
            const bool before = row->value();
            QTest::mouseClick(row->switchButton(), Qt::LeftButton);
            EXPECT_EQ(row->value(), !before) << row->key(); // no value to go back to
        }
        for (auto* row : box->findChildren<SettingBaseWithComboBox*>()) {
            // Each combo row is handed the value "stc" through its slot, with no check after.
            row->slotItemValueChanged(row->key(), "stc");
        }
    }
    hooks.openAnswers = {config->dvsDefaultConfigPath};
    hooks.saveAnswers = {dir.filePath("out.json")};
    const struct {
        const char* button;
        const char* tip;
    } presses[] = {{"default_button", "Camera parameters loaded failed."},
                   {"refresh_button", nullptr},
                   {"import_button", "Failed to load camera parameters."},
                   {"export_button", "Failed to export camera parameters."}};
    for (const auto& press : presses) {
        const int before = static_cast<int>(tips.count());
        QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>(press.button), Qt::LeftButton);
        if (press.tip != nullptr) {
            ASSERT_EQ(tips.count(), before + 1) << press.button;
            EXPECT_EQ(tips.last().at(0).toString(), press.tip);
        }
    }
}

} // namespace

namespace {

// Screenshots for a person to look at: TAVSCOPE_PANEL_SHOTS=<folder>, under xvfb-run.
TEST_F(SimPanel, Screenshots)
{
    const QString folder = qEnvironmentVariable("TAVSCOPE_PANEL_SHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "TAVSCOPE_PANEL_SHOTS is not set";
    }
    QDir().mkpath(folder);
    // One camera serves both languages.
    auto camera = open("SIMK4-0001");
    ASSERT_TRUE(camera);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        QTranslator* translator = language == "zh" ? loadLanguage("zh") : nullptr;
        {
            SidebarDvsSettingUI panel;
            panel.resize(320, 900);
            panel.setCamera(camera);
            buildPanel(panel, *camera);
            panel.box(ToolType::Biases)->setFold(false);
            panel.box(ToolType::AntiFlicker)->setFold(false);
            // Letters in a number row put the row into its non-number state for the picture.
            panelrows::typeInto(numberRow(panel, ToolType::Biases, "bias_fo"), "abc");
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            QTest::qWait(50);
            EXPECT_TRUE(panel.grab().save(folder + "/dvs_panel_" + language + ".png"));
        }
        {
            // The display panel is shot with no camera, with its box unfolded.
            SidebarCameraSettingUI display;
            display.resize(320, 300);
            display.displayBox()->setFold(false);
            display.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
            QTest::qWait(50);
            EXPECT_TRUE(display.grab().save(folder + "/display_panel_" + language + ".png"));
        }
        // The translator is removed after both panels of this language are destroyed.
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
        }
    }
}

} // namespace
