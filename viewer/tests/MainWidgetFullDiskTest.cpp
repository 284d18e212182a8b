// A full disk, or the recording folder removed, while recording through the real main window: by
// hand straight to the file, by hand with the trigger cache armed, on a trigger edge, and by hand
// on the combined camera, followed by a recording once the disk has room again. The
// window runs in a child run of this program; for a full disk its files may not grow past
// kFileLimit, so that a write past it fails as on a full disk (SIGXFSZ ignored: the write fails
// instead of ending the process). The child checks the window and reports through its test
// result; this process reads back what the child wrote.
#include "AppConfig.h"
#include "CameraTriggerAccess.h"
#include "ChildRun.h"
#include "KelvraVideoAccess.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "RecordingReadBack.h"
#include "TrFileRecorder.h"

#include <tavrion/DvsCamera.h>
#include <tavrion/KelvraCamera.h>
#include <tavrion/Simulation.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace sim = tavrion::sim;

const char* const kFolderVariable = "TAVSCOPE_TEST_WRITES_FAIL_FOLDER";
const char* const kCombinedFolderVariable = "TAVSCOPE_TEST_COMBINED_WRITES_FAIL_FOLDER";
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

// Every tip the window hands to the toasts, in order.
class ToldTips {
public:
    explicit ToldTips(MainWidget& w)
    {
        const auto keep = [this](const QString& text, TrMessageType type, const QString&) { tips_.emplace_back(text, type); };
        QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &context_, keep);
        QObject::connect(w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, &context_, keep, Qt::QueuedConnection);
    }
    long count(const QString& text) const
    {
        return std::count_if(tips_.begin(), tips_.end(), [&](const auto& tip) { return tip.first == text; });
    }
    TrMessageType typeOf(const QString& text) const
    {
        const auto tip = std::find_if(tips_.begin(), tips_.end(), [&](const auto& t) { return t.first == text; });
        return tip == tips_.end() ? TrMessageSuccess : tip->second;
    }
    std::string all() const
    {
        std::string all;
        for (const auto& tip : tips_) {
            all += "\"" + tip.first.toStdString() + "\" ";
        }
        return all;
    }
    const std::vector<std::pair<QString, TrMessageType>>& list() const { return tips_; }

private:
    QObject context_;
    std::vector<std::pair<QString, TrMessageType>> tips_;
};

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
    const ToldTips tips(w);
    const auto count = [&tips](const QString& text) { return tips.count(text); };
    const auto told = [&tips] { return tips.all(); };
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
    for (const auto& [text, type] : tips.list()) {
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

// The child: the combined camera records by hand while its files may not grow past kFileLimit,
// with its encoder held, so that the window ends the recording for its failed event bytes while
// its video is still to be finished. The verdict and the next recording wait for that video; the
// next, once the disk has room again, is told by its own losses only.
TEST(WindowCombinedWritesFailChild, FailsThenRecordsByItsOwnLosses)
{
    const QString folder = qEnvironmentVariable(kCombinedFolderVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of WindowCombinedWritesFail";
    }
    ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
    rlimit room{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &room), 0);
    rlimit full = room;
    full.rlim_cur = kFileLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);

    AppConfig* config = AppConfig::instance();
    config->outputRawFilePath = folder;
    config->triggerInRecEnable = false;
    config->publish();

    LiveSimulation simulation;
    MainWidget w;
    const ToldTips tips(w);
    const QString saved = QStringLiteral("Save file success!");
    const QString stillSaving = QStringLiteral("The last recording is still being saved.");
    auto* record = w.findChild<QPushButton*>("pb_record");
    auto* clock = w.findChild<QLabel*>("lb_recoding_time");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(live::openAndStream(w, QStringLiteral("SIMKELVRA-0001")));
    const auto kelvra = std::dynamic_pointer_cast<tavrion::KelvraCamera>(w.fusionCamera());
    ASSERT_TRUE(kelvra);
    auto& video = tavrion::KelvraCameraTestAccess::video(*kelvra);
    const auto verdicts = [&] { return tips.count(saved) + tips.count(kFailed); };
    // Whether the video was still being finished when a verdict was told.
    bool savingWhenTold = false;
    QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &w, [&](const QString& text) {
        if (text == saved || text == kFailed) {
            savingWhenTold = savingWhenTold || kelvra->isSavingRecording();
        }
    });

    // Its frames wait for the encoder until it is let go; a few frames' room keeps the memory small.
    video.setQueueLimit(4 * tavrion::FusionVideoRecorder::FrameBytes);
    video.setEncodeDelay(std::chrono::milliseconds(120000));
    record->click();
    ASSERT_TRUE(w.isRecordingByHand());
    // Nobody stops it: its failing event writes end it.
    ASSERT_TRUE(live::waitFor([&] { return !w.isRecordingByHand(); }, 120000)) << "told: " << tips.all();
    EXPECT_TRUE(kelvra->isSavingRecording());
    EXPECT_EQ(verdicts(), 0) << "told while its video waits for the encoder: " << tips.all();
    EXPECT_TRUE(live::waitFor([&] { return clock->text() == QLatin1String("Saving..."); }))
        << clock->text().toStdString();

    // A record click meanwhile is refused and says why; the save still shows.
    record->click();
    EXPECT_FALSE(w.isRecordingByHand());
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(w.recordingClockRuns());
    EXPECT_EQ(tips.count(stillSaving), 1) << tips.all();
    EXPECT_EQ(tips.typeOf(stillSaving), TrMessageWarning);
    EXPECT_EQ(tips.count(QStringLiteral("Failed to start recording.")), 0) << tips.all();
    QCoreApplication::processEvents();
    EXPECT_EQ(clock->text().toStdString(), "Saving...");
    EXPECT_EQ(QDir(folder).entryList({"*.raw"}, QDir::Files).size(), 1);

    // Its frames still fail on the full disk once the encoder goes on.
    video.setEncodeDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(live::waitFor([&] { return verdicts() > 0; }, 120000)) << tips.all();
    EXPECT_EQ(tips.count(kFailed), 1) << tips.all();
    EXPECT_FALSE(savingWhenTold);
    EXPECT_TRUE(clock->text().isEmpty()) << clock->text().toStdString();

    // Room again: the next recording lost only what its own counters show.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
    video.setQueueLimit(tavrion::FusionVideoRecorder::MaxQueuedBytes);
    const uint64_t before = tavrion::lossesCounted(kelvra->getRecordingLosses());
    record->click();
    ASSERT_TRUE(w.isRecordingByHand()) << tips.all();
    const MainWidget::FusionCallbackCounts started = w.fusionCallbackCounts();
    ASSERT_TRUE(live::waitFor([&] {
        const MainWidget::FusionCallbackCounts now = w.fusionCallbackCounts();
        return now.frames >= started.frames + 3 && now.eventRanges >= started.eventRanges + 3;
    }));
    ASSERT_TRUE(w.isRecordingByHand()) << "ended on its own: " << tips.all();
    record->click();
    ASSERT_TRUE(live::waitFor([&] { return verdicts() == 2; }, 120000)) << tips.all();
    EXPECT_FALSE(savingWhenTold);
    const uint64_t own = tavrion::lossesCounted(kelvra->getRecordingLosses()) - before;
    // Only a host too slow for the stream loses frames or events of its own.
    EXPECT_EQ(tips.count(saved), own == 0 ? 1 : 0) << own << " lost; told: " << tips.all();
}

TEST(WindowCombinedWritesFail, AFailedRecordingIsToldOnceItsVideoIsFinishedAndTheNextByItsOwnLosses)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QDir folder(base.filePath("recordings"));
    ASSERT_TRUE(folder.mkpath("."));
    const ChildRun child =
        ChildRun::of(QStringLiteral("WindowCombinedWritesFailChild.*"), {{kCombinedFolderVariable, folder.path()}});
    ASSERT_TRUE(child.passed("WindowCombinedWritesFailChild.FailsThenRecordsByItsOwnLosses")) << child.output;

    const QStringList raws = folder.entryList({"*.raw"}, QDir::Files, QDir::Name);
    ASSERT_EQ(raws.size(), 2) << raws.join(", ").toStdString();
    // The second, written once the disk had room, holds its events and its video opens.
    const QString second = folder.filePath(QFileInfo(raws[1]).completeBaseName());
    EXPECT_GT(recordedEvents(second + ".raw"), 0);
    const auto video = tavrion::ApsFileReader::createFileReader((second + ".mp4").toStdString());
    EXPECT_TRUE(video && video->loadFile());
}
