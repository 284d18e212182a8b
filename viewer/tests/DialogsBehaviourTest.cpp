// What the camera information, general settings and export and cut dialogs do: their filling,
// the ways they close, the settings they store, their choosers, steppers and checks.
#include "AppConfig.h"
#include "ModalAnswerer.h"
#include "ShowCameraInfoUI.h"
#include "TestHooks.h"
#include "TrComboBox.h"
#include "TRComboBoxBase.h"
#include "TrCutRawFile.h"
#include "TrExportVideoUI.h"
#include "TrGeneralSetting.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Looks a child widget up by object name and records a non-fatal failure naming it when it is
// absent, so a renamed widget shows up in the test output; the caller still gets whatever
// findChild returned.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// ---------------------------------------------------------------- camera information

TEST(ShowCameraInfoTest, ShowsDeviceTextsAsPlainTextAndReadsNothingMore)
{
    ShowCameraInfoUI dialog;
    tavrion::CameraDescription d;
    // The device texts carry markup and a control byte, and the labels must give them back
    // unchanged through text().
    d.product = "<b>x</b>";
    d.manufacturer = "<img src=\"/etc/passwd\">\x01";
    // The serial holds two bytes that are not valid UTF-8, and the expected label text is a UTF-8
    // conversion of them rather than a byte-for-byte copy.
    d.serial = std::string("S\xff\xfe-1");
    // An empty firmware argument leaves lb_firm_ver empty. The second call at 57 shows that a
    // later call overwrites both the product and the firmware labels, so one dialog can be filled
    // again.
    dialog.setCameraInfo(d, "");
    EXPECT_EQ(child<QLabel>(dialog, "lb_product")->text(), "<b>x</b>");
    EXPECT_EQ(child<QLabel>(dialog, "lb_manufacturer")->text(), QString::fromUtf8("<img src=\"/etc/passwd\">\x01"));
    EXPECT_EQ(child<QLabel>(dialog, "lb_serial")->text(), QString::fromUtf8("S\xef\xbf\xbd\xef\xbf\xbd-1"));
    EXPECT_TRUE(child<QLabel>(dialog, "lb_firm_ver")->text().isEmpty());
    d.product = "Kelvra";
    dialog.setCameraInfo(d, "Kelvra_V1.7.2");
    EXPECT_EQ(child<QLabel>(dialog, "lb_firm_ver")->text(), "Kelvra_V1.7.2");
    EXPECT_EQ(child<QLabel>(dialog, "lb_product")->text(), "Kelvra");
}

TEST(ShowCameraInfoTest, CloseTitleBarCloseAndEscapeEndTheDialog)
{
    // Each entry closes the dialog in a different way, and all four must end exec() with Rejected,
    // including Return, which goes to the default button.
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* w) { w->findChild<QPushButton*>("pb_close")->click(); },
        [](QWidget* w) { w->findChild<QPushButton*>("pb_win_close")->click(); },
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, // pb_close is the default
    };
    for (const auto& way : ways) {
        // A fresh dialog and answerer are made for each way. The answerer must exist before exec()
        // blocks, and answered() confirms its action took place rather than exec() returning some
        // other way.
        ShowCameraInfoUI dialog;
        ModalAnswerer answerer(way);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(answerer.answered());
    }
}

// ---------------------------------------------------------------- general settings

class GeneralSettingTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, with two existing folders and a config file
    // inside it. The save check needs the folders to exist, and the file that Save writes can be
    // read again at 202. The values set here (Falling Edge, times 5 and 10, RedBlue) are what the
    // later tests compare against.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rawFolder = dir.filePath("raw");
        videoFolder = dir.filePath("video");
        ASSERT_TRUE(QDir().mkpath(rawFolder));
        ASSERT_TRUE(QDir().mkpath(videoFolder));
        // The config outlives every dialog, which receives only the raw pointer from get().
        config = std::make_unique<AppConfig>(dir.filePath("config.ini"));
        config->outputRawFilePath = rawFolder;
        config->videoSavePath = videoFolder;
        config->triggerInRecEnable = true;
        config->triggerInEdgeType = "Falling Edge";
        config->beforeTriggerInSaveTime = 5;
        config->afterTriggerInSaveTime = 10;
        config->dvsColorType = "RedBlue";
    }

    QLineEdit* edit(TrGeneralSetting& d, const char* name) { return child<QLineEdit>(d, name); }
    // The named widgets are TrComboBox wrappers, and the tests work on the inner QComboBox that
    // comboBox() returns.
    QComboBox* combo(TrGeneralSetting& d, const char* name) { return child<TrComboBox>(d, name)->comboBox(); }
    void click(TrGeneralSetting& d, const char* name) { child<QPushButton>(d, name)->click(); }

    QTemporaryDir dir;
    QString rawFolder;
    QString videoFolder;
    std::unique_ptr<AppConfig> config;
};

TEST_F(GeneralSettingTest, ShowsTheStoredValues)
{
    struct Case {
        const char* storedEdge;
        int index;
        const char* storedTheme;
        const char* themeText;
    };
    // Only an exact "Rising Edge" selects index 0; a lowercase or empty stored edge falls to index
    // 1. A stored theme is shown even when it is not among the five entries, and count() stays 5,
    // so an unknown theme is not added as an item.
    const Case cases[] = {
        {"Rising Edge", 0, "Gray", "Gray"},
        {"Falling Edge", 1, "Light", "Light"},
        {"rising edge", 1, "Neon", "Neon"}, // letter case differs: Falling Edge; an unknown theme as stored
        {"", 1, "", ""},
    };
    for (const auto& c : cases) {
        config->triggerInEdgeType = c.storedEdge;
        config->dvsColorType = c.storedTheme;
        TrGeneralSetting dialog(config.get(), nullptr);
        EXPECT_EQ(combo(dialog, "cb_trigger_in_edge")->currentIndex(), c.index) << c.storedEdge;
        // The shown edge text is always one of the two canonical names, never the stored spelling.
        EXPECT_EQ(combo(dialog, "cb_trigger_in_edge")->currentText(), c.index == 0 ? "Rising Edge" : "Falling Edge");
        EXPECT_EQ(combo(dialog, "widget_combobox_color_theme")->currentText(), c.themeText);
        EXPECT_EQ(combo(dialog, "widget_combobox_color_theme")->count(), 5);
        // The edge combo accepts typed text, which is why the save check at 243 has to refuse
        // wrong spellings.
        EXPECT_TRUE(combo(dialog, "cb_trigger_in_edge")->isEditable());
        EXPECT_EQ(edit(dialog, "le_default_file_path")->text(), rawFolder);
        EXPECT_EQ(edit(dialog, "le_default_video_file_path")->text(), videoFolder);
        EXPECT_EQ(edit(dialog, "le_trigger_in_before_time")->text(), "5");
        EXPECT_EQ(edit(dialog, "le_trigger_in_after_time")->text(), "10");
        EXPECT_TRUE(child<QPushButton>(dialog, "sb_trigger_in_rec_enable")->isChecked());
        EXPECT_EQ(child<QTabWidget>(dialog, "tw_settings")->currentIndex(), 0);
    }
}

TEST_F(GeneralSettingTest, PagesFollowTheList)
{
    TrGeneralSetting dialog(config.get(), nullptr);
    auto* list = child<QListWidget>(dialog, "lw_general_setting_items");
    auto* tabs = child<QTabWidget>(dialog, "tw_settings");
    // The tab bar is hidden, so only the list picks the page: row 1 shows tab_2 and row 0 shows
    // tab.
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    list->setCurrentRow(1);
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_2");
    list->setCurrentRow(0);
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tab");
}

TEST_F(GeneralSettingTest, PlusAndMinusStepSecondsByOne)
{
    struct Case {
        const char* text;
        const char* button;
        const char* result;
    };
    // A non-number is treated as 0 by plus (giving 1) but left as it is by minus. Minus stops at
    // 0, plus stops at 4294967295, and minus from there gives 4294967294.
    const Case cases[] = {
        {"abc", "add", "1"}, {"abc", "sub", "abc"}, {"0", "sub", "0"}, {"0", "add", "1"},
        {"4294967295", "add", "4294967295"}, {"4294967295", "sub", "4294967294"}, {"7", "sub", "6"},
    };
    // The names are built from the field; for example "before" with "add" gives
    // le_trigger_in_before_time and pb_add_trigger_in_before_time.
    for (const char* field : {"before", "after"}) {
        for (const auto& c : cases) {
            TrGeneralSetting dialog(config.get(), nullptr);
            const QByteArray edit_ = QByteArray("le_trigger_in_") + field + "_time";
            const QByteArray button = QByteArray("pb_") + c.button + "_trigger_in_" + field + "_time";
            edit(dialog, edit_.constData())->setText(c.text);
            click(dialog, button.constData());
            EXPECT_EQ(edit(dialog, edit_.constData())->text(), c.result) << field << " " << c.text << " " << c.button;
        }
    }
}

TEST_F(GeneralSettingTest, SaveStoresInOrderWritesTheFileAndSignalsOnce)
{
    TrGeneralSetting dialog(config.get(), nullptr);
    QSignalSpy saved(&dialog, &TrGeneralSetting::signalTriggerInSaveFileParamChanged);
    const QString otherRaw = dir.filePath("raw2");
    ASSERT_TRUE(QDir().mkpath(otherRaw));
    edit(dialog, "le_default_file_path")->setText(otherRaw);
    // Clicking the checkable switch flips the stored true to false, which is checked at 194.
    click(dialog, "sb_trigger_in_rec_enable");
    combo(dialog, "cb_trigger_in_edge")->setCurrentIndex(0);
    // Surrounding spaces are trimmed, so " 65536 " stores 65536, and the upper bound 4294967295
    // itself is accepted.
    edit(dialog, "le_trigger_in_before_time")->setText(" 65536 ");
    edit(dialog, "le_trigger_in_after_time")->setText("4294967295");
    combo(dialog, "widget_combobox_color_theme")->setCurrentText("Dark");
    // The dialog is shown first, so isVisible() at 191 proves that Save hid it.
    dialog.show();
    click(dialog, "pb_save");
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(config->outputRawFilePath, otherRaw);
    EXPECT_EQ(config->videoSavePath, videoFolder);
    EXPECT_FALSE(config->triggerInRecEnable);
    EXPECT_EQ(config->triggerInEdgeType, "Rising Edge");
    EXPECT_EQ(config->beforeTriggerInSaveTime, 65536u);
    EXPECT_EQ(config->afterTriggerInSaveTime, 4294967295u);
    EXPECT_EQ(config->dvsColorType, "Dark");
    // The untouched backgroundColor must match in the snapshot as well, not only the edited
    // values.
    EXPECT_EQ(config->snapshot().dvsColorType, "Dark"); // the snapshot other threads read
    EXPECT_EQ(config->snapshot().backgroundColor, config->backgroundColor);

    // A fresh AppConfig on the same file must see the new values, so Save has written the file
    // before it returns.
    AppConfig reread(dir.filePath("config.ini"));
    EXPECT_EQ(reread.outputRawFilePath, otherRaw);
    EXPECT_EQ(reread.dvsColorType, "Dark");
    EXPECT_EQ(reread.afterTriggerInSaveTime, 4294967295u);
}

TEST_F(GeneralSettingTest, SaveWithoutEditsWritesTheSameValuesBack)
{
    // "Neon" is not in the theme list, and a save without edits must not replace it with a listed
    // theme.
    config->dvsColorType = "Neon"; // unknown: saved back unchanged
    TrGeneralSetting dialog(config.get(), nullptr);
    QSignalSpy saved(&dialog, &TrGeneralSetting::signalTriggerInSaveFileParamChanged);
    ModalAnswerer answerer("pb_save");
    EXPECT_EQ(dialog.exec(), QDialog::Rejected); // Save closes; the caller learns of it by the signal
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(config->dvsColorType, "Neon");
    EXPECT_EQ(config->triggerInEdgeType, "Falling Edge");
    EXPECT_EQ(config->beforeTriggerInSaveTime, 5u);
}

TEST_F(GeneralSettingTest, CancelTitleBarCloseAndEscapeTouchNothing)
{
    // "escape" names no widget; the lambda presses Esc for it instead of clicking.
    const char* const ways[] = {"pb_cancel", "pb_win_close", "escape"};
    for (const char* way : ways) {
        TrGeneralSetting dialog(config.get(), nullptr);
        QSignalSpy saved(&dialog, &TrGeneralSetting::signalTriggerInSaveFileParamChanged);
        // These edits are made before closing, and none of them may reach the config or emit the
        // signal.
        edit(dialog, "le_trigger_in_before_time")->setText("99");
        combo(dialog, "widget_combobox_color_theme")->setCurrentText("Light");
        ModalAnswerer answerer([way](QWidget* w) {
            if (QByteArray(way) == "escape") {
                QTest::keyClick(w, Qt::Key_Escape);
            } else {
                w->findChild<QPushButton*>(way)->click();
            }
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << way;
        EXPECT_EQ(saved.count(), 0) << way;
        EXPECT_EQ(config->beforeTriggerInSaveTime, 5u) << way;
        EXPECT_EQ(config->dvsColorType, "RedBlue") << way;
    }
}

TEST_F(GeneralSettingTest, SaveCheckRefusesAndMarksTheField)
{
    struct Case {
        const char* field;
        QString text;
        const char* message;
    };
    const char* const seconds = "Enter a whole number of seconds from 0 to 4294967295.";
    const char* const folder = "This folder does not exist.";
    const char* const edge = "Choose Rising Edge or Falling Edge.";
    // Refused are a unit suffix, a sign, one above the upper bound, a hex prefix, and empty or
    // space-only text; a missing folder and a path that is a file; and edge text differing in
    // case, with a trailing space, or empty. Contrast 185, where spaces around a number are
    // accepted.
    const Case cases[] = {
        {"le_trigger_in_before_time", "5s", seconds}, {"le_trigger_in_before_time", "-1", seconds},
        {"le_trigger_in_after_time", "4294967296", seconds}, {"le_trigger_in_after_time", "+5", seconds},
        {"le_trigger_in_after_time", "0x10", seconds}, {"le_trigger_in_before_time", "", seconds},
        {"le_trigger_in_before_time", "   ", seconds}, {"le_default_file_path", dir.filePath("nope"), folder},
        {"le_default_video_file_path", dir.filePath("config.ini"), folder},
        {"cb_trigger_in_edge", "rising edge", edge}, {"cb_trigger_in_edge", "Rising Edge ", edge},
        {"cb_trigger_in_edge", "", edge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.text.toStdString() + "'");
        TrGeneralSetting dialog(config.get(), nullptr);
        QSignalSpy saved(&dialog, &TrGeneralSetting::signalTriggerInSaveFileParamChanged);
        // The window is shown and activated so that QApplication::focusWidget() at 285 can point
        // at the refused field.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The second page is selected first, so the check at 290 proves that a refusal switches
        // back to the page that holds the field.
        child<QListWidget>(dialog, "lw_general_setting_items")->setCurrentRow(1);
        QWidget* marked = nullptr;
        if (QByteArray(c.field) == "cb_trigger_in_edge") {
            combo(dialog, c.field)->setCurrentText(c.text);
            marked = combo(dialog, c.field);
        } else {
            edit(dialog, c.field)->setText(c.text);
            marked = edit(dialog, c.field);
        }
        click(dialog, "pb_save");
        // Lets pending focus and style changes take effect before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(saved.count(), 0);
        EXPECT_TRUE(dialog.isVisible());
        auto* tip = child<QLabel>(dialog, "lb_error_tip");
        EXPECT_FALSE(tip->isHidden());
        EXPECT_EQ(tip->text(), c.message);
        EXPECT_EQ(QApplication::focusWidget(), marked);
        // For the edge combo the red border sits on the inner comboBoxWidget of the TrComboBox;
        // for an edit it sits on the edit itself.
        const QString sheet = QByteArray(c.field) == "cb_trigger_in_edge"
                                  ? child<QWidget>(*child<TrComboBox>(dialog, "cb_trigger_in_edge"), "comboBoxWidget")->styleSheet()
                                  : edit(dialog, c.field)->styleSheet();
        EXPECT_TRUE(sheet.contains("#FF6058")) << sheet.toStdString();
        EXPECT_EQ(child<QTabWidget>(dialog, "tw_settings")->currentIndex(), 0); // the refused field is shown
        // A refused save writes nothing to the config.
        EXPECT_EQ(config->beforeTriggerInSaveTime, 5u);
        EXPECT_EQ(config->outputRawFilePath, rawFolder);
        EXPECT_EQ(config->triggerInEdgeType, "Falling Edge");
        // Each dialog was shown, so it is closed before the next case.
        dialog.close();
    }
}

TEST_F(GeneralSettingTest, FolderChoosersStartInTheStoredFolder)
{
    // Only one answer is queued, so the second and third chooser calls behave as cancelled and
    // leave the text as it was. The calls list records each call's caption and starting folder.
    TestHooks hooks;
    TrGeneralSetting dialog(config.get(), nullptr);
    const QString picked = dir.filePath("picked");
    hooks.dirAnswers = {picked};
    click(dialog, "pb_select_dir");
    EXPECT_EQ(edit(dialog, "le_default_file_path")->text(), picked);
    click(dialog, "pb_select_dir"); // cancelled: the text stays
    EXPECT_EQ(edit(dialog, "le_default_file_path")->text(), picked);
    click(dialog, "pb_select_video_save_path");
    EXPECT_EQ(edit(dialog, "le_default_video_file_path")->text(), videoFolder);
    ASSERT_EQ(hooks.calls.size(), 3u);
    EXPECT_EQ(hooks.calls[0].caption, "Select Directory");
    EXPECT_EQ(hooks.calls[0].dir, rawFolder);
    EXPECT_EQ(hooks.calls[1].dir, rawFolder); // the stored folder, not the one just picked
    EXPECT_EQ(hooks.calls[2].dir, videoFolder);
}

// Saves on the GUI thread while another thread reads the snapshot as the trigger callback does.
TEST_F(GeneralSettingTest, SavesWhileAnotherThreadTakesSnapshots)
{
    // The pair starts with after = before + 1000, a relation that every save in the loop keeps.
    // publish() makes the snapshot hold that pair before the reader starts.
    config->beforeTriggerInSaveTime = 0;
    config->afterTriggerInSaveTime = 1000;
    config->publish();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Each Save writes the before and after times as one pair.
            const AppConfigValues values = config->snapshot();
            if (values.afterTriggerInSaveTime != values.beforeTriggerInSaveTime + 1000) {
                torn.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    TrGeneralSetting dialog(config.get(), nullptr);
    // The last pass, i = 199, stores before 199 and edge index 199 % 2 = 1, which is Falling Edge,
    // as checked at 345 and 346.
    for (int i = 0; i < 200; ++i) {
        edit(dialog, "le_trigger_in_before_time")->setText(QString::number(i));
        edit(dialog, "le_trigger_in_after_time")->setText(QString::number(i + 1000));
        combo(dialog, "cb_trigger_in_edge")->setCurrentIndex(i % 2);
        click(dialog, "pb_save");
    }
    stop = true;
    reader.join();
    EXPECT_EQ(config->snapshot().beforeTriggerInSaveTime, 199u);
    EXPECT_EQ(config->snapshot().triggerInEdgeType, "Falling Edge");
    EXPECT_EQ(torn.load(), 0);
    // At least one snapshot must have been read, or torn == 0 would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

// ---------------------------------------------------------------- export and cut twins

struct Twin {
    const char* name;
    // Builds a new dialog of either type. Both types convert to TrRecordingRangeDialog, so every
    // test drives them through the same interface.
    std::function<std::unique_ptr<TrRecordingRangeDialog>()> make;
};

class TwinTest : public ::testing::TestWithParam<Twin> {
protected:
    // Each test case gets its own dialog from the parameter's factory.
    std::unique_ptr<TrRecordingRangeDialog> dialog = GetParam().make();
    QLineEdit* edit(const char* name) { return child<QLineEdit>(*dialog, name); }
    void click(const char* name) { child<QPushButton>(*dialog, name)->click(); }
};

TEST_P(TwinTest, GettersRoundTripAndJoin)
{
    // 2^32 + 5 and UINT64_MAX round-trip, so times are kept as full 64-bit values.
    dialog->setStartTime((uint64_t{1} << 32) + 5);
    dialog->setEndTime(UINT64_MAX);
    EXPECT_EQ(dialog->startTime(), (uint64_t{1} << 32) + 5);
    EXPECT_EQ(dialog->endTime(), UINT64_MAX);
    // A non-number, empty text, and 2^64 (one past the maximum) all read as 0 from startTime(),
    // while startTimeText() returns the raw text.
    for (const char* bad : {"123abc", "", "18446744073709551616"}) {
        edit("le_start_time")->setText(bad);
        EXPECT_EQ(dialog->startTime(), 0u) << bad;
        EXPECT_EQ(dialog->startTimeText(), bad);
    }
    // The path is joined with one slash and a trailing slash is kept: "/a/" gives "/a//x.raw", and
    // "/a" gives "/a/x.raw".
    dialog->setSaveDir("/a/");
    dialog->setFileName("x.raw");
    EXPECT_EQ(dialog->outputFilePath(), "/a//x.raw");
    dialog->setSaveDir("/a");
    EXPECT_EQ(dialog->outputFilePath(), "/a/x.raw");
    EXPECT_EQ(dialog->saveDir(), "/a");
    EXPECT_EQ(dialog->fileName(), "x.raw");
}

TEST_P(TwinTest, PlusAndMinusStepOneSecondWithinTheRange)
{
    struct Case {
        const char* text;
        const char* button;
        const char* result;
    };
    // One step is 1,000,000. Minus stops at 0 (500000 gives 0), plus stops at
    // 18446744073709551615, and a non-number is left unchanged by both buttons, unlike the plus
    // button of the general settings.
    const Case cases[] = {
        {"5000000", "plus", "6000000"}, {"5000000", "sub", "4000000"}, {"500000", "sub", "0"},
        {"0", "sub", "0"}, {"abc", "plus", "abc"}, {"abc", "sub", "abc"},
        {"18446744073709551000", "plus", "18446744073709551615"},
    };
    for (const char* field : {"start", "end"}) {
        for (const auto& c : cases) {
            const QByteArray editName = QByteArray("le_") + field + "_time";
            edit(editName.constData())->setText(c.text);
            // The same dialog serves every case, so each case sets its text before clicking.
            click((QByteArray("pb_") + field + "_time_" + c.button).constData());
            EXPECT_EQ(edit(editName.constData())->text(), c.result) << field << " " << c.text << " " << c.button;
        }
    }
}

TEST_P(TwinTest, ChooserStartsInTheFieldAndCancelKeepsIt)
{
    TestHooks hooks;
    // The chooser starts in the folder currently typed in the field, and with no answer queued the
    // first call behaves as cancelled and keeps it.
    dialog->setSaveDir("/typed/folder");
    click("pb_select_dir");
    EXPECT_EQ(dialog->saveDir(), "/typed/folder");
    hooks.dirAnswers = {"/chosen"};
    click("pb_select_dir");
    EXPECT_EQ(dialog->saveDir(), "/chosen");
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[0].dir, "/typed/folder");
    EXPECT_FALSE(hooks.calls[0].caption.isEmpty());
}

TEST_P(TwinTest, BareDialogAcceptsAnEndBeforeTheStartAndClosesRejected)
{
    // Without an accept check, an end before the start is not refused.
    dialog->setStartTime(9);
    dialog->setEndTime(1);
    {
        ModalAnswerer answerer("pb_save");
        EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    }
    {
        // Return pressed inside the file name edit accepts the dialog as well.
        ModalAnswerer answerer([](QWidget* w) { QTest::keyClick(w->findChild<QLineEdit*>("le_file_name"), Qt::Key_Return); });
        EXPECT_EQ(dialog->exec(), QDialog::Accepted); // Return is the primary button
    }
    // The same dialog is run again for each way, and each one must end with Rejected.
    for (const char* way : {"pb_cancel", "pb_win_close", "escape"}) {
        ModalAnswerer answerer([way](QWidget* w) {
            if (QByteArray(way) == "escape") {
                QTest::keyClick(w, Qt::Key_Escape);
            } else {
                w->findChild<QPushButton*>(way)->click();
            }
        });
        EXPECT_EQ(dialog->exec(), QDialog::Rejected) << way;
    }
}

TEST_P(TwinTest, AcceptCheckDecidesAndMayRenameTheFile)
{
    int calls = 0;
    bool pass = false;
    dialog->setFileName("clip");
    // The check runs on every Save click. When it fails, the dialog stays shown with result
    // Rejected. When it passes, its rename survives the accept, so "clip" becomes "clip.raw".
    dialog->setAcceptCheck([&] {
        ++calls;
        if (pass) {
            dialog->setFileName(dialog->fileName() + ".raw");
        }
        return pass;
    });
    dialog->show();
    click("pb_save");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    pass = true;
    click("pb_save");
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->fileName(), "clip.raw");
}

// Every TwinTest runs twice, once per dialog type, and the third argument names the instances
// Export and Cut.
INSTANTIATE_TEST_SUITE_P(Twins, TwinTest,
                         ::testing::Values(Twin{"Export", [] { return std::make_unique<TrExportVideoUI>(); }},
                                           Twin{"Cut", [] { return std::make_unique<TrCutRawFile>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
