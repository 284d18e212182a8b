// Timed recordings on a simulated event camera: durations read back, refusals, failures,
// early ends and the recorder's signal.
#include "RecordTestDisk.h"
#include "TimedRecording.h"
#include "TrFileRecorder.h"

#include "tavrion/DvsCameraManager.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/Simulation.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Tip {
    QString text;
    TrMessageType type;
    QString path;
};

// Collects tips from any thread; tests wait on them with a bound.
class Tips {
public:
    TimedRecording::Notify sink()
    {
        return [this](const QString& text, TrMessageType type, const QString& path) {
            std::lock_guard lock(mutex_);
            tips_.push_back({text, type, path});
            changed_.notify_all();
        };
    }
    bool waitFor(const QString& text, std::chrono::milliseconds limit = 60s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return countLocked(text) > 0; });
    }
    int count(const QString& text)
    {
        std::lock_guard lock(mutex_);
        return countLocked(text);
    }
    std::vector<Tip> all()
    {
        std::lock_guard lock(mutex_);
        return tips_;
    }

private:
    int countLocked(const QString& text) const
    {
        int n = 0;
        for (const Tip& tip : tips_) {
            n += tip.text == text ? 1 : 0;
        }
        return n;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Tip> tips_;
};

// Event-time length of a recording in microseconds; -1 when it does not read back.
long long recordedSpan(const QString& path)
{
    auto reader = tavrion::DvsFileReader::createFileReader(path.toStdString());
    tavrion::u64 first = 0;
    tavrion::u64 last = 0;
    if (!reader || !reader->loadFile() || !reader->getStartTimeStamp(first) || !reader->getEndTimeStamp(last)) {
        return -1;
    }
    return static_cast<long long>(last - first);
}

class SimRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        tavrion::sim::addDefaultDevices();
        manager.getCameraDescs();
        camera = open("SIMK4-0001");
        ASSERT_TRUE(camera);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        for (auto& opened : opened_) {
            opened->stop();
        }
        opened_.clear();
        camera.reset();
        tavrion::sim::reset();
    }
    std::shared_ptr<tavrion::DvsCamera> open(const std::string& serial)
    {
        auto opened = manager.openCamera(serial);
        if (opened && opened->start() == 0) {
            opened_.push_back(opened);
            return opened;
        }
        return nullptr;
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    tavrion::DvsCameraManager manager;
    std::shared_ptr<tavrion::DvsCamera> camera;
    QTemporaryDir dir;
    Tips tips;

private:
    std::vector<std::shared_ptr<tavrion::DvsCamera>> opened_;
};

} // namespace

TEST_F(SimRecording, RecordsItsDurationThenTellsTheEnd)
{
    TimedRecording recorder(camera, tips.sink());
    const QString path = file("timed.raw");
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.recordFor(2, path));
    EXPECT_TRUE(recorder.isRecording());
    ASSERT_TRUE(tips.waitFor("Recording end"));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 2s) << "ended before its duration";
    // The worker tells the end first and only then lets the next recording start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 30000));
    const std::vector<Tip> all = tips.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, "Recording file ... ");
    EXPECT_EQ(all[0].type, TrMessageSuccess);
    EXPECT_EQ(all[0].path, path);
    EXPECT_EQ(all[1].type, TrMessageSuccess);
    EXPECT_TRUE(all[1].path.isEmpty());
    // The duration runs by the wall clock; the file holds what the host took meanwhile, which on a
    // loaded host is less event time (it is behind with its ring), never more than a late stop adds.
    const long long span = recordedSpan(path);
    EXPECT_GT(span, 0);
    EXPECT_LE(span, 3'000'000);
    // The worker left behind is joined by the next accepted request.
    ASSERT_TRUE(recorder.recordFor(1, file("again.raw")));
    recorder.shutdown();
    EXPECT_GE(recordedSpan(file("again.raw")), 0);
}

TEST_F(SimRecording, RefusalsAreWarnedWithTheSameTip)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<tavrion::DvsCamera>()> camera;
        uint32_t sec;
    };
    const std::vector<Case> cases{
        {"zero duration", [&] { return camera; }, 0},
        {"no camera", [] { return std::shared_ptr<tavrion::DvsCamera>(); }, 2},
        {"unplugged camera",
         [&] {
             auto other = open("SIMK5-0001");
             for (auto& device : tavrion::sim::devices()) {
                 if (device->identity().serial == "SIMK5-0001") {
                     device->unplug();
                 }
             }
             return other;
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tips local;
        TimedRecording recorder(c.camera(), local.sink());
        EXPECT_FALSE(recorder.recordFor(c.sec, file("refused.raw")));
        EXPECT_FALSE(recorder.isRecording());
        const std::vector<Tip> all = local.all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].text, "Currently being recorded.");
        EXPECT_EQ(all[0].type, TrMessageWarning);
        EXPECT_EQ(all[0].path, file("refused.raw"));
    }
    EXPECT_FALSE(QFileInfo::exists(file("refused.raw")));
}

// Once refused for good (the window closes), requests still coming are refused without a tip,
// and a recording that runs goes on until it is stopped.
TEST_F(SimRecording, AfterTheRefusalForGoodNothingStarts)
{
    TimedRecording recorder(camera, tips.sink());
    ASSERT_TRUE(recorder.recordFor(60, file("running.raw")));
    recorder.refuseNewRecordings();
    EXPECT_TRUE(recorder.isRecording());
    ASSERT_TRUE(recorder.stop());
    ASSERT_TRUE(tips.waitFor("Recording end"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 30000));
    const size_t told = tips.all().size();
    EXPECT_FALSE(recorder.recordFor(1, file("late.raw")));
    EXPECT_FALSE(recorder.start(file("by-hand.raw")));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(tips.all().size(), told);
    EXPECT_FALSE(QFileInfo::exists(file("late.raw")));
    EXPECT_FALSE(QFileInfo::exists(file("by-hand.raw")));
}

TEST_F(SimRecording, EdgesDuringARecordingAreRefusedWithFewToasts)
{
    TimedRecording recorder(camera, tips.sink());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.recordFor(1, file("first.raw")));
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        refused += recorder.recordFor(5, file("second.raw")) ? 0 : 1;
    }
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(refused, 300);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    EXPECT_LE(tips.count("Currently being recorded."), 1 + seconds);
    EXPECT_GE(tips.count("Currently being recorded."), 1);
    ASSERT_TRUE(tips.waitFor("Recording end"));
    // The first recording kept its own length.
    EXPECT_GE(recordedSpan(file("first.raw")), 0);
    EXPECT_LE(recordedSpan(file("first.raw")), 2'500'000); // not the five seconds asked for after it
    EXPECT_FALSE(QFileInfo::exists(file("second.raw")));
}

TEST_F(SimRecording, StartRefusedByTheCameraLeavesOthersRecordingAlone)
{
    // A recording somebody else started: the camera refuses a second one.
    const QString hand = file("hand.raw");
    ASSERT_EQ(camera->startRecording(hand.toStdString()), 0);
    TimedRecording recorder(camera, tips.sink());
    ASSERT_TRUE(recorder.recordFor(1, file("timed.raw")));
    ASSERT_TRUE(tips.waitFor("Failed to start recording."));
    recorder.shutdown();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(tips.count("Recording end"), 0);
    EXPECT_EQ(tips.all().back().type, TrMessageError);
    // The other recording still runs and reads back.
    EXPECT_EQ(camera->stopRecording(), 0);
    EXPECT_GE(recordedSpan(hand), 0);

    Tips missing;
    TimedRecording toNowhere(camera, missing.sink());
    ASSERT_TRUE(toNowhere.recordFor(1, dir.filePath("no/such/folder/x.raw")));
    ASSERT_TRUE(missing.waitFor("Failed to start recording."));
    toNowhere.shutdown();
    EXPECT_FALSE(toNowhere.isRecording());
}

TEST_F(SimRecording, StopAndShutdownEndATimedRecordingAtOnce)
{
    TimedRecording recorder(camera, tips.sink());
    ASSERT_TRUE(recorder.recordFor(60, file("stopped.raw")));
    EXPECT_TRUE(recorder.stop());
    ASSERT_TRUE(tips.waitFor("Recording end", 5s));
    EXPECT_FALSE(recorder.stop());
    EXPECT_GE(recordedSpan(file("stopped.raw")), 0);

    Tips other;
    const auto begin = std::chrono::steady_clock::now();
    {
        TimedRecording dropped(camera, other.sink());
        ASSERT_TRUE(dropped.recordFor(60, file("dropped.raw")));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(other.count("Recording end"), 1);
    // The camera's recording was stopped: it takes a new one.
    EXPECT_EQ(camera->startRecording(file("next.raw").toStdString()), 0);
    EXPECT_EQ(camera->stopRecording(), 0);
}

TEST_F(SimRecording, RecordingsWithoutAnEnd)
{
    TimedRecording recorder(camera, tips.sink());
    EXPECT_FALSE(recorder.stop());
    EXPECT_FALSE(recorder.start(dir.filePath("no/such/folder/x.raw")));
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(recorder.start(file("open.raw")));
    EXPECT_FALSE(recorder.start(file("second.raw")));
    EXPECT_FALSE(recorder.recordFor(1, file("timed.raw")));
    EXPECT_TRUE(recorder.stop());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_GE(recordedSpan(file("open.raw")), 0);

    TimedRecording without(nullptr, tips.sink());
    EXPECT_FALSE(without.start(file("none.raw")));
    EXPECT_FALSE(without.setCacheTime(0, dir.path()));
    EXPECT_TRUE(without.setCacheTime(3, dir.path()));
}

TEST_F(SimRecording, CameraReplacedDuringARecording)
{
    auto second = open("SIMK5-0001");
    ASSERT_TRUE(second);
    TimedRecording recorder(camera, tips.sink());
    ASSERT_TRUE(recorder.recordFor(1, file("first.raw")));
    recorder.setCamera(second);
    EXPECT_EQ(recorder.camera(), second);
    ASSERT_TRUE(tips.waitFor("Recording end"));
    EXPECT_GT(recordedSpan(file("first.raw")), 0);
    ASSERT_TRUE(recorder.recordFor(1, file("second.raw")));
    recorder.shutdown();
    // The first camera is free again; the second one recorded.
    EXPECT_EQ(camera->startRecording(file("free.raw").toStdString()), 0);
    EXPECT_EQ(camera->stopRecording(), 0);
    EXPECT_GE(recordedSpan(file("second.raw")), 0);
}

TEST_F(SimRecording, RecorderSignalsItsTips)
{
    auto recorder = std::make_unique<TrFileRecorder>(camera);
    // The worker emits them: relayed queued onto the test thread, never spied on directly.
    QObject relay;
    QStringList texts;
    QObject::connect(recorder.get(), &TrFileRecorder::signalShowLeftBottomTips, &relay,
                     [&texts](const QString& text) { texts.append(text); }, Qt::QueuedConnection);
    EXPECT_FALSE(recorder->recordingTime(0, file("zero.raw")));
    ASSERT_TRUE(recorder->recordingTime(1, file("timed.raw")));
    EXPECT_TRUE(recorder->isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() >= 3; }, 20000));
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0), "Currently being recorded.");
    EXPECT_EQ(texts.at(1), "Recording file ... ");
    EXPECT_EQ(texts.at(2), "Recording end");
    EXPECT_FALSE(recorder->setCacheTime(0));
    // Destroyed while recording: the worker ends and the file reads back.
    ASSERT_TRUE(recorder->recordingTime(60, file("long.raw")));
    recorder.reset();
    EXPECT_GE(recordedSpan(file("long.raw")), 0);
}

// With the camera's cache armed the stop only hands the recording to a save: the end is told
// once the save has ended, and a save that lost bytes is told as a failure.
TEST_F(SimRecording, ACachedRecordingsEndIsToldWhenItsSaveHasEnded)
{
    struct Case {
        const char* name;
        bool fullDisk;
        const char* told;
        TrMessageType type;
    };
    const Case cases[] = {
        {"saved", false, "Recording end", TrMessageSuccess},
        {"full disk", true, "Failed to save recording.", TrMessageError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullDisk && !QFileInfo::exists("/dev/full")) {
            continue;
        }
        camera->setFileCacheTime(2, dir.filePath("cache").toStdString());
        Tips local;
        std::atomic<int> savingAtTheEnd{-1};
        std::atomic<int> recordingAtTheEnd{-1};
        const TimedRecording::Notify sink = local.sink();
        TimedRecording recorder(camera, [&](const QString& text, TrMessageType type, const QString& path) {
            if (text == c.told) {
                savingAtTheEnd = camera->getRecordingStatus().saving ? 1 : 0;
                // A caller that waits while isRecording() must not miss the end.
                recordingAtTheEnd = recorder.isRecording() ? 1 : 0;
            }
            sink(text, type, path);
        });
        const QString path = c.fullDisk ? QStringLiteral("/dev/full") : file("cached.raw");
        ASSERT_TRUE(recorder.recordFor(1, path));
        ASSERT_TRUE(local.waitFor(c.told, 30s));
        EXPECT_EQ(savingAtTheEnd.load(), 0) << "told before the save had ended";
        EXPECT_EQ(recordingAtTheEnd.load(), 1) << "no longer recording before its end was told";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 30000));
        EXPECT_EQ(local.all().back().type, c.type);
        EXPECT_EQ(local.count("Recording end") + local.count("Failed to save recording."), 1);
        if (!c.fullDisk) {
            // By event time, which a loaded host's simulation lets lag far behind the clock: the
            // recording holds events over a stretch of time, not one instant.
            EXPECT_GT(recordedSpan(path), 0);
        }
        // The camera takes the next recording at once.
        EXPECT_EQ(camera->startRecording(file("next.raw").toStdString()), 0);
        EXPECT_EQ(camera->stopRecording(), 0);
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (camera->getRecordingStatus().saving && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(10ms);
        }
        camera->setFileCacheTime(0, dir.filePath("cache").toStdString());
    }
}

// Shut down while a cached recording's save is still written (held on its disk): the end is not
// told as a success but as still being saved, and the camera writes the file on, which reads back.
TEST_F(SimRecording, AShutdownDuringTheSaveTellsTheRecordingIsStillBeingSaved)
{
    camera->setFileCacheTime(1, dir.filePath("cache").toStdString());
    const auto disk = std::make_shared<RecordTestDisk>();
    disk->attachTo(*camera);
    const QString path = file("held.raw");
    {
        RecordTestDisk::Hold hold(disk);
        TimedRecording recorder(camera, tips.sink());
        ASSERT_TRUE(recorder.recordFor(60, path));
        ASSERT_TRUE(recorder.stop());
        ASSERT_TRUE(disk->waitForHeld());
        recorder.shutdown();
        EXPECT_EQ(tips.count("Recording end"), 0) << "told ended while the save was held";
        ASSERT_EQ(tips.count("The recording is still being saved."), 1);
        EXPECT_EQ(tips.all().back().type, TrMessageWarning);
        EXPECT_EQ(tips.all().back().path, path);
    }
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (camera->getRecordingStatus().saving && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(camera->getRecordingStatus().saving);
    EXPECT_GE(recordedSpan(path), 0);
    camera->setFileCacheTime(0, dir.filePath("cache").toStdString());
}
