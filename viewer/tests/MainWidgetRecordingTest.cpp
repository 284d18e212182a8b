// Recordings through the real main window on the simulated cameras: by hand with the record
// button (names, contents, failures, the save wait, ends on a source change) and on trigger edges.
#include "CameraTriggerAccess.h"
#include "AppConfig.h"
#include "FileText.h"
#include "KelvraVideoAccess.h"
#include "LanguageLoader.h"
#include "LiveWindow.h"
#include "MainWidget.h"
#include "QtMessageLog.h"
#include "RecordingReadBack.h"
#include "RecordTestDisk.h"
#include "TrFileRecorder.h"
#include "WaitingWin.h"

#include <tavrion/ApsFileReader.h>
#include <tavrion/DvsCamera.h>
#include <tavrion/DvsFileHeader.h>
#include <tavrion/DvsFileReader.h>
#include <tavrion/KelvraCamera.h>
#include <tavrion/SimulatedRegisterFile.h>
#include <tavrion/Simulation.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim = tavrion::sim;


namespace {

using live::device;

// Every tip the window and its trigger recorder hand to the toasts, in order, on the GUI thread.
class Tips {
public:
    explicit Tips(MainWidget& w)
    {
        QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &context_,
                         [this](const QString& t, TrMessageType type, const QString&) { tips_.push_back({t, type}); });
        QObject::connect(w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, &context_,
                         [this](const QString& t, TrMessageType type, const QString&) { tips_.push_back({t, type}); },
                         Qt::QueuedConnection);
    }
    int count(const QString& text) const
    {
        return static_cast<int>(std::count_if(tips_.begin(), tips_.end(), [&](const auto& t) { return t.first == text; }));
    }
    bool waitFor(const QString& text, int n = 1, int limitMs = 60000) const
    {
        return live::waitFor([&] { return count(text) >= n; }, limitMs);
    }
    // Until `n` recordings were told, whole (`saved`) or not. A host too loaded to take the stream
    // in time has its ring drop buffers: a recording is then rightly told as failed.
    bool waitForVerdicts(int n, const QString& saved = QStringLiteral("Save file success!")) const
    {
        return live::waitFor([&] { return count(saved) + count(QStringLiteral("Failed to save recording.")) >= n; },
                             60000);
    }
    TrMessageType typeOf(const QString& text) const
    {
        for (const auto& t : tips_) {
            if (t.first == text) {
                return t.second;
            }
        }
        return TrMessageSuccess;
    }
    QStringList texts() const
    {
        QStringList all;
        for (const auto& t : tips_) {
            all << t.first;
        }
        return all;
    }

private:
    QObject context_;
    std::vector<std::pair<QString, TrMessageType>> tips_;
};

// `count` edges of `polarity` delivered to the camera's trigger callbacks from a thread of their
// own, as the driver's decoding thread delivers them; returns once they are all delivered.
void fireEdges(const std::shared_ptr<tavrion::DvsCamera>& camera, int16_t polarity, int count = 1)
{
    std::thread([&] {
        for (int i = 0; i < count; ++i) {
            tavrion::DvsCameraTestAccess::trigger(*camera, tavrion::EventTriggerIn(0, polarity, 1000u * static_cast<uint64_t>(i)));
        }
    }).join();
}

// A recording split into its header and its data.
struct RawFile {
    bool parsed = false;
    tavrion::DvsFileInfo info;
    std::vector<uint8_t> data;
};

RawFile readRaw(const QString& path)
{
    RawFile r;
    std::ifstream in(path.toStdString(), std::ios::binary);
    r.parsed = tavrion::readDvsFileHeader(in, r.info);
    r.data = tavrion::testing::readRestBytes(in);
    return r;
}

bool isStretchOf(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole)
{
    return !part.empty() && std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// Events and event-time span of a recording read back through the reader; {-1, -1} when it does not load.
std::pair<long long, long long> readBack(const QString& path)
{
    auto reader = tavrion::DvsFileReader::createFileReader(path.toStdString());
    tavrion::u64 count = 0;
    tavrion::u64 first = 0;
    tavrion::u64 last = 0;
    if (!reader || !reader->loadFile() || !reader->getMaxEvents(count) || !reader->getStartTimeStamp(first) ||
        !reader->getEndTimeStamp(last)) {
        return {-1, -1};
    }
    return {static_cast<long long>(count), static_cast<long long>(last - first)};
}

class WindowRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = AppConfig::instance();
        saved = static_cast<const AppConfigValues&>(*config);
        config->outputRawFilePath = dir.path();
        config->triggerInRecEnable = false;
        config->publish();
    }
    void TearDown() override
    {
        static_cast<AppConfigValues&>(*config) = saved;
        config->publish();
        // The open tasks' workers go by deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void armTrigger(const char* edge, uint32_t before, uint32_t after)
    {
        config->triggerInRecEnable = true;
        config->triggerInEdgeType = QString::fromLatin1(edge);
        config->beforeTriggerInSaveTime = before;
        config->afterTriggerInSaveTime = after;
        config->publish();
    }
    QStringList recordings(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder).entryList({"*.raw"}, QDir::Files, QDir::Name);
    }
    static QPushButton* recordButton(MainWidget& w) { return w.findChild<QPushButton*>("pb_record"); }
    // The record button clicked to start: true once a recording by hand runs.
    static bool startByHand(MainWidget& w)
    {
        recordButton(w)->click();
        return w.isRecordingByHand();
    }
    static QString clockText(MainWidget& w) { return w.findChild<QLabel*>("lb_recoding_time")->text(); }
    // Waits until the window has shown a few more pictures: the camera has taken data since.
    static bool decodeSome(MainWidget& w)
    {
        live::PictureCounter pictures(w);
        return live::waitFor([&] { return pictures.count() >= 3; });
    }
    // Waits until the device has streamed `us` more microseconds.
    static bool streamFor(const std::string& serial, uint64_t us)
    {
        auto d = device(serial);
        const uint64_t start = d->truth().emitted.lastTimestamp;
        return live::waitFor([&] { return d->truth().emitted.lastTimestamp > start + us; });
    }
    bool openStreaming(MainWidget& w, const char* serial)
    {
        return live::openCamera(w, QString::fromLatin1(serial)) && live::waitForStreaming(w);
    }

    QTemporaryDir dir;
    AppConfig* config = nullptr;
    AppConfigValues saved;
};

} // namespace

TEST_F(WindowRecording, HandRecordingsAreTheEmittedStreamUnderTheirOwnNames)
{
    LiveSimulation simulation;
    // Kept from the first byte on: a host that is behind records buffers its ring took long before.
    device("SIMK4-0001")->setCapture(true);
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
    ASSERT_TRUE(streamFor("SIMK4-0001", 100'000));

    ASSERT_TRUE(startByHand(w));
    EXPECT_TRUE(recordButton(w)->isChecked());
    EXPECT_TRUE(w.recordingClockRuns());
    ASSERT_TRUE(live::waitFor([&] { return clockText(w) == "00:00:00"; }));
    ASSERT_TRUE(decodeSome(w));
    recordButton(w)->click();
    EXPECT_FALSE(w.isRecordingByHand());
    EXPECT_FALSE(recordButton(w)->isChecked());
    EXPECT_FALSE(w.recordingClockRuns()) << "the stop joins the clock";
    ASSERT_TRUE(tips.waitForVerdicts(1));
    ASSERT_TRUE(live::waitFor([&] { return clockText(w).isEmpty(); }));

    // A second recording at once: its own file, the first left as it was.
    const QStringList first = recordings();
    ASSERT_EQ(first.size(), 1);
    const RawFile firstFile = readRaw(dir.filePath(first[0]));
    recordButton(w)->click();
    ASSERT_TRUE(decodeSome(w));
    recordButton(w)->click();
    ASSERT_TRUE(tips.waitForVerdicts(2));
    if (device("SIMK4-0001")->truth().ringDrops == 0) {
        EXPECT_EQ(tips.count("Failed to save recording."), 0);
        EXPECT_EQ(tips.typeOf("Save file success!"), TrMessageSuccess);
    }

    const QStringList both = recordings();
    ASSERT_EQ(both.size(), 2) << both.join(", ").toStdString();
    const QRegularExpression name(QStringLiteral("^SIMK4-0001_\\d{8}_\\d{6}(_1)?\\.raw$"));
    const std::vector<uint8_t> emitted = device("SIMK4-0001")->capturedBytes();
    for (const QString& file : both) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(name.match(file).hasMatch());
        const RawFile raw = readRaw(dir.filePath(file));
        ASSERT_TRUE(raw.parsed);
        EXPECT_EQ(raw.info.serial_number, "SIMK4-0001");
        // A buffer the host's ring dropped never reaches the camera, so the run has a gap.
        if (device("SIMK4-0001")->truth().ringDrops == 0) {
            EXPECT_TRUE(isStretchOf(raw.data, emitted)) << "not one run of the emitted bytes: " << raw.data.size();
        }
    }
    const RawFile firstAgain = readRaw(dir.filePath(first[0]));
    EXPECT_TRUE(firstAgain.data == firstFile.data);
    EXPECT_GT(readBack(dir.filePath(first[0])).first, 0);
}

// Where pb_record and the buttons right of it stand in the window, once the play bar is laid out
// for what changed last (as the event loop lays it out before the next paint).
static std::vector<int> playBarButtonsX(MainWidget& w)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w.findChild<QFrame*>("frame_play_ctrl")->layout()->activate();
    std::vector<int> xs;
    for (const char* name : {"pb_record", "pb_prv", "pb_play", "pb_stop", "pb_next", "pb_loop", "pb_viewer_setting"}) {
        xs.push_back(w.findChild<QPushButton*>(name)->mapTo(&w, QPoint(0, 0)).x());
    }
    return xs;
}

// The recording clock beside the record button neither shoves the play buttons while it runs nor
// leaves them elsewhere once emptied: they stand where the window first showed them. Its texts,
// the save's too, in either language, are shown whole.
TEST_F(WindowRecording, TheClockLeavesThePlayButtonsWhereTheyStood)
{
    LiveSimulation simulation;
    MainWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::vector<int> start = playBarButtonsX(w);
    ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
    EXPECT_EQ(playBarButtonsX(w), start) << "with the camera open";

    ASSERT_TRUE(startByHand(w));
    ASSERT_TRUE(live::waitFor([&] { return clockText(w) == "00:00:01"; }));
    EXPECT_EQ(playBarButtonsX(w), start) << "while the clock shows 00:00:01";
    recordButton(w)->click();
    ASSERT_TRUE(live::waitFor([&] { return clockText(w).isEmpty(); }));
    EXPECT_EQ(playBarButtonsX(w), start) << "once the clock is emptied";

    // Every digit, as long recordings show them, and the text of a save still pending.
    auto* clock = w.findChild<QLabel*>("lb_recoding_time");
    for (const char* time : {"12:34:56", "78:59:09", "Saving...", ""}) {
        clock->setText(QString::fromLatin1(time));
        EXPECT_EQ(playBarButtonsX(w), start) << "with the clock showing \"" << time << "\"";
        EXPECT_GE(clock->width(), clock->sizeHint().width()) << "\"" << time << "\" clipped";
    }

    // In Chinese the save's text is wider than a time: the room is kept for it too.
    QTranslator* chinese = loadLanguage(QStringLiteral("zh"));
    ASSERT_NE(chinese, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const std::vector<int> chineseStart = playBarButtonsX(w);
    const QString saving = QCoreApplication::translate("MainWidget", "Saving...");
    EXPECT_NE(saving, QLatin1String("Saving..."));
    for (const QString& text : {saving, QStringLiteral("12:34:56"), QString()}) {
        clock->setText(text);
        EXPECT_EQ(playBarButtonsX(w), chineseStart) << "with the clock showing \"" << text.toStdString() << "\"";
        EXPECT_GE(clock->width(), clock->sizeHint().width()) << "\"" << text.toStdString() << "\" clipped";
    }
    QCoreApplication::removeTranslator(chinese);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// A start the camera refuses is told as a failure; a click while the last recording is still
// saved is refused before the camera is asked, with a warning that says why. Neither starts a clock.
TEST_F(WindowRecording, AStartThatFailsStartsNoClock)
{
    const QString failed = QStringLiteral("Failed to start recording.");
    const QString stillSaving = QStringLiteral("The last recording is still being saved.");
    struct Case {
        const char* name;
        std::function<QString(QTemporaryDir&)> folder; // the recording folder
        bool cachedSaveRunning; // the click comes while the last recording is still saved
        QString tip;
        TrMessageType type;
    };
    const std::vector<Case> cases{
        {"missing folder", [](QTemporaryDir& d) { return d.filePath("no/such/folder"); }, false, failed, TrMessageError},
        {"read-only folder",
         [](QTemporaryDir& d) {
             QDir(d.path()).mkdir("ro");
             ::chmod(d.filePath("ro").toLocal8Bit().constData(), 0555);
             return d.filePath("ro");
         },
         false, failed, TrMessageError},
        {"a save still runs", [](QTemporaryDir& d) { return d.path(); }, true, stillSaving, TrMessageWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "read-only folder" && ::geteuid() == 0) {
            continue; // permissions do not bind root
        }
        QTemporaryDir local;
        config->outputRawFilePath = c.folder(local);
        if (c.cachedSaveRunning) {
            // A cache of some seconds, and an edge setting that starts nothing.
            armTrigger("No Edge", 3, 1);
        }
        config->publish();
        LiveSimulation simulation;
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
        std::optional<RecordTestDisk::Hold> saveHeld;
        if (c.cachedSaveRunning) {
            // The save of the cached seconds is held on its disk until the click below has been answered.
            const auto disk = std::make_shared<RecordTestDisk>();
            disk->attachTo(*w.eventCamera());
            ASSERT_TRUE(streamFor("SIMK4-0001", 2'000'000));
            ASSERT_TRUE(startByHand(w));
            saveHeld.emplace(disk);
            recordButton(w)->click();
            ASSERT_TRUE(disk->waitForHeld());
            ASSERT_TRUE(w.eventCamera()->getRecordingStatus().saving);
            EXPECT_EQ(tips.count("Save file success!"), 0) << "told before the save ended";
            EXPECT_TRUE(live::waitFor([&] { return clockText(w) == QLatin1String("Saving..."); }))
                << clockText(w).toStdString();
        }
        recordButton(w)->click();
        EXPECT_FALSE(w.isRecordingByHand());
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_FALSE(w.recordingClockRuns());
        ASSERT_TRUE(tips.waitFor(c.tip)) << tips.texts().join(" | ").toStdString();
        EXPECT_EQ(tips.typeOf(c.tip), c.type);
        EXPECT_EQ(tips.count(c.tip == failed ? stillSaving : failed), 0) << tips.texts().join(" | ").toStdString();
        if (c.cachedSaveRunning) {
            EXPECT_EQ(clockText(w).toStdString(), "Saving...");
            EXPECT_EQ(tips.count("Save file success!"), 0);
            // The earlier recording is told once its save has ended.
            saveHeld->release();
            ASSERT_TRUE(tips.waitFor("Save file success!"));
            ASSERT_EQ(recordings(config->outputRawFilePath).size(), 1);
            EXPECT_GT(readBack(QDir(config->outputRawFilePath).filePath(recordings(config->outputRawFilePath)[0])).first, 0);
        } else {
            EXPECT_TRUE(recordings(config->outputRawFilePath).isEmpty());
        }
        EXPECT_TRUE(clockText(w).isEmpty());
        ::chmod(local.filePath("ro").toLocal8Bit().constData(), 0755);
        config->triggerInRecEnable = false;
        config->outputRawFilePath = dir.path();
        config->publish();
    }
}

TEST_F(WindowRecording, ChangingTheSourceOrClosingEndsAHandRecording)
{
    LiveSimulation simulation;
    {
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
        ASSERT_TRUE(startByHand(w));
        ASSERT_TRUE(decodeSome(w));
        ASSERT_TRUE(openStreaming(w, "SIMK5-0001"));
        EXPECT_FALSE(w.isRecordingByHand());
        EXPECT_FALSE(w.recordingClockRuns());
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_TRUE(tips.waitFor("Save file success!"));
        ASSERT_TRUE(live::waitFor([&] { return clockText(w).isEmpty(); }));

        // Closing while a recording runs: the file is whole.
        ASSERT_TRUE(startByHand(w));
        ASSERT_TRUE(decodeSome(w));
    }
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_GT(readBack(dir.filePath(file)).first, 0);
    }
}

// A camera unplugged during a recording by hand ends the recording as any loss of the camera
// does, whether or not its live stream runs: the flag, the button and the clock go, what was
// written reads back, the operator is told once, and the next click finds no camera.
TEST_F(WindowRecording, AnUnpluggedCameraEndsAHandRecordingAndIsToldOnce)
{
    enum class Stream { Running, StoppedDuring };
    struct Case {
        const char* name;
        const char* serial;
        Stream stream;    // whether the play button stopped the live stream during the recording
        bool clickAtOnce; // the record button is clicked right after the unplug
    };
    const Case cases[] = {
        {"event camera, live stream stopped", "SIMK4-0001", Stream::StoppedDuring, false},
        {"event camera, a click before the clock looks", "SIMK4-0001", Stream::StoppedDuring, true},
        {"event camera, live stream running", "SIMK4-0001", Stream::Running, false},
        // The combined camera records only while it streams.
        {"combined camera, live stream running", "SIMKELVRA-0001", Stream::Running, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = recordings();
        LiveSimulation simulation;
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, c.serial));
        const auto stopStream = [&] {
            w.findChild<QPushButton*>("pb_play")->click();
            return !w.isStreaming() && !w.pollThreadJoinable();
        };
        ASSERT_TRUE(startByHand(w));
        const MainWidget::FusionCallbackCounts frames = w.fusionCallbackCounts();
        if (w.mode() == MainWidget::ModeFusionCamera) {
            ASSERT_TRUE(live::waitFor([&] { return w.fusionCallbackCounts().frames >= frames.frames + 3; }));
        } else {
            ASSERT_TRUE(decodeSome(w));
        }
        if (c.stream == Stream::StoppedDuring) {
            ASSERT_TRUE(stopStream());
        }
        device(c.serial)->unplug();
        if (c.clickAtOnce) {
            recordButton(w)->click();
            EXPECT_FALSE(w.isRecordingByHand()) << "the click returned early";
        }
        ASSERT_TRUE(live::waitFor([&] { return !w.isRecordingByHand(); })) << "the recording runs on";
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_FALSE(w.recordingClockRuns());
        ASSERT_TRUE(tips.waitFor("Camera connection lost."));
        ASSERT_TRUE(live::waitFor([&] {
            return tips.count("Save file success!") + tips.count("Failed to save recording.") > 0;
        }));
        ASSERT_TRUE(live::waitFor([&] { return clockText(w).isEmpty(); }));
        QStringList files = recordings();
        for (const QString& earlier : before) {
            files.removeOne(earlier);
        }
        ASSERT_EQ(files.size(), 1);
        // The combined camera's events file takes events only once its video has a frame.
        EXPECT_GE(readBack(dir.filePath(files[0])).first, c.serial == std::string("SIMK4-0001") ? 1 : 0);
        // The video is finished off its own thread, after the recording was told.
        EXPECT_TRUE(live::waitFor([&] { return unreadableRecordingFiles(dir.path()).isEmpty(); }))
            << unreadableRecordingFiles(dir.path()).join(", ").toStdString();

        QtMessageLog::clear();
        recordButton(w)->click();
        EXPECT_TRUE(QtMessageLog::contains("Please connect camera first."));
        EXPECT_FALSE(w.isRecordingByHand());
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_FALSE(w.recordingClockRuns());
        QCoreApplication::processEvents();
        EXPECT_EQ(tips.count("Camera connection lost."), 1) << tips.texts().join(" | ").toStdString();
        EXPECT_EQ(tips.count("Save file success!") + tips.count("Failed to save recording."), 1)
            << tips.texts().join(" | ").toStdString();
    }
}

TEST_F(WindowRecording, AnEdgeStartsATimedRecordingThatReadsBack)
{
    armTrigger("Rising Edge", 1, 2);
    LiveSimulation simulation;
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
    // A second of cache before the edge.
    ASSERT_TRUE(streamFor("SIMK4-0001", 1'200'000));
    fireEdges(w.eventCamera(), 1);
    ASSERT_TRUE(tips.waitFor("Recording file ... "));
    // The record button is refused while the timed recording runs.
    ASSERT_TRUE(w.fileRecorder()->isRecording());
    recordButton(w)->click();
    EXPECT_FALSE(w.isRecordingByHand());
    EXPECT_FALSE(recordButton(w)->isChecked());
    EXPECT_FALSE(w.recordingClockRuns());
    ASSERT_TRUE(tips.waitFor("Currently being recorded."));
    EXPECT_EQ(tips.typeOf("Currently being recorded."), TrMessageWarning);
    // A second edge during it is refused and does not lengthen it.
    fireEdges(w.eventCamera(), 1);
    ASSERT_TRUE(tips.waitForVerdicts(1, QStringLiteral("Recording end")));
    EXPECT_EQ(tips.count("Recording file ... "), 1);
    if (device("SIMK4-0001")->truth().ringDrops == 0) {
        EXPECT_EQ(tips.count("Failed to save recording."), 0);
    }

    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 1);
    const QRegularExpression name(QStringLiteral("^SIMK4-0001_\\d{8}_\\d{6}\\.raw$"));
    EXPECT_TRUE(name.match(files[0]).hasMatch()) << files[0].toStdString();
    const auto [events, span] = readBack(dir.filePath(files[0]));
    EXPECT_GT(events, 0);
    // Two seconds after the edge (by the host's clock) and the cached second before it, by event time,
    // which a loaded host's simulation lets lag.
    EXPECT_GE(span, 1'000'000);
    EXPECT_LE(span, 4'600'000);
}

// Closing the window while a timed recording's save is still written (the camera's cache makes the
// stop hand the recording to a save, held here on its disk): the window waits for the save behind
// the waiting window, the end is told only once the save has ended, and the file reads back.
TEST_F(WindowRecording, ClosingDuringATimedRecordingsSaveWaitsForTheSave)
{
    armTrigger("Rising Edge", 1, 60);
    LiveSimulation simulation;
    const auto disk = std::make_shared<RecordTestDisk>();
    // Outlives the window: a save the window leaves held would otherwise be let go by the window's end.
    std::optional<RecordTestDisk::Hold> hold;
    std::atomic<int> endsTold{0};
    std::atomic<int> toldWhileSaving{0};
    int toldWhenHeld = -1;
    bool waitingShownWhenHeld = false;
    {
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
        const std::shared_ptr<tavrion::DvsCamera> camera = w.eventCamera();
        disk->attachTo(*camera);
        // Told on the worker thread, where the camera's save state is read at that very moment.
        QObject::connect(
            w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, w.fileRecorder(),
            [&, camera](const QString& text) {
                if (text == "Recording file ... " || text == "Currently being recorded.") {
                    return;
                }
                if (disk->holding() || camera->getRecordingStatus().saving) {
                    ++toldWhileSaving;
                }
                ++endsTold;
                disk->letGo(); // a save told ended must not stay held
            },
            Qt::DirectConnection);
        ASSERT_TRUE(streamFor("SIMK4-0001", 1'200'000));
        fireEdges(camera, 1);
        ASSERT_TRUE(tips.waitFor("Recording file ... "));
        // Stopped at once, the recording might hold only the few bytes its cache had just begun.
        ASSERT_TRUE(streamFor("SIMK4-0001", 500'000));
        hold.emplace(disk);
        // While the close waits: once the save is held, nothing is told yet and the waiting window is up.
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            if (!disk->holding()) {
                return;
            }
            watcher.stop();
            toldWhenHeld = endsTold.load();
            waitingShownWhenHeld = live::shownWaitingWindow(w) != nullptr;
            hold->release();
        });
        watcher.start();
        w.close();
        EXPECT_EQ(toldWhenHeld, 0) << "the close did not wait for the held save";
        EXPECT_TRUE(waitingShownWhenHeld);
        EXPECT_FALSE(w.fileRecorder()->isRecording());
        EXPECT_EQ(endsTold.load(), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(tips.count("Recording end"), 1) << tips.texts().join(" | ").toStdString();
    }
    EXPECT_EQ(toldWhileSaving.load(), 0) << "the end was told while the save still ran";
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(readBack(dir.filePath(files[0])).first, 0);
}

// Closing while the camera's own trigger input fires every 50 ms: the close ends the running timed
// recording and waits for its save, but no edge starts another one, neither while it waits nor
// once its save has ended; a second close right after the save's end changes nothing.
TEST_F(WindowRecording, ClosingUnderAFastTriggerWaitsOnlyForTheRunningRecording)
{
    // Long enough that only the close ends it.
    armTrigger("Rising Edge", 1, 60);
    LiveSimulation simulation;
    const std::shared_ptr<sim::SimulatedDevice> source = device("SIMK4-0001");
    sim::SceneSettings scene = source->scene();
    scene.triggerPeriodUs = 50'000;
    source->setScene(scene);
    std::atomic<int> edges{0};
    {
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
        const std::shared_ptr<tavrion::DvsCamera> camera = w.eventCamera();
        const uint32_t counting = camera->addTriggerInCallback([&](tavrion::EventTriggerIn) { ++edges; });
        // The camera's Trigger In switch, which the operator turns on in the DVS panel.
        source->registerFile()->poke(sim::SimulatedDevice::TriggerInControl, 1);
        ASSERT_TRUE(tips.waitFor("Recording file ... "));
        // Stopped at once, the recording might hold only the few bytes its cache had just begun.
        ASSERT_TRUE(streamFor("SIMK4-0001", 500'000));
        int closesAfterTheEnd = 0;
        QObject::connect(w.fileRecorder(), &TrFileRecorder::signalShowLeftBottomTips, &w,
                         [&](const QString& text) {
                             if (text == "Recording end") {
                                 ++closesAfterTheEnd;
                                 w.findChild<QPushButton*>("pb_win_close")->click();
                             }
                         },
                         Qt::QueuedConnection);
        w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.fileRecorder()->isRecording());
        // Edges go on arriving after the close; none of them records.
        const int edgesAtClose = edges.load();
        ASSERT_TRUE(live::waitFor([&] { return edges.load() >= edgesAtClose + 20; }));
        EXPECT_FALSE(w.fileRecorder()->isRecording());
        QCoreApplication::processEvents();
        EXPECT_EQ(closesAfterTheEnd, 1);
        EXPECT_EQ(tips.count("Recording file ... "), 1) << tips.texts().join(" | ").toStdString();
        EXPECT_EQ(tips.count("Recording end") + tips.count("Failed to save recording."), 1)
            << tips.texts().join(" | ").toStdString();
        camera->removeTriggerInCallback(counting);
    }
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 1) << files.join(" ").toStdString();
    EXPECT_GT(readBack(dir.filePath(files[0])).first, 0);
}

// The wait for the save is the operator's to end, with Esc on the waiting window or a second
// click on the window's close: the window closes at once, the recording still being saved is named in the log, and the
// camera finishes the file, which reads back.
TEST_F(WindowRecording, TheOperatorEndsTheWaitForATimedRecordingsSave)
{
    enum class End { Escape, SecondClose };
    for (const End end : {End::Escape, End::SecondClose}) {
        SCOPED_TRACE(end == End::Escape ? "Esc" : "second close");
        armTrigger("Rising Edge", 1, 60);
        LiveSimulation simulation;
        const auto disk = std::make_shared<RecordTestDisk>();
        std::optional<RecordTestDisk::Hold> hold;
        QString path;
        {
            MainWidget w;
            Tips tips(w);
            ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
            const std::shared_ptr<tavrion::DvsCamera> camera = w.eventCamera();
            disk->attachTo(*camera);
            ASSERT_TRUE(streamFor("SIMK4-0001", 1'200'000));
            fireEdges(camera, 1);
            ASSERT_TRUE(tips.waitFor("Recording file ... "));
            // Stopped at once, the recording might hold only the few bytes its cache had just begun.
            ASSERT_TRUE(streamFor("SIMK4-0001", 500'000));
            hold.emplace(disk);
            bool ended = false;
            QTimer watcher;
            watcher.setInterval(10);
            QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
                WaitingWin* shown = live::shownWaitingWindow(w);
                if (!disk->holding() || shown == nullptr) {
                    return;
                }
                watcher.stop();
                ended = true;
                // Only the title bar answers meanwhile.
                EXPECT_FALSE(recordButton(w)->isEnabled());
                if (end == End::Escape) {
                    QTest::keyClick(shown, Qt::Key_Escape);
                } else {
                    w.findChild<QPushButton*>("pb_win_close")->click();
                }
            });
            watcher.start();
            QtMessageLog::clear();
            w.close();
            EXPECT_TRUE(ended);
            EXPECT_FALSE(w.isVisible()) << "the window did not close";
            EXPECT_TRUE(disk->holding()) << "the save was not still running";
            // The worker, no longer waited for, tells it as still being saved.
            EXPECT_TRUE(live::waitFor([&] { return !w.fileRecorder()->isRecording(); }));
            EXPECT_TRUE(QtMessageLog::contains("Timed recording still being saved at shutdown:"))
                << QtMessageLog::messages().join("\n").toStdString();
            EXPECT_TRUE(tips.waitFor("The recording is still being saved.")) << tips.texts().join(" | ").toStdString();
            EXPECT_EQ(tips.count("Recording end"), 0) << tips.texts().join(" | ").toStdString();
            EXPECT_EQ(tips.count("The recording is still being saved."), 1) << tips.texts().join(" | ").toStdString();
            // The camera, which the window lets go, finishes the save.
            hold->release();
        }
        const QStringList files = recordings();
        ASSERT_EQ(files.size(), 1);
        EXPECT_GT(readBack(dir.filePath(files[0])).first, 0);
        for (const QString& f : files) {
            QFile::remove(dir.filePath(f));
        }
    }
}

// Which edges start a timed recording: the setting's own edge, compared case-sensitively, and
// only with a duration. Every start goes to the recording folder under the camera's name.
TEST_F(WindowRecording, OnlyTheChosenEdgeAsksForARecording)
{
    struct Case {
        const char* edge;
        uint32_t after;
        int16_t polarity;
        bool asks;    // a request reaches the trigger recorder
        bool records; // and it records
    };
    const Case cases[] = {
        {"Rising Edge", 1, 1, true, true},  {"Rising Edge", 1, 0, false, false}, {"Falling Edge", 1, 0, true, true},
        {"Falling Edge", 1, 1, false, false}, {"rising edge", 1, 1, false, false}, {"Rising Edge", 0, 1, true, false},
    };
    LiveSimulation simulation;
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edge) + " after " + std::to_string(c.after) + " polarity " + std::to_string(c.polarity));
        armTrigger(c.edge, 0, c.after);
        w.initDvsCameraSettings();
        std::vector<std::pair<uint32_t, QString>> requests;
        QObject context;
        QObject::connect(&w, &MainWidget::signalRecByTime, &context,
                         [&](uint32_t sec, QString path) { requests.emplace_back(sec, path); });
        const int ended = tips.count("Recording end");
        fireEdges(w.eventCamera(), c.polarity);
        QCoreApplication::processEvents();
        ASSERT_EQ(requests.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(requests[0].first, c.after);
            EXPECT_EQ(QFileInfo(requests[0].second).absolutePath(), QDir(dir.path()).absolutePath());
        }
        EXPECT_EQ(w.fileRecorder()->isRecording(), c.records);
        if (c.records) {
            ASSERT_TRUE(tips.waitFor("Recording end", ended + 1));
            ASSERT_TRUE(live::waitFor([&] { return !w.fileRecorder()->isRecording(); }));
        }
    }
    EXPECT_EQ(recordings().size(), 2);
}

TEST_F(WindowRecording, EdgesAreIgnoredWhileRecordingByHand)
{
    armTrigger("Rising Edge", 0, 1);
    LiveSimulation simulation;
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMK4-0001"));
    ASSERT_TRUE(startByHand(w));
    fireEdges(w.eventCamera(), 1, 5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.fileRecorder()->isRecording());
    EXPECT_EQ(tips.count("Recording file ... "), 0);
    EXPECT_EQ(tips.count("Currently being recorded."), 0);
    EXPECT_TRUE(w.isRecordingByHand());
    ASSERT_TRUE(decodeSome(w));
    recordButton(w)->click();
    ASSERT_TRUE(tips.waitFor("Save file success!"));
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(readBack(dir.filePath(files[0])).first, 0);
    // Once the recording by hand has ended, an edge starts a timed one again.
    fireEdges(w.eventCamera(), 1);
    ASSERT_TRUE(tips.waitFor("Recording file ... "));
}

// Each arming removes the last one from the camera it was made on: cameras A, B, B, A, and the
// settings applied over and over while edges arrive, leave one request per edge.
TEST_F(WindowRecording, ReArmingLeavesOneCallbackPerEdge)
{
    armTrigger("Rising Edge", 0, 0);
    LiveSimulation simulation;
    MainWidget w;
    std::atomic<int> requests{0};
    QObject context;
    QObject::connect(&w, &MainWidget::signalRecByTime, &context, [&](uint32_t, QString) { ++requests; },
                     Qt::DirectConnection);
    std::vector<std::shared_ptr<tavrion::DvsCamera>> opened;
    for (const char* serial : {"SIMK4-0001", "SIMK5-0001", "SIMK5-0001", "SIMK4-0001"}) {
        ASSERT_TRUE(openStreaming(w, serial)) << serial;
        opened.push_back(w.eventCamera());
    }
    std::atomic<bool> firing{true};
    std::thread storm([&] {
        for (int i = 0; i < 5000 && firing.load(); ++i) {
            tavrion::DvsCameraTestAccess::trigger(*opened.back(), tavrion::EventTriggerIn(0, 1, 0));
        }
    });
    for (int i = 0; i < 50; ++i) {
        w.initDvsCameraSettings();
        QCoreApplication::processEvents();
    }
    firing = false;
    storm.join();

    requests = 0;
    fireEdges(opened.back(), 1, 10);
    EXPECT_EQ(requests.load(), 10);
    requests = 0;
    fireEdges(opened[1], 1, 10);
    EXPECT_EQ(requests.load(), 0) << "the camera left behind still asks";
    // A duration of 0 is refused: nothing is written.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recordings().isEmpty());
}

namespace {

// Frames missing between the first and the last frame of a video, by its frame times (the frames
// come at a steady period, so the shortest step is one period); -1 when it does not open.
long long framesMissingInside(const QString& path)
{
    auto video = tavrion::ApsFileReader::createFileReader(path.toStdString());
    std::vector<tavrion::u64> times;
    if (!video || !video->loadFile() || !video->getTimeStamps(times)) {
        return -1;
    }
    std::vector<tavrion::u64> steps;
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) {
            steps.push_back(times[i] - times[i - 1]);
        }
    }
    if (steps.empty()) {
        return 0;
    }
    const double period = static_cast<double>(*std::min_element(steps.begin(), steps.end()));
    long long missing = 0;
    for (const tavrion::u64 step : steps) {
        missing += std::llround(static_cast<double>(step) / period) - 1;
    }
    return missing;
}

} // namespace

// The combined camera records its set (events, video and, with a calibration, its file) under one
// base name; a second recording at once gets the next number for the whole set. Each is told by
// its own losses: failed exactly when the camera counted a loss inside it (the first drops frames
// on purpose, the second loses only what a loaded host makes it lose), and every frame its video
// lacks is among them.
TEST_F(WindowRecording, TheCombinedCameraRecordsItsSetUnderOneName)
{
    LiveSimulation simulation;
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMKELVRA-0001"));
    ASSERT_EQ(w.mode(), MainWidget::ModeFusionCamera);
    const auto kelvra = std::dynamic_pointer_cast<tavrion::KelvraCamera>(w.fusionCamera());
    ASSERT_TRUE(kelvra);
    auto& video = tavrion::KelvraCameraTestAccess::video(*kelvra);
    const QString failed = QStringLiteral("Failed to save recording.");
    const auto framesLost = [&] {
        const auto l = kelvra->getRecordingLosses();
        return l.framesFailed + l.framesDropped + l.framesLostInStream;
    };
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const QStringList earlier = recordings();
        // The last recording was told once its video was finished: all its losses are counted.
        const uint64_t lostBefore = tavrion::lossesCounted(kelvra->getRecordingLosses());
        const uint64_t framesLostBefore = framesLost();
        const int failedBefore = tips.count(failed);
        ASSERT_TRUE(startByHand(w));
        // The event file takes events only once its header is out, and the header waits for the
        // video's first frame: on a loaded host a recording ended before that holds no event.
        ASSERT_TRUE(live::waitFor([&] {
            const QStringList raws = recordings();
            return raws.size() == n && std::all_of(raws.begin(), raws.end(), [&](const QString& raw) {
                       return QFileInfo(dir.filePath(raw)).size() > 0;
                   });
        }));
        // Counted once the start has returned (the video writer takes a while to open): frames
        // that came meanwhile would end the recording before it holds any. Events are waited for
        // too: on a loaded host the event thread may fall behind the frames, and an event range
        // decoded after the start was handed to the recorder first.
        const auto framesAndEvents = [&] {
            const MainWidget::FusionCallbackCounts before = w.fusionCallbackCounts();
            return live::waitFor([&] {
                const MainWidget::FusionCallbackCounts now = w.fusionCallbackCounts();
                return now.frames >= before.frames + 3 && now.eventRanges >= before.eventRanges + 3;
            });
        };
        ASSERT_TRUE(framesAndEvents());
        if (n == 1) {
            // The first loses frames of its own in the middle of its video: a queue without room
            // drops what comes, as a full one does.
            const uint64_t dropped = video.framesDropped();
            video.setQueueLimit(0);
            const bool dropping = live::waitFor([&] { return video.framesDropped() >= dropped + 2; });
            video.setQueueLimit(tavrion::FusionVideoRecorder::MaxQueuedBytes);
            ASSERT_TRUE(dropping);
            ASSERT_TRUE(framesAndEvents());
        }
        recordButton(w)->click();
        ASSERT_TRUE(tips.waitForVerdicts(n));
        // Beyond the first's own drops, only a host too slow for the stream loses anything here.
        const uint64_t ownLosses = tavrion::lossesCounted(kelvra->getRecordingLosses()) - lostBefore;
        const bool toldFailed = tips.count(failed) > failedBefore;
        EXPECT_EQ(toldFailed, ownLosses > 0)
            << ownLosses << " lost inside it; told: " << tips.texts().join(" | ").toStdString();
        QStringList added = recordings();
        for (const QString& raw : earlier) {
            added.removeAll(raw);
        }
        ASSERT_EQ(added.size(), 1) << added.join(", ").toStdString();
        const QString videoFile = dir.filePath(QFileInfo(added[0]).completeBaseName() + ".mp4");
        const long long missing = framesMissingInside(videoFile);
        ASSERT_GE(missing, 0) << videoFile.toStdString();
        if (n == 1) {
            EXPECT_TRUE(toldFailed);
            EXPECT_GT(missing, 0) << "its own drops are gaps in its video";
        }
        EXPECT_LE(static_cast<uint64_t>(missing), framesLost() - framesLostBefore) << "frames its video lacks, uncounted";
    }
    const QStringList raws = recordings();
    ASSERT_EQ(raws.size(), 2) << raws.join(", ").toStdString();
    const QRegularExpression name(QStringLiteral("^SIMKELVRA-0001_\\d{8}_\\d{6}(_1)?\\.raw$"));
    for (const QString& raw : raws) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_TRUE(name.match(raw).hasMatch());
        const QString base = dir.filePath(QFileInfo(raw).completeBaseName());
        EXPECT_TRUE(QFileInfo::exists(base + ".mp4"));
        // Both files hold data, not only their headers; the video is finished off its own thread.
        const qint64 emptyRaw = 1024;
        const qint64 emptyVideo = 4096;
        EXPECT_TRUE(live::waitFor([&] {
            return QFileInfo(base + ".raw").size() > emptyRaw && QFileInfo(base + ".mp4").size() > emptyVideo;
        })) << QFileInfo(base + ".raw").size() << " " << QFileInfo(base + ".mp4").size();
        const RawFile events = readRaw(base + ".raw");
        ASSERT_TRUE(events.parsed);
        EXPECT_EQ(events.info.serial_number, "SIMKELVRA-0001");
    }
}

// A combined recording's video is finished on its own thread, after its stop; a loaded host's
// encoder may be seconds behind. The window tells the verdict only once the video is finished, so
// that a set told saved opens at once (the driver's tests show that the losses are all counted by
// then). Meanwhile the clock's place shows "Saving..." and a record click is refused with a
// warning that says why. Twice, so that the second recording starts once the first was told.
TEST_F(WindowRecording, TheCombinedCameraIsToldOnlyOnceItsVideoIsFinished)
{
    LiveSimulation simulation;
    MainWidget w;
    Tips tips(w);
    ASSERT_TRUE(openStreaming(w, "SIMKELVRA-0001"));
    const auto kelvra = std::dynamic_pointer_cast<tavrion::KelvraCamera>(w.fusionCamera());
    ASSERT_TRUE(kelvra);
    auto& video = tavrion::KelvraCameraTestAccess::video(*kelvra);
    const QString saved = QStringLiteral("Save file success!");
    const QString stillSaving = QStringLiteral("The last recording is still being saved.");
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(startByHand(w));
        const MainWidget::FusionCallbackCounts before = w.fusionCallbackCounts();
        ASSERT_TRUE(live::waitFor([&] { return w.fusionCallbackCounts().frames >= before.frames + 3; }));
        // The encoder holds the frames that come from now on until it is let go below.
        video.setEncodeDelay(std::chrono::milliseconds(120000));
        const uint64_t queued = video.framesQueued();
        ASSERT_TRUE(live::waitFor([&] { return video.framesQueued() >= queued + 2; }));
        recordButton(w)->click();
        ASSERT_FALSE(w.isRecordingByHand());
        QCoreApplication::processEvents();
        EXPECT_TRUE(kelvra->isSavingRecording());
        EXPECT_EQ(tips.count(saved) + tips.count(QStringLiteral("Failed to save recording.")), n - 1)
            << "told while its frames still wait for the encoder";
        // The clock's place says so, and a record click meanwhile is refused with the reason.
        EXPECT_TRUE(live::waitFor([&] { return clockText(w) == QLatin1String("Saving..."); }))
            << clockText(w).toStdString();
        EXPECT_FALSE(startByHand(w));
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_FALSE(w.recordingClockRuns());
        EXPECT_EQ(tips.count(stillSaving), n) << tips.texts().join(" | ").toStdString();
        EXPECT_EQ(tips.typeOf(stillSaving), TrMessageWarning);
        EXPECT_EQ(clockText(w).toStdString(), "Saving...");
        const int savedBefore = tips.count(saved);
        bool savingWhenTold = true;
        QStringList unreadableWhenTold;
        const QMetaObject::Connection onTip =
            QObject::connect(&w, &MainWidget::signalShowLeftBottomTips, &w, [&](const QString& text) {
                if (text == saved || text == QLatin1String("Failed to save recording.")) {
                    savingWhenTold = kelvra->isSavingRecording();
                    unreadableWhenTold = unreadableRecordingFiles(dir.path());
                }
            });
        video.setEncodeDelay(std::chrono::milliseconds(0));
        const bool told = tips.waitForVerdicts(n);
        QObject::disconnect(onTip);
        ASSERT_TRUE(told) << tips.texts().join(" | ").toStdString();
        EXPECT_FALSE(savingWhenTold);
        EXPECT_EQ(unreadableWhenTold.join(", ").toStdString(), "") << "told before its set opens";
        EXPECT_EQ(clockText(w).toStdString(), "");
        EXPECT_EQ(tips.count(QStringLiteral("Failed to start recording.")), 0) << tips.texts().join(" | ").toStdString();
        if (tips.count(saved) == savedBefore) {
            // Only a host too slow for the stream: its event or frame ring dropped.
            const auto losses = kelvra->getRecordingLosses();
            EXPECT_GT(losses.eventBytesLostInStream + losses.framesLostInStream, 0u) << tips.texts().join(" | ").toStdString();
        }
    }
    EXPECT_EQ(recordings().size(), 2);
}

// The combined camera records only while it streams: the play button's stop ends and tells its
// recording, and a record click while it is stopped is refused with a tip, so no set without a
// frame is made. Every file left opens with the readers, also once the window is closed.
TEST_F(WindowRecording, ARecordClickOnAStoppedCombinedCameraIsRefusedWithATip)
{
    const QString tip = QStringLiteral("Start the camera with the play button before recording.");
    LiveSimulation simulation;
    {
        MainWidget w;
        Tips tips(w);
        ASSERT_TRUE(openStreaming(w, "SIMKELVRA-0001"));
        ASSERT_TRUE(startByHand(w));
        const MainWidget::FusionCallbackCounts before = w.fusionCallbackCounts();
        ASSERT_TRUE(live::waitFor([&] { return w.fusionCallbackCounts().frames >= before.frames + 3; }));
        w.findChild<QPushButton*>("pb_play")->click();
        ASSERT_FALSE(w.isStreaming());
        EXPECT_FALSE(w.isRecordingByHand());
        ASSERT_TRUE(tips.waitForVerdicts(1));

        recordButton(w)->click();
        EXPECT_FALSE(w.isRecordingByHand());
        EXPECT_FALSE(recordButton(w)->isChecked());
        EXPECT_FALSE(w.recordingClockRuns());
        EXPECT_EQ(tips.count(tip), 1) << tips.texts().join(" | ").toStdString();
        EXPECT_EQ(tips.typeOf(tip), TrMessageWarning);
        EXPECT_EQ(recordings().size(), 1);
        // The video is finished off its own thread, after the recording was told.
        EXPECT_TRUE(live::waitFor([&] { return unreadableRecordingFiles(dir.path()).isEmpty(); }))
            << unreadableRecordingFiles(dir.path()).join(", ").toStdString();
        w.close();
        QCoreApplication::processEvents();
        EXPECT_EQ(tips.count("Save file success!") + tips.count("Failed to save recording."), 1)
            << tips.texts().join(" | ").toStdString();
    }
    EXPECT_EQ(recordings().size(), 1);
    EXPECT_EQ(unreadableRecordingFiles(dir.path()).join(", ").toStdString(), "");
}
