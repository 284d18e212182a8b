// A full disk, or the recording folder removed, while recording through the real main window: by
// hand straight to the file, by hand with the trigger cache armed, and on a trigger edge. The
// window runs in a child run of this program; for a full disk its files may not grow past
// kFileLimit, so that a write past it fails as on a full disk (SIGXFSZ ignored: the write fails
// instead of ending the process). The child checks the window and reports through its test
// result; this process reads back what the child wrote.
#include "AppConfig.h"
#include "CameraTriggerAccess.h"
#include "ChildRun.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "RecordingReadBack.h"
#include "TrFileRecorder.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/Simulation.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace sim = tavrion::sim;

const char* const kFolderVariable = "TAVSCOPE_TEST_WRITES_FAIL_FOLDER";
const char* const kRowVariable = "TAVSCOPE_TEST_WRITES_FAIL_ROW";
const char* const kSerial = "SIMK4-0001";
const QString kFailed = QStringLiteral("Failed to save recording.");

// Far below what the simulated camera emits in one second, even on a loaded host that drops most
// of it, so that a recording and each one-second cache file outgrow it; a recording's header fits.
constexpr rlim_t kFileLimit = 16 << 10;

struct WritesFailRow {
    const char* name;
    bool cached;        // the trigger cache is armed (the recording is saved from its files)
    bool trigger;       // a timed recording started by an edge, not one by hand
    bool folderRemoved; // the recording folder is removed under the running recording, no limit
};

const WritesFailRow kRows[] = {
    {"FullDiskDirectByHand", false, false, false},
    {"FullDiskCachedByHand", true, false, false},
    {"FullDiskOnATriggerEdge", true, true, false},
    {"FolderRemovedDirectByHand", false, false, true},
    {"FolderRemovedCachedByHand", true, false, true},
    {"FolderRemovedOnATriggerEdge", true, true, true},
};

const WritesFailRow* rowNamed(const QString& name)
{
    for (const WritesFailRow& row : kRows) {
        if (name == QLatin1String(row.name)) {
            return &row;
        }
    }
    return nullptr;
}

using live::device;

} // namespace

// The child: the limit set before the window writes anything, then one recording whose writes
// fail or whose folder goes. It is told once, the recording has ended, and the camera streams on.
TEST(WindowWritesFailChild, RecordsUntilTheWritesFail)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    const WritesFailRow* row = rowNamed(qEnvironmentVariable(kRowVariable));
    if (folder.isEmpty() || row == nullptr) {
        GTEST_SKIP() << "runs only as the child of WindowWritesFail";
    }
    if (!row->folderRemoved) {
        ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = kFileLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    AppConfig* config = AppConfig::instance();
    config->outputRawFilePath = folder;
    config->triggerInRecEnable = row->cached;
    // "No Edge" arms the cache and starts nothing.
    config->triggerInEdgeType = QString::fromLatin1(row->trigger ? "Rising Edge" : "No Edge");
    config->beforeTriggerInSaveTime = 2;
    // A timed recording whose folder goes is ended by the test once the folder has gone: one that
    // ended on its own before (a loaded host may take seconds to show the pictures awaited below)
    // was saved whole, and the folder then removed the file the success was told for.
    config->afterTriggerInSaveTime = row->trigger && row->folderRemoved ? 3600 : 2;
    config->publish();

    LiveSimulation simulation;
    // Edges come only from the test: the simulated ones would start timed recordings one after another.
    sim::SceneSettings scene;
    scene.triggerPeriodUs = 0;
    device(kSerial)->setScene(scene);

    MainWidget w;
    std::vector<std::pair<QString, TrMessageType>> tips;
    QObject context;
    const auto keep = [&tips](const QString& text, TrMessageType type, const QString&) { tips.emplace_back(text, type); };
    QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &context, keep);
    QObject::connect(w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, &context, keep, Qt::QueuedConnection);
    const auto count = [&tips](const QString& text) {
        return std::count_if(tips.begin(), tips.end(), [&](const auto& tip) { return tip.first == text; });
    };
    const auto told = [&tips] {
        std::string all;
        for (const auto& tip : tips) {
            all += "\"" + tip.first.toStdString() + "\" ";
        }
        return all;
    };
    auto* record = w.findChild<QPushButton*>("pb_record");
    auto* clock = w.findChild<QLabel*>("lb_recoding_time");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(clock, nullptr);

    ASSERT_TRUE(live::openAndStream(w, QString::fromLatin1(kSerial)));
    const std::shared_ptr<tavrion::DvsCamera> camera = w.eventCamera();
    ASSERT_NE(camera, nullptr);
    if (row->trigger) {
        // Delivered from a thread of its own, as the camera's decoding thread does.
        std::thread([&] { tavrion::DvsCameraTestAccess::trigger(*camera, tavrion::EventTriggerIn(0, 1, 0)); }).join();
        ASSERT_TRUE(live::waitFor([&] { return count("Recording file ... ") == 1; }));
    } else {
        record->click();
        ASSERT_TRUE(w.isRecordingByHand());
    }

    if (row->folderRemoved) {
        if (row->trigger) {
            // The timed recording runs on a worker of its own: its file is open once it is in the folder.
            ASSERT_TRUE(live::waitFor([&] { return !QDir(folder).entryList({"*.raw"}, QDir::Files).isEmpty(); }));
        }
        live::PictureCounter pictures(w);
        ASSERT_TRUE(live::waitFor([&] { return pictures.count() >= 3; }));
        ASSERT_TRUE(w.isRecordingByHand() || w.fileRecorder()->isRecording());
        ASSERT_TRUE(QDir(folder).removeRecursively());
        // Writes into a removed folder do not fail, so the stop may be the first to find it gone.
        // Checked and clicked without the event loop between: the window cannot end it meanwhile.
        if (w.isRecordingByHand()) {
            record->click();
        }
        if (row->trigger) {
            EXPECT_TRUE(w.fileRecorder()->stopRecording());
        }
    }
    // On a full disk nobody stops it: the failing writes end it.
    ASSERT_TRUE(live::waitFor([&] { return count(kFailed) > 0; }, 120000)) << "told: " << told();
    EXPECT_FALSE(w.isRecordingByHand());
    EXPECT_FALSE(w.recordingClockRuns());
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(live::waitFor([&] { return clock->text().isEmpty(); })) << clock->text().toStdString();
    // A cached recording's save may still run; once it and the timed worker are done, nothing more is told.
    EXPECT_TRUE(live::waitFor([&] { return !camera->getRecordingStatus().saving && !w.fileRecorder()->isRecording(); }));

    // The stream goes on.
    live::PictureCounter pictures(w);
    EXPECT_TRUE(live::waitFor([&] { return pictures.count() >= 10; }));
    EXPECT_TRUE(w.isStreaming());

    EXPECT_EQ(count(kFailed), 1) << told();
    for (const auto& [text, type] : tips) {
        if (text == kFailed) {
            EXPECT_EQ(type, TrMessageError);
        }
    }
    EXPECT_EQ(count("Save file success!"), 0);
    EXPECT_EQ(count("Recording end"), 0);
}

class WindowWritesFail : public ::testing::TestWithParam<WritesFailRow> {};

TEST_P(WindowWritesFail, TheRecordingFailsOnceAndWhatWasWrittenReadsBack)
{
    const WritesFailRow& row = GetParam();
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QDir folder(base.filePath("recordings"));
    ASSERT_TRUE(folder.mkpath("."));

    const ChildRun child = ChildRun::of(QStringLiteral("WindowWritesFailChild.*"),
                                        {{kFolderVariable, folder.path()}, {kRowVariable, QString::fromLatin1(row.name)}});
    ASSERT_TRUE(child.passed("WindowWritesFailChild.RecordsUntilTheWritesFail")) << child.output;

    if (row.folderRemoved) {
        return; // what it held went with it
    }
    const QStringList files = folder.entryList({"*.raw"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    const QString path = folder.filePath(files[0]);
    EXPECT_GT(recordedEvents(path), 0) << QFileInfo(path).size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Recordings, WindowWritesFail, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<WritesFailRow>& info) { return std::string(info.param.name); });
