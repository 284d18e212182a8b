// The main window around recordings: its menus, panels, keys, texts, toasts and the replace
// question, and recordings opened through the chooser hook, played, cut and closed.
#include "AppConfig.h"
#include "FakeDvsFileReader.h"
#include "MainWidget.h"
#include "ModalAnswerer.h"
#include "QtMessageLog.h"
#include "TestHooks.h"
#include "TrEventProcessor.h"
#include "TrThreeHandleSlider.h"

#include <tavrion/DvsFileInfo.h>
#include <tavrion/RawFileReader.h>
#include <tavrion/RawRecordingWriter.h>
#include <tavrion/SyntheticEventGenerator.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pumps events for up to 10 ms per pass, plus a 1 ms wait, so that queued signals and
// worker-thread results can arrive between checks. The condition is tested before the clock, so a
// condition that holds on the last pass still returns true. The result is false only after more
// than limitMs (default 60000) has passed.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// Separators become an em dash, so a whole menu, including where its separators fall, compares as
// one QStringList.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    return out;
}

// A generated recording of `durationUs` at `rate` events per second, starting at 1000 µs.
QString writeRecording(const QTemporaryDir& dir, const QString& name, uint64_t durationUs, uint32_t rate)
{
    // The fixed seed makes every run generate the same events. The header's start timestamp is set
    // to match the generator's first time. An empty QString signals a failed write, which callers
    // check with isEmpty.
    tavrion::SyntheticStreamOptions options;
    options.seed = 7;
    options.startTime = 1000;
    options.eventRate = rate;
    tavrion::SyntheticEventGenerator generator(options);
    tavrion::DvsFileInfo info;
    info.dvs_start_timestamp = options.startTime;
    info.serial_number = "PLAYBACK";
    const QString path = dir.filePath(name);
    if (!tavrion::RawRecordingWriter::writeFile(path.toStdString(), info, generator.next(durationUs).bytes)) {
        return QString();
    }
    return path;
}

// The expected lists fix both the order of entries and the place of each separator in every menu.
TEST(MainWidgetMenus, EntriesOrderAndParents)
{
    MainWidget window;
    EXPECT_EQ(entries(window.fileMenu()),
              QStringList({"Open Recording", "—", "Save as...", "Cut Recording", "—", "Quit"}));
    EXPECT_EQ(entries(window.deviceMenu()), QStringList({"Open Camera", "—", "Camera Info"}));
    EXPECT_EQ(entries(window.settingMenu()), QStringList({"General Setting", "EN/中文"}));
    EXPECT_EQ(entries(window.toolsMenu()), QStringList({"IP Configuration"}));
    EXPECT_EQ(entries(window.helpMenu()), QStringList({"About us"}));
    EXPECT_EQ(entries(window.viewerSettingMenu()), QStringList({"Toggle Start/End Point", "—"}));
    // Only the File menu is owned by the window; the setting and help menus have no parent.
    EXPECT_EQ(window.fileMenu()->parent(), &window);
    EXPECT_EQ(window.settingMenu()->parent(), nullptr);
    EXPECT_EQ(window.helpMenu()->parent(), nullptr);
    EXPECT_TRUE(window.startEndPointAction()->isCheckable());
    EXPECT_FALSE(window.startEndPointAction()->isChecked());
    EXPECT_TRUE(window.saveAsAction()->isVisible());
    EXPECT_TRUE(window.cutRecordingAction()->isVisible());
    // The File menu opens from the pb_menu_file button.
    EXPECT_EQ(window.findChild<QPushButton*>("pb_menu_file")->menu(), window.fileMenu());

    // The pop-up's toggle switches the slider between one and three handles.
    window.startEndPointAction()->trigger();
    // The first trigger checks the action and gives three handles; the second unchecks it and
    // returns to one.
    EXPECT_EQ(window.timeSlider()->handleMode(), 3);
    window.startEndPointAction()->trigger();
    EXPECT_EQ(window.timeSlider()->handleMode(), 1);
}

TEST(MainWidgetMenus, AboutUsOpensThePageOnlyWhenAccepted)
{
    MainWidget window;
    // Runs once with the accepting button and once with the closing one. TestHooks is recreated on
    // each pass, so count("url") sees only that pass: 1 for pb_open and 0 for pb_close.
    for (const char* answer : {"pb_open", "pb_close"}) {
        SCOPED_TRACE(answer);
        TestHooks hooks;
        ModalAnswerer answerer(answer);
        window.helpMenu()->actions().at(0)->trigger();
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(hooks.count("url"), QString(answer) == "pb_open" ? 1 : 0);
    }
}

TEST(MainWidgetMenus, LanguageLaterChangesNothingRestartSwitchesAndStartsOnce)
{
    MainWidget window;
    AppConfig* config = window.settings();
    const QString before = config->language;
    {
        TestHooks hooks;
        ModalAnswerer answerer("pb_close");
        // Action 1 of the setting menu is "EN/中文". With pb_close the language stays as it was and
        // nothing is started.
        window.settingMenu()->actions().at(1)->trigger();
        EXPECT_EQ(config->language, before);
        EXPECT_EQ(hooks.count("start"), 0);
    }
    {
        TestHooks hooks;
        ModalAnswerer answerer("pb_open");
        window.settingMenu()->actions().at(1)->trigger();
        // With pb_open the language flips between "en" and "zh", and the application's own
        // executable is started exactly once.
        EXPECT_EQ(config->language, before == "en" ? QString("zh") : QString("en"));
        ASSERT_EQ(hooks.count("start"), 1);
        EXPECT_EQ(hooks.calls.back().arguments.value(0), QCoreApplication::applicationFilePath());
    }
    // Puts back and saves the language as it was before the test, so the stored setting does not
    // drift across runs.
    config->language = before;
    config->save();
}

TEST(MainWidgetPanels, ViewerTypeCyclesAndSidePanelsAreExclusive)
{
    MainWidget window;
    QSignalSpy types(&window, &MainWidget::signalSetViewerShowType);
    auto* typeButton = window.findChild<QPushButton*>("pb_viewer_type");
    // Four clicks give 0, 1, 2, 0: three viewer types that wrap around, each with its own button
    // style sheet. Every click emits once, and the second emission (type 1) carries STREAM_FRAMES.
    for (int expected : {0, 1, 2, 0}) {
        typeButton->click();
        EXPECT_EQ(window.viewerType(), expected);
        EXPECT_EQ(typeButton->styleSheet(), MainWidget::viewerTypeStyleSheet(expected));
    }
    ASSERT_EQ(types.count(), 4);
    EXPECT_EQ(types.at(1).at(0).value<tavrion::STREAM_TYPE>(), tavrion::STREAM_FRAMES);

    // The window is shown because isVisible stays false for widgets whose window was never shown.
    window.show();
    auto* display = window.findChild<QPushButton*>("pb_fold_setting");
    auto* dvs = window.findChild<QPushButton*>("pb_fold_dvs_setting");
    auto* aps = window.findChild<QPushButton*>("pb_fold_aps_setting");
    auto* frame = window.findChild<QFrame*>("frame_setting");
    dvs->click();
    EXPECT_TRUE(window.dvsPanel()->isVisible());
    EXPECT_FALSE(window.displayPanel()->isVisible());
    EXPECT_FALSE(window.apsPanel()->isVisible());
    EXPECT_FALSE(display->isChecked());
    // Opening a side panel widens frame_setting to 500.
    EXPECT_EQ(frame->maximumWidth(), 500);
    aps->click();
    EXPECT_TRUE(window.apsPanel()->isVisible());
    EXPECT_FALSE(window.dvsPanel()->isVisible());
    EXPECT_FALSE(dvs->isChecked());
    // A second click on the open APS button closes it, leaving no panel open, and the frame
    // shrinks back to the side bar's width.
    aps->click();
    EXPECT_FALSE(window.apsPanel()->isVisible());
    EXPECT_EQ(frame->maximumWidth(), window.findChild<QWidget*>("widget_side_bar")->width());
}

TEST(MainWidgetKeys, SpaceTogglesWithoutClickAndStepsReachDisabledButtonsFromThePicture)
{
    MainWidget window;
    window.show();
    auto* play = window.findChild<QPushButton*>("pb_play");
    auto* prv = window.findChild<QPushButton*>("pb_prv");
    auto* next = window.findChild<QPushButton*>("pb_next");
    // Spying on both toggled and clicked shows that Space flips pb_play without emitting a click.
    QSignalSpy toggled(play, &QPushButton::toggled);
    QSignalSpy clicked(play, &QPushButton::clicked);
    QSignalSpy prvPressed(prv, &QPushButton::pressed);
    QSignalSpy nextPressed(next, &QPushButton::pressed);
    // The step buttons are disabled on purpose: the keys must still report pressed through them.
    prv->setEnabled(false);
    next->setEnabled(false);

    QWidget* picture = window.findChild<QWidget*>("widget_show_image");
    // The same three keys go to the window and then to the picture widget. Each target adds one
    // toggle, one previous press and one next press, giving the counts of 2.
    for (QWidget* target : {static_cast<QWidget*>(&window), picture}) {
        QTest::keyClick(target, Qt::Key_Space);
        QTest::keyClick(target, Qt::Key_Left);
        QTest::keyClick(target, Qt::Key_Right);
    }
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(prvPressed.count(), 2);
    EXPECT_EQ(nextPressed.count(), 2);

    // A text field keeps its keys.
    auto* field = new QLineEdit(picture);
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(prvPressed.count(), 2);
    EXPECT_EQ(field->text(), " ");

    // A thousand steps with nothing open neither crash nor stall.
    for (int i = 0; i < 1000; ++i) {
        QTest::keyClick(picture, Qt::Key_Right);
        QTest::keyClick(picture, Qt::Key_Left);
    }
    // The 2 earlier presses plus 1000 from the loop give 1002.
    EXPECT_EQ(nextPressed.count(), 1002);
}

TEST(MainWidgetTexts, FormatMinSecMicros)
{
    // 61'234'567 µs is 61 s, shown as 01:01, plus 234567 µs. 6'000'000'000 µs is 6000 s, that is
    // 100 minutes, so the minutes field grows past two digits rather than wrapping.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "00:00:000000"},
        {59'999'999, "00:59:999999"},
        {61'234'567, "01:01:234567"},
        {6'000'000'000ULL, "100:00:000000"},
    };
    for (const auto& [us, text] : cases) {
        EXPECT_EQ(MainWidget::formatMinSecMicros(us), QString(text)) << us;
    }
}

TEST(MainWidgetTexts, ResolveExistingDir)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).absolutePath();
    QFile file(root + "/a.raw");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder maps to itself. A file path maps to its folder when that folder exists, whether or
    // not the file does. Otherwise, and for an empty path, the result is empty.
    const std::pair<QString, QString> cases[] = {
        {root, root},
        {root + "/a.raw", root},
        {root + "/gone.mp4", root}, // a file that no longer exists in a folder that does
        {root + "/missing/gone.mp4", QString()},
        {QString(), QString()},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(MainWidget::resolveExistingDir(path), expected) << path.toStdString();
    }
}

TEST(MainWidgetToasts, SaveAsOutsideARecordingWarnsAtTheBottomLeft)
{
    MainWidget window;
    window.show();
    // The centring move reaches the window system after show(); the toast is placed from where
    // the window then stands.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window counts as settled once two readings of its position taken 100 ms apart agree.
    ASSERT_TRUE(waitUntil([&] {
        const QPoint before = window.pos();
        QTest::qWait(100);
        return window.pos() == before;
    }));
    // Toasts of earlier tests live on for their five seconds: only this one is judged.
    while (QWidget* earlier = findVisibleTopLevel("TrFilePathReminderForm")) {
        delete earlier;
    }
    window.saveAsAction()->trigger();
    QWidget* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toast = findVisibleTopLevel("TrFilePathReminderForm")) != nullptr; }));
    // The toast's left edge matches the window's left edge, and its bottom matches the window's
    // bottom.
    EXPECT_EQ(toast->pos(), QPoint(window.pos().x(), window.pos().y() + window.height() - toast->height()));
    delete toast;
}

// Rows between the window and itself, and the play bar with nothing open; any connection warning
// fails the test through the message log.
TEST(MainWidgetWiring, WindowRowsReachTheirSlots)
{
    MainWidget window;
    window.show();
    auto* info = window.findChild<QLabel*>("label_show_camera_info");
    auto* stamp = window.findChild<QLabel*>("label_show_timestamp_info");
    // Emitting the window's own signals drives the connections it makes to itself, without any
    // device or recording.
    emit window.toShowCameraSerial("SERIAL-1");
    EXPECT_EQ(info->text(), QString("SERIAL-1"));
    stamp->setText("x");
    emit window.resetShowCameraFormTitle(true);
    EXPECT_TRUE(info->text().isEmpty());
    EXPECT_TRUE(stamp->text().isEmpty());
    emit window.setShowCameraLiveUI(true);
    // Live mode shows "--/--" as the time and disables looping; leaving it enables looping again.
    EXPECT_EQ(window.findChild<QLabel*>("label_time")->text(), QString("--/--"));
    EXPECT_FALSE(window.findChild<QPushButton*>("pb_loop")->isEnabled());
    emit window.setShowCameraLiveUI(false);
    EXPECT_TRUE(window.findChild<QPushButton*>("pb_loop")->isEnabled());
    emit window.triggerEventsToShow();
    // Outside a recording the time goes to the title's time label.
    emit window.eventProcessor()->signalRealTimeTimeStamp(61'234'567);
    EXPECT_EQ(stamp->text(), QString("01:01:234567"));
    // The play bar's rows with nothing open: refused quietly.
    for (const char* name : {"pb_prv", "pb_next", "pb_stop"}) {
        emit window.findChild<QPushButton*>(name)->pressed();
    }
    // Toggling loop and clicking the centre track at 500, with the maximum set to 1000, must also
    // pass quietly with nothing open.
    window.findChild<QPushButton*>("pb_loop")->toggle();
    window.timeSlider()->setMaximum(1000);
    emit window.timeSlider()->centerValueTrackClick(500);
    // Row 52 is queued: the toast comes after the event loop ran.
    emit window.signalShowLeftBottomTips("queued", TrMessageWarning, QString());
    // Still null straight after the emit, which shows the toast is not shown synchronously.
    EXPECT_EQ(findVisibleTopLevel("TrFilePathReminderForm"), nullptr);
    QWidget* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toast = findVisibleTopLevel("TrFilePathReminderForm")) != nullptr; }));
    delete toast;
}

// ---- The replace question -----------------------------------------------------------------------

TEST(MainWidgetReplaceQuestion, AsksOnlyForAnExistingTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.mp4");
    {
        // For a target that does not exist, confirmReplace returns true, and after a 350 ms wait
        // the answerer has still found no dialog to answer.
        ModalAnswerer answerer("pb_close", 300);
        EXPECT_TRUE(MainWidget::confirmReplace(target, nullptr));
        QTest::qWait(350);
        EXPECT_FALSE(answerer.answered());
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    {
        ModalAnswerer answerer("pb_close");
        // Once the file exists a dialog is shown: pb_close keeps the file and returns false,
        // pb_open returns true.
        EXPECT_FALSE(MainWidget::confirmReplace(target, nullptr));
        EXPECT_TRUE(answerer.answered());
    }
    {
        ModalAnswerer answerer("pb_open");
        EXPECT_TRUE(MainWidget::confirmReplace(target, nullptr));
        EXPECT_TRUE(answerer.answered());
    }
}

// ---- Recordings end to end ----------------------------------------------------------------------

class MainWidgetRecording : public ::testing::Test {
protected:
    // Copies only the AppConfigValues part of the shared config, then points the video and raw
    // output paths at the temporary folder, so cuts and exports land where the tests look.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = AppConfig::instance();
        saved = *static_cast<AppConfigValues*>(config);
        config->videoSavePath = dir.path();
        config->outputRawFilePath = dir.path();
    }
    void TearDown() override
    {
        // Writes the snapshot back through the same base-class view and publishes it, so later
        // tests see the settings as they were.
        static_cast<AppConfigValues&>(*config) = saved;
        config->publish();
    }

    // Loaded, and its range on the timeline: the range reaches the window queued, after the
    // processor has already ended its load.
    static bool waitForRange(MainWidget& window)
    {
        // Requires a loaded recording whose load has ended and a slider whose minimum and maximum
        // equal the processor's start and end points.
        const TrEventProcessor* processor = window.eventProcessor();
        const TrThreeHandleSlider* slider = window.timeSlider();
        return waitUntil([&] {
            return processor->hasRecording() && !processor->isLoading() &&
                   slider->minimum() == processor->startPoint() && slider->maximum() == processor->endPoint();
        });
    }

    // Opens through File menu action 0, with the chooser hook answering path. Exactly one chooser
    // call must occur, with that caption and the raw filter.
    void open(MainWidget& window, const QString& path)
    {
        TestHooks hooks;
        hooks.openAnswers.push_back(path);
        window.fileMenu()->actions().at(0)->trigger();
        ASSERT_EQ(hooks.count("open"), 1);
        EXPECT_EQ(hooks.calls.at(0).caption, QString("Select a raw file"));
        EXPECT_EQ(hooks.calls.at(0).filter, QString("RAW files (*.raw)"));
    }

    // Opens an empty file of that name in `window`, read through `recording`.
    void openFake(MainWidget& window, const std::shared_ptr<FakeRecording>& recording, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        window.eventProcessor()->setReaderFactory(
            [recording](const std::string&) { return std::make_unique<FakeDvsFileReader>(recording); });
        window.show();
        open(window, path);
    }

    QTemporaryDir dir;
    AppConfig* config = nullptr;
    AppConfigValues saved;
};

TEST_F(MainWidgetRecording, OpensPlaysAndShowsTheRangeThenClosesWhilePlaying)
{
    // Two seconds at 200'000 events per second, starting at 1000 µs. The slider must therefore run
    // from 1000 to above 1'900'000.
    const QString path = writeRecording(dir, "scene.raw", 2'000'000, 200'000);
    ASSERT_FALSE(path.isEmpty());
    auto window = std::make_unique<MainWidget>();
    window->show();
    open(*window, path);
    EXPECT_EQ(window->mode(), MainWidget::ModeRawFile);
    EXPECT_EQ(window->findChild<QLabel*>("lb_viewer_file_name")->text(), QString("scene.raw"));
    // The remembered input path is the recording's folder, not the file itself.
    EXPECT_EQ(config->inputRawFilePath, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(window->cutRecordingAction()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return window->eventProcessor()->isPlaying(); }));
    EXPECT_TRUE(window->findChild<QPushButton*>("pb_play")->isChecked());
    EXPECT_EQ(window->timeSlider()->minimum(), 1000u);
    EXPECT_GT(window->timeSlider()->maximum(), 1'900'000u);
    EXPECT_TRUE(window->timeSlider()->isEnabled());
    QLabel* time = window->findChild<QLabel*>("label_time");
    // The label reads "elapsed/total", with the total taken from the slider's upper value. The
    // wait ends once the elapsed part has left zero, which shows that playback advances.
    ASSERT_TRUE(waitUntil([&] { return time->text().endsWith("/" + MainWidget::formatMinSecMicros(window->timeSlider()->upperValue())) && !time->text().startsWith("00:00:000000"); }));

    // Space pauses; the processor follows pb_play.
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(window->eventProcessor()->isPlaying());
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(window->eventProcessor()->isPlaying());
    // Closing while it plays joins every thread.
    window.reset();
}

TEST_F(MainWidgetRecording, CutOfTheWholeRangeReadsBack)
{
    const QString path = writeRecording(dir, "cut_source.raw", 1'000'000, 100'000);
    ASSERT_FALSE(path.isEmpty());
    MainWidget window;
    window.show();
    open(window, path);
    ASSERT_TRUE(waitForRange(window));
    window.findChild<QPushButton*>("pb_play")->setChecked(false);

    QDir folder(dir.path());
    // Only names matching 20*.raw count, so the source cut_source.raw is never taken for the cut's
    // output.
    const auto raws = [&] { return folder.entryList({"20*.raw"}, QDir::Files); };
    {
        ModalAnswerer answerer("pb_save"); // the cut dialog as offered
        window.cutRecordingAction()->trigger();
        EXPECT_TRUE(answerer.answered());
    }
    // Waits until exactly one such file exists and RawFileReader can load it.
    ASSERT_TRUE(waitUntil([&] {
        return raws().size() == 1 && tavrion::RawFileReader(folder.filePath(raws().at(0)).toStdString()).loadFile();
    }));
}

// Until the recording's range is on the timeline, Cut Recording and Save as... open no dialog
// (it would offer a stale range and refuse its own values) and say why; then they offer the range.
TEST_F(MainWidgetRecording, RangeDialogsWaitForTheRecordingsRange)
{
    auto recording = std::make_shared<FakeRecording>();
    recording->start = 1000;
    recording->end = 2'001'000;
    // holdLoad keeps the fake's load blocked until release(), so the window stays in its loading
    // state. start and end are the range the cut dialog must later offer.
    recording->holdLoad = true;
    MainWidget window;
    // Released before the window joins its loader, whichever way the test ends.
    const std::unique_ptr<FakeRecording, void (*)(FakeRecording*)> releaseAtEnd(
        recording.get(), [](FakeRecording* held) { held->release(); });
    openFake(window, recording, "held.raw");
    ASSERT_TRUE(window.eventProcessor()->isLoading());

    QSignalSpy tips(&window, &MainWidget::signalShowLeftBottomTips);
    // While loading, neither action opens a dialog, and each emits one warning tip.
    for (QAction* action : {window.cutRecordingAction(), window.saveAsAction()}) {
        ModalAnswerer answerer("pb_cancel");
        action->trigger();
        EXPECT_FALSE(answerer.answered()) << action->text().toStdString();
    }
    ASSERT_EQ(tips.count(), 2);
    for (const QList<QVariant>& tip : tips) {
        EXPECT_EQ(tip.at(0).toString(), QString("The recording is still loading."));
        EXPECT_EQ(tip.at(1).value<TrMessageType>(), TrMessageWarning);
    }

    recording->release();
    ASSERT_TRUE(waitForRange(window));
    QString start;
    QString end;
    {
        // This answerer reads the start and end fields of whatever modal appears and then cancels
        // it.
        ModalAnswerer answerer([&](QWidget* modal) {
            start = modal->findChild<QLineEdit*>("le_start_time")->text();
            end = modal->findChild<QLineEdit*>("le_end_time")->text();
            modal->findChild<QPushButton*>("pb_cancel")->click();
        });
        window.cutRecordingAction()->trigger();
        EXPECT_TRUE(answerer.answered());
    }
    // The dialog offers the fake's range as plain microsecond numbers: 1000 and 2001000.
    EXPECT_EQ(start, QString("1000"));
    EXPECT_EQ(end, QString("2001000"));
}

// A recording that failed to load leaves nothing to cut: the window says so, as with none open.
TEST_F(MainWidgetRecording, RangeDialogsRefuseARecordingThatFailedToLoad)
{
    auto recording = std::make_shared<FakeRecording>();
    // The fake's load reports failure. Once loading has ended, the cut action gives the same tip
    // as when no file is open.
    recording->loadResult = false;
    MainWidget window;
    openFake(window, recording, "refused.raw");
    ASSERT_TRUE(waitUntil([&] { return !window.eventProcessor()->isLoading(); }));
    QSignalSpy tips(&window, &MainWidget::signalShowLeftBottomTips);
    ModalAnswerer answerer("pb_cancel");
    window.cutRecordingAction()->trigger();
    EXPECT_FALSE(answerer.answered());
    ASSERT_EQ(tips.count(), 1);
    EXPECT_EQ(tips.at(0).at(0).toString(), QString("Please open a raw file first."));
}

TEST_F(MainWidgetRecording, ACorruptRecordingGivesTheErrorToastAndTheBarStaysUsable)
{
    const QString path = dir.filePath("broken.raw");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The explicit length of 20 is the 10 + 6 + 3 characters plus the string's terminating zero
    // byte.
    file.write("% evt 2.0\n% end\n\x01\x02\x03", 20);
    file.close();
    MainWidget window;
    window.show();
    open(window, path);
    QWidget* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toast = findVisibleTopLevel("TrFilePathReminderForm")) != nullptr; }));
    delete toast;
    EXPECT_FALSE(window.eventProcessor()->hasRecording());
    // After the failed load, the step and play keys neither crash nor start playback.
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(window.eventProcessor()->isPlaying());
}

TEST_F(MainWidgetRecording, AVideoBesideTheRecordingEntersTheFusionMode)
{
    // A file of the same name ending in .mp4 beside the raw file makes the open enter fusion mode.
    const QString path = writeRecording(dir, "pair.v1.raw", 200'000, 10'000);
    ASSERT_FALSE(path.isEmpty());
    QFile video(dir.filePath("pair.v1.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();
    MainWidget window;
    QSignalSpy raw(&window, &MainWidget::signalOpenRawFile);
    QSignalSpy fusion(&window, &MainWidget::signalOpenFusionFile);
    open(window, path);
    EXPECT_EQ(window.mode(), MainWidget::ModeFusionFile);
    EXPECT_FALSE(window.saveAsAction()->isVisible());
    EXPECT_FALSE(window.cutRecordingAction()->isVisible());
    // The raw-file signal still fires once, but with an empty path; the fusion signal carries the
    // raw file's path. Save as and Cut Recording are hidden in this mode.
    ASSERT_EQ(raw.count(), 1);
    EXPECT_TRUE(raw.at(0).at(0).toString().isEmpty());
    ASSERT_EQ(fusion.count(), 1);
    EXPECT_EQ(fusion.at(0).at(0).toString(), path);
}

// Closing returns with every thread joined: during a load (the side file is built), and during an
// export, which it waits for, so the video is finished rather than cut off.
TEST_F(MainWidgetRecording, ClosingWhileLoadingOrExportingJoinsEveryThread)
{
    // Three seconds at 500'000 events per second. The first window is destroyed right after the
    // open, and the check accepts it being either still loading or already loaded.
    const QString path = writeRecording(dir, "busy.raw", 3'000'000, 500'000);
    ASSERT_FALSE(path.isEmpty());
    {
        auto window = std::make_unique<MainWidget>();
        window->show();
        open(*window, path);
        EXPECT_TRUE(window->eventProcessor()->isLoading() || window->eventProcessor()->hasRecording());
        window.reset();
    }
    auto window = std::make_unique<MainWidget>();
    window->show();
    open(*window, path);
    ASSERT_TRUE(waitForRange(*window));
    {
        ModalAnswerer answerer("pb_save");
        window->saveAsAction()->trigger();
        EXPECT_TRUE(answerer.answered());
    }
    // Destroyed right after the save dialog is accepted. The pattern *.mp4* also catches any name
    // extended past .mp4, so only one finished .mp4 passes both checks.
    window.reset();
    const QStringList videos = QDir(dir.path()).entryList({"*.mp4*"}, QDir::Files);
    ASSERT_EQ(videos.size(), 1) << videos.join(",").toStdString();
    EXPECT_TRUE(videos.at(0).endsWith(".mp4"));
}

} // namespace
