// The four dialogs' forms: object names, texts and looks found by name, the frameless title bar,
// which button answers Return, and (with TAVSCOPE_DIALOG_SHOTS set to a folder) screenshots of them
// and of the camera list in both languages, drawn with the program's font.
#include "ApplicationFont.h"
#include "CamerasList.h"
#include "DialogChrome.h"
#include "LanguageLoader.h"
#include "ShowCameraInfoUI.h"
#include "TrCutRawFile.h"
#include "TrEthCameraConfigTool.h"
#include "TrExportVideoUI.h"
#include "TrGeneralSetting.h"
#include "TrWindowAgent.h"
#include "AppConfig.h"

#include "tavrion/Simulation.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Pairs an object name with the text its widget must show.
struct Text {
    const char* object;
    const char* text;
};

// Reads the visible text of a label, button or line edit; any other widget type gives an empty
// string.
QString widgetText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    return QString();
}

// Each named widget must exist and show exactly its text. A missing widget makes the assertion
// return from this helper with a failure that names the object, while the calling test goes on.
void expectTexts(QDialog& dialog, std::initializer_list<Text> texts)
{
    for (const auto& t : texts) {
        auto* w = dialog.findChild<QWidget*>(t.object);
        ASSERT_NE(w, nullptr) << t.object;
        EXPECT_EQ(widgetText(w).toStdString(), t.text) << t.object;
    }
}

// Frameless on its agent with widget_title_name as title bar; only `defaultButton` answers Return.
void expectChrome(QDialog& dialog, TrWindowAgent* agent, const char* defaultButton)
{
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    // Masking with WindowType_Mask keeps only the window type, so this requires a plain dialog;
    // the frameless flag checked above is a separate hint.
    EXPECT_EQ((dialog.windowFlags() & Qt::WindowType_Mask), Qt::Dialog);
    EXPECT_EQ(agent->titleBar(), dialog.findChild<QWidget*>("widget_title_name"));
    EXPECT_EQ(agent->systemButton(TrWindowAgent::Close), dialog.findChild<QAbstractButton*>("pb_win_close"));
    // Every push button in the dialog is checked, title-bar ones included: none may be
    // auto-default, and only the named one may be default, so a null name means no default button
    // at all.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_EQ(button->isDefault(), defaultButton && button->objectName() == defaultButton)
            << button->objectName().toStdString();
    }
}

// Primary buttons must carry the "look" property "primary" and exactly the shared dialog style
// sheet, while secondary ones only need the property. The colour checks below pin values that
// shared sheet must contain.
void expectLook(QDialog& dialog, std::initializer_list<const char*> primary, std::initializer_list<const char*> secondary)
{
    for (const char* name : primary) {
        auto* b = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->property("look").toString(), "primary") << name;
        EXPECT_EQ(b->styleSheet(), DialogChrome::buttonStyleSheet()) << name;
    }
    for (const char* name : secondary) {
        auto* b = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->property("look").toString(), "secondary") << name;
    }
    EXPECT_TRUE(DialogChrome::buttonStyleSheet().contains("background-color: #004B6A"));
    EXPECT_TRUE(DialogChrome::buttonStyleSheet().contains("#E5ECF0"));
    EXPECT_TRUE(DialogChrome::buttonStyleSheet().contains("#002D40"));
}

class DialogFormsTest : public ::testing::Test {
protected:
    // Each test starts from a reset simulation and a settings file inside a temporary folder.
    // TearDown resets the simulation again, so devices added by one test do not carry over into
    // the next.
    void SetUp() override
    {
        tavrion::sim::reset();
        ASSERT_TRUE(dir.isValid());
        config = std::make_unique<AppConfig>(dir.filePath("config.ini"));
    }
    void TearDown() override
    {
        tavrion::sim::reset();
    }
    QTemporaryDir dir;
    std::unique_ptr<AppConfig> config;
};

TEST_F(DialogFormsTest, CameraInfo)
{
    ShowCameraInfoUI dialog;
    EXPECT_EQ(dialog.objectName(), "ShowCameraInfoUI");
    EXPECT_EQ(dialog.windowTitle(), "Form");
    EXPECT_EQ(dialog.size(), QSize(272, 230));
    expectTexts(dialog, {{"lb_title", "Camera Info"}, {"label", "Product: "}, {"label_2", "Manufacturer:"},
                         {"label_7", "Firmware version :"}, {"label_5", "Serial :"}, {"pb_close", "Close"},
                         {"lb_product", ""}, {"lb_manufacturer", ""}, {"lb_firm_ver", ""}, {"lb_serial", ""}});
    // The four value labels show camera-supplied text as plain text, so markup characters in it
    // are shown literally, while the title label takes rich text.
    for (const char* value : {"lb_product", "lb_manufacturer", "lb_firm_ver", "lb_serial"}) {
        EXPECT_EQ(dialog.findChild<QLabel*>(value)->textFormat(), Qt::PlainText) << value;
    }
    EXPECT_EQ(dialog.findChild<QLabel*>("lb_title")->textFormat(), Qt::RichText);
    EXPECT_GE(dialog.findChild<QLabel*>("label_7")->minimumWidth(), 140);
    // Close is this dialog's default button and has the secondary look; the dialog has no primary
    // button.
    expectChrome(dialog, dialog.windowAgent(), "pb_close");
    expectLook(dialog, {}, {"pb_close"});
}

TEST_F(DialogFormsTest, GeneralSettings)
{
    TrGeneralSetting dialog(config.get(), nullptr);
    EXPECT_EQ(dialog.objectName(), "TrGeneralSetting");
    EXPECT_EQ(dialog.windowTitle(), "TrGerenalSetting");
    EXPECT_EQ(dialog.size(), QSize(646, 437));
    expectTexts(dialog, {{"lb_title", "General Settings"}, {"lb_title_2", "File Settings"},
                         {"label", "Default Out Raw File Path"}, {"label_2", "Default Video File Path"},
                         {"lb_title_3", "Trigger In File Save Settings"}, {"label_6", "Enable"},
                         {"label_8", "Trigger Edge"}, {"label_5", "Before Trigger In Save Time (sec):"},
                         {"label_7", "After Trigger In Save Time (sec):"}, {"lb_title_4", "Events Color"},
                         {"label_3", "Theme"}, {"pb_cancel", "Cancel"}, {"pb_save", "Save"}, {"pb_win_close", ""}});
    // The side list holds exactly the two pages File and Style and is capped at 150 pixels wide.
    auto* items = dialog.findChild<QListWidget*>("lw_general_setting_items");
    ASSERT_EQ(items->count(), 2);
    EXPECT_EQ(items->item(0)->text(), "File");
    EXPECT_EQ(items->item(1)->text(), "Style");
    EXPECT_EQ(items->maximumWidth(), 150);
    // The error tip exists from the start but is hidden in a fresh dialog.
    auto* error = dialog.findChild<QLabel*>("lb_error_tip");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isHidden());
    EXPECT_TRUE(error->styleSheet().contains("#FF6058"));
    // The trigger-in enable control is a checkable push button that its style sheet draws with a
    // switch image.
    auto* enable = dialog.findChild<QPushButton*>("sb_trigger_in_rec_enable");
    EXPECT_TRUE(enable->isCheckable());
    EXPECT_TRUE(enable->styleSheet().contains(":/img/assets/btn_switch_enable.svg"));
    EXPECT_TRUE(dialog.findChild<QPushButton*>("pb_select_dir")->styleSheet().contains(":/img/assets/btn_list_file.svg"));
    expectChrome(dialog, dialog.windowAgent(), "pb_save");
    expectLook(dialog, {"pb_save"}, {"pb_cancel"});
}

// One of the two forms built through the shared TrRecordingRangeDialog base: make creates it, and
// the other fields give the size, title, Save button text and initial file name it must show.
struct TwinForm {
    const char* name;
    std::function<std::unique_ptr<TrRecordingRangeDialog>()> make;
    QSize size;
    const char* title;
    const char* save;
    const char* initialName;
};

TEST_F(DialogFormsTest, ExportAndCutTwins)
{
    // Export and Cut share every field name and label; they differ only in size, title, Save text
    // and the ending of the initial name.
    const TwinForm forms[] = {
        {"TrExportVideoUI", [] { return std::make_unique<TrExportVideoUI>(); }, QSize(346, 225), "Export a video",
         "Export", "xxx.mp4"},
        {"TrCutRawFile", [] { return std::make_unique<TrCutRawFile>(); }, QSize(326, 231), "Cut Recording", "Cut",
         "xxx.raw"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        auto dialog = f.make();
        EXPECT_EQ(dialog->objectName(), f.name);
        EXPECT_EQ(dialog->windowTitle(), f.name);
        EXPECT_EQ(dialog->size(), f.size);
        expectTexts(*dialog, {{"lb_title", f.title}, {"pb_save", f.save}, {"le_file_name", f.initialName},
                              {"label_3", "Start Time"}, {"label_2", "End Time"}, {"label", "Save File Path"},
                              {"label_4", "File Name"}, {"pb_cancel", "Cancel"}, {"le_start_time", ""},
                              {"le_end_time", ""}, {"le_save_file_path", ""}});
        // Only the horizontal alignment bits are compared, so a vertical alignment set alongside
        // them does not matter.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("le_start_time")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        for (const char* box : {"widget_start_time", "widget_end_time", "widget_save_file_path"}) {
            EXPECT_TRUE(dialog->findChild<QWidget*>(box)->styleSheet().contains("#A7A7A7")) << box;
        }
        EXPECT_TRUE(dialog->findChild<QPushButton*>("pb_start_time_plus")
                        ->styleSheet()
                        .contains(":/img/assets/btn_setting_plus.svg"));
        expectChrome(*dialog, dialog->windowAgent(), "pb_save");
        expectLook(*dialog, {"pb_save"}, {"pb_cancel"});
    }
}

TEST_F(DialogFormsTest, EthernetConfiguration)
{
    TrEthCameraConfigTool dialog;
    EXPECT_EQ(dialog.objectName(), "TrEthCameraConfigTool");
    EXPECT_EQ(dialog.windowTitle(), "Form");
    EXPECT_EQ(dialog.size(), QSize(396, 380));
    expectTexts(dialog, {{"lb_title", "Eth Camera Config"}, {"label_3", "Camera List"}, {"label", "Product: "},
                         {"label_2", "Manufacturer:"}, {"label_7", "Firmware version :"}, {"label_5", "Serial :"},
                         {"label_6", "IP:"}, {"label_8", "Subnet Mask:"}, {"label_9", "Gateway:"},
                         {"pb_refresh", "Refresh"}, {"pb_config", "Config"}, {"pb_close", "Close"}, {"le_ip", ""},
                         {"le_subnet_mask", ""}, {"le_gateway", ""}});
    EXPECT_EQ(dialog.findChild<QListWidget*>("listWidget_cameras")->iconSize(), QSize(24, 24));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("le_ip")->maximumWidth(), 200);
    // Unlike the other dialogs, this one must stay on top of other windows and has no default
    // button, so Return presses nothing.
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    expectChrome(dialog, dialog.windowAgent(), nullptr);
    expectLook(dialog, {"pb_refresh", "pb_config"}, {"pb_close"});
    QSignalSpy done(&dialog, &TrEthCameraConfigTool::signalShowLeftBottomTips);
    EXPECT_TRUE(done.wait(5000)); // let the first refresh end before the dialog goes
}

// Screenshots for a person to look at: TAVSCOPE_DIALOG_SHOTS=<folder>, under xvfb-run.
TEST_F(DialogFormsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("TAVSCOPE_DIALOG_SHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "TAVSCOPE_DIALOG_SHOTS is not set";
    }
    // Creates the folder, along with any missing parents.
    QDir().mkpath(folder);
    ApplicationFont::install(); // drawn as the program draws them
    tavrion::sim::addDefaultDevices();
    // These settings are what the General Settings dialog shows in its shots.
    config->outputRawFilePath = dir.path();
    config->videoSavePath = dir.path();
    config->triggerInEdgeType = "Rising Edge";
    config->beforeTriggerInSaveTime = 5;
    config->afterTriggerInSaveTime = 10;
    config->dvsColorType = "Dark";
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        // English uses no translator. For Chinese, a translator is loaded before the dialogs are
        // built and removed after the pass, so each language's shots carry only its own texts.
        QTranslator* translator = language == "zh" ? loadLanguage("zh") : nullptr;
        const auto shoot = [&](QDialog& dialog, const QString& name) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Waits another 50 ms after the window is exposed before grabbing its pixels.
            QTest::qWait(50);
            EXPECT_TRUE(dialog.grab().save(folder + "/" + name + "_" + language + ".png"));
        };
        {
            // Each dialog lives in its own block, so it is destroyed before the next one is built;
            // the list gets two cameras with only their serials set.
            std::vector<tavrion::CameraDescription> cameras(2);
            cameras[0].serial = "SIMK4-0001";
            cameras[1].serial = "SIMKELVRA-0001";
            CamerasList list(cameras, nullptr);
            shoot(list, "camera_list");
        }
        {
            ShowCameraInfoUI info;
            tavrion::CameraDescription d;
            d.product = "Kelvra";
            d.manufacturer = "Tavrion";
            d.serial = "SIMKELVRA-0001";
            info.setCameraInfo(d, "Kelvra_V1.7.2");
            shoot(info, "camera_info");
        }
        {
            TrGeneralSetting general(config.get(), nullptr);
            shoot(general, "general_file");
            // Row 1 is the Style page; going back to row 0 before the refusal keeps the File page,
            // which holds the bad field, in view.
            general.findChild<QListWidget*>("lw_general_setting_items")->setCurrentRow(1);
            shoot(general, "general_style");
            general.findChild<QListWidget*>("lw_general_setting_items")->setCurrentRow(0);
            // "5s" is a text the settings check refuses for the before-trigger field, so the third
            // shot catches the dialog after a refused Save.
            general.findChild<QLineEdit*>("le_trigger_in_before_time")->setText("5s");
            general.findChild<QPushButton*>("pb_save")->click();
            shoot(general, "general_refused");
        }
        {
            TrExportVideoUI exporter;
            exporter.setStartTime(1000);
            exporter.setEndTime(25000000);
            exporter.setSaveDir(dir.path());
            exporter.setFileName("2026-12-16_14-40-00.mp4");
            shoot(exporter, "export");
        }
        {
            TrCutRawFile cutter;
            cutter.setStartTime(1000);
            cutter.setEndTime(25000000);
            cutter.setSaveDir(dir.path());
            shoot(cutter, "cut");
        }
        {
            TrEthCameraConfigTool eth;
            // The spy is made before show, so the signal from the first refresh is not missed; the
            // shot waits for that signal.
            QSignalSpy tips(&eth, &TrEthCameraConfigTool::signalShowLeftBottomTips);
            eth.show();
            ASSERT_TRUE(tips.wait(5000));
            shoot(eth, "eth");
            // 300 is out of range for a part of an IP address, so pressing Config is refused, and
            // that state is shot.
            eth.findChild<QLineEdit*>("le_ip")->setText("192.168.1.300");
            eth.findChild<QPushButton*>("pb_config")->click();
            shoot(eth, "eth_refused");
        }
        if (translator) {
            QCoreApplication::removeTranslator(translator);
        }
    }
}

} // namespace
