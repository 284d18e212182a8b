// Closing the window ends the program, as the operator runs it: the window runs on the
// application's own event loop in a child run of this program, with trigger recording on and a
// timed recording whose save the child holds on its disk. Closed once (the save then ends), or a
// second time while the close waits for the save (the title bar's close, or Esc), also for a
// recording written straight to its file: the event loop ends however late a tip comes, the
// window goes before a held save has ended, and the process ends. This process then reads what
// the child left: the settings file and the recording.
#include "AppConfig.h"
#include "CameraTriggerAccess.h"
#include "ChildRun.h"
#include "ExitGuard.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "QtMessageLog.h"
#include "RecordTestDisk.h"
#include "RecordingReadBack.h"
#include "TrFileRecorder.h"
#include "WaitingWin.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/Simulation.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

namespace sim = tavrion::sim;

const char* const kHomeVariable = "TAVSCOPE_TEST_EXIT_HOME";
const char* const kRowVariable = "TAVSCOPE_TEST_EXIT_ROW";
const char* const kSerial = "SIMK4-0001";

enum class Close { Once, AgainByTitleBar, AgainByEsc };

struct ExitRow {
    const char* name;
    uint32_t secondsBefore; // 0: no cache, the recording is written straight to its file
    Close close;
};

const ExitRow kRows[] = {
    {"OneClose", 1, Close::Once},
    {"SecondCloseByTheTitleBar", 1, Close::AgainByTitleBar},
    {"SecondCloseByEsc", 1, Close::AgainByEsc},
    {"SecondCloseOfADirectRecording", 0, Close::AgainByTitleBar},
};

void PrintTo(const ExitRow& row, std::ostream* os)
{
    *os << row.name;
}

const ExitRow* rowNamed(const QString& name)
{
    const auto* row = std::find_if(std::begin(kRows), std::end(kRows), [&](const ExitRow& r) { return name == r.name; });
    return row == std::end(kRows) ? nullptr : row;
}

QString recordingsOf(const QString& home)
{
    return home + QStringLiteral("/recordings");
}

QString dataFolderOf(const QString& home)
{
    return home + QStringLiteral("/.local/share/Tavrion/Tavscope");
}

// On the window's hide: notes whether the save was still held, and sends a tip from a thread of
// its own, as the trigger recorder's worker does, before the event loop runs again.
class HideWatch : public QObject {
public:
    HideWatch(MainWidget& window, RecordTestDisk& disk, ExitGuard& guard)
        : window_(window), disk_(disk), guard_(guard)
    {
        window.installEventFilter(this);
    }
    bool heldWhenHidden() const { return heldWhenHidden_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Hide) {
            heldWhenHidden_ = disk_.holding();
            TrFileRecorder* recorder = window_.fileRecorder();
            std::thread([recorder] {
                emit recorder->signalShowLeftBottomTips(QStringLiteral("A tip once the window has gone."),
                                                        TrMessageWarning, QString());
            }).join();
            guard_.markHidden();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWidget& window_;
    RecordTestDisk& disk_;
    ExitGuard& guard_;
    bool heldWhenHidden_ = false;
};

} // namespace

TEST(WindowExitChild, ClosesDuringATimedRecording)
{
    const QString home = qEnvironmentVariable(kHomeVariable);
    const ExitRow* row = rowNamed(qEnvironmentVariable(kRowVariable));
    if (home.isEmpty() || row == nullptr) {
        GTEST_SKIP() << "runs only as the child of WindowExit";
    }
    ExitGuard::useHome(home);
    ASSERT_TRUE(QDir().mkpath(recordingsOf(home)));
    AppConfig* config = AppConfig::instance();
    config->outputRawFilePath = recordingsOf(home);
    config->triggerInRecEnable = true;
    config->triggerInEdgeType = QStringLiteral("Rising Edge");
    config->beforeTriggerInSaveTime = row->secondsBefore;
    config->afterTriggerInSaveTime = 3600; // only the close ends it
    config->publish();

    LiveSimulation simulation;
    // Edges come only from the test.
    sim::SceneSettings scene;
    scene.triggerPeriodUs = 0;
    live::device(kSerial)->setScene(scene);
    const auto streamFor = [](uint64_t us) {
        const auto source = live::device(kSerial);
        const uint64_t start = source->truth().emitted.lastTimestamp;
        return live::waitFor([&] { return source->truth().emitted.lastTimestamp > start + us; });
    };

    const auto disk = std::make_shared<RecordTestDisk>();
    std::optional<RecordTestDisk::Hold> hold;
    ExitGuard guard("WindowExitChild");
    bool heldWhenHidden = false;
    {
        MainWidget w;
        w.show();
        int starts = 0;
        QObject::connect(w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, &w,
                         [&](const QString& text) { starts += text == "Recording file ... " ? 1 : 0; },
                         Qt::QueuedConnection);
        ASSERT_TRUE(live::openAndStream(w, QString::fromLatin1(kSerial)));
        const std::shared_ptr<tavrion::DvsCamera> camera = w.eventCamera();
        disk->attachTo(*camera);
        ASSERT_TRUE(streamFor(1'200'000)); // the cache's second before the edge
        std::thread([&] { tavrion::DvsCameraTestAccess::trigger(*camera, tavrion::EventTriggerIn(0, 1, 0)); }).join();
        ASSERT_TRUE(live::waitFor([&] { return starts == 1; }));
        // Stopped at once, the recording might hold only the few bytes its cache had just begun.
        ASSERT_TRUE(streamFor(500'000));
        hold.emplace(disk);
        if (row->secondsBefore == 0) {
            // A direct recording writes as it goes: until a write waits at the gate, its stop could
            // find everything written already and end without waiting for the disk.
            ASSERT_TRUE(disk->waitForHeld());
        }

        // While the close waits for the held save: end the hold (one close), or close again.
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            WaitingWin* shown = live::shownWaitingWindow(w);
            if (!disk->holding() || shown == nullptr) {
                return;
            }
            watcher.stop();
            switch (row->close) {
            case Close::Once:
                hold->release();
                break;
            case Close::AgainByTitleBar:
                w.findChild<QPushButton*>("pb_win_close")->click();
                break;
            case Close::AgainByEsc:
                QTest::keyClick(shown, Qt::Key_Escape);
                break;
            }
        });
        const HideWatch hideWatch(w, *disk, guard);
        QTimer::singleShot(0, &w, [&] {
            watcher.start();
            w.findChild<QPushButton*>("pb_win_close")->click();
        });
        QtMessageLog::clear();
        // Once the window has gone, the save may end; the event loop must end soon after.
        const int code = guard.exec([&] { disk->letGo(); });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(w.isVisible());
        heldWhenHidden = hideWatch.heldWhenHidden();
    }
    // The window is gone, and with it the recorder's worker and the camera.
    EXPECT_EQ(heldWhenHidden, row->close != Close::Once) << "the window went only once the save had ended";
    if (row->close != Close::Once && row->secondsBefore > 0) {
        EXPECT_TRUE(QtMessageLog::contains("Timed recording still being saved at shutdown:"))
            << QtMessageLog::messages().join("\n").toStdString();
    }
}

class WindowExit : public ::testing::TestWithParam<ExitRow> {};

TEST_P(WindowExit, ClosingEndsTheProgramAndKeepsItsRecording)
{
    const ExitRow& row = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath("Documents")));

    // The child bounds its own end after the close.
    const ChildRun child = ChildRun::of(QStringLiteral("WindowExitChild.*"),
                                        {{kHomeVariable, home.path()}, {kRowVariable, QString::fromLatin1(row.name)}});
    ASSERT_TRUE(child.passed("WindowExitChild.ClosesDuringATimedRecording")) << child.output;

    QFile ini(dataFolderOf(home.path()) + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << "the settings were not saved";
    EXPECT_TRUE(ini.readAll().startsWith("[Setting]\n"));
    // The camera's cache files went with it.
    QDirIterator cache(dataFolderOf(home.path()), {"*tavrion.raw.tmp"}, QDir::Files);
    EXPECT_FALSE(cache.hasNext()) << cache.next().toStdString();

    const QDir recordings(recordingsOf(home.path()));
    const QStringList files = recordings.entryList({"*.raw"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_GT(recordedEvents(recordings.filePath(files[0])), 0);
}

INSTANTIATE_TEST_SUITE_P(Exit, WindowExit, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ExitRow>& info) { return std::string(info.param.name); });
