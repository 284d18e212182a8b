// The plain units of recordings by hand: the clock's text and thread, the name builder, and the
// start/stop/save rules on a scripted camera.
#include "HandRecording.h"
#include "RecordingClock.h"
#include "RecordingFileName.h"
#include "RecordingWatch.h"
#include "TriggerRule.h"

#include <tavrion/DvsCameraManager.h>
#include <tavrion/FusionCamera.h>
#include <tavrion/Simulation.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(FormatHms, HoursAreNotWrapped)
{
    // Hours are not reduced modulo 24. 3725 s is 1 h 2 min 5 s, and 360000 s is 100 h, giving
    // "100:00:00".
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {86399, "23:59:59"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatHms(seconds), QString::fromLatin1(text)) << seconds;
    }
}

TEST(TriggerRule, OnlyTheChosenEdgeStartsARecording)
{
    struct Case {
        const char* setting;
        bool onRising;
        bool onFalling;
    };
    // The setting must match exactly: a change of case or a trailing space matches neither edge.
    const Case cases[] = {
        {"Rising Edge", true, false},  {"Falling Edge", false, true}, {"rising edge", false, false},
        {"Rising Edge ", false, false}, {"FALLING EDGE", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A level of 1 starts a recording on the rising edge and 0 on the falling edge, while -1
        // starts none under any setting.
        EXPECT_EQ(TriggerRule::starts(QString::fromLatin1(c.setting), 1), c.onRising);
        EXPECT_EQ(TriggerRule::starts(QString::fromLatin1(c.setting), 0), c.onFalling);
        EXPECT_FALSE(TriggerRule::starts(QString::fromLatin1(c.setting), -1));
    }
}

TEST(TriggerRule, BeforeTimesAreSixteenBits)
{
    EXPECT_EQ(TriggerRule::cacheSeconds(3), 3);
    EXPECT_EQ(TriggerRule::cacheSeconds(65535), 65535);
    // 70000 becomes 4464, which is 70000 − 65536: only the low 16 bits are kept.
    EXPECT_EQ(TriggerRule::cacheSeconds(70000), 4464);
}

// ---- the clock ----

class ClockTexts {
public:
    // Called from the clock's callback. Notifying on each add lets waitForCount wake as soon as
    // enough texts have arrived.
    void add(const QString& text)
    {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
        changed_.notify_all();
    }
    bool waitForCount(size_t n)
    {
        std::unique_lock lock(mutex_);
        // The 10 s cap makes a stuck clock fail the test instead of hanging it. The function
        // returns false on timeout.
        return changed_.wait_for(lock, 10s, [&] { return texts_.size() >= n; });
    }
    std::vector<QString> all()
    {
        // Returns a copy taken under the lock, so the caller reads a stable list while the clock
        // may still add texts.
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<QString> texts_;
};

TEST(RecordingClock, CountsItsShowsAndEmptiesTheTextAtTheEnd)
{
    std::atomic<bool> recording{true};
    ClockTexts texts;
    std::atomic<int> checks{0};
    // A short tick: the counting, not the second, is under test.
    RecordingClock clock(recording, 20ms);
    // start is given the body to run. That body calls run with a show callback, which records each
    // text, and a check callback, which counts calls.
    clock.start([&] { clock.run([&](const QString& t) { texts.add(t); }, [&] { ++checks; }); });
    EXPECT_TRUE(clock.exists());
    ASSERT_TRUE(texts.waitForCount(3));
    // Clearing the flag ends the run loop, and join waits for it. Afterwards exists() must be
    // false.
    recording = false;
    clock.join();
    EXPECT_FALSE(clock.exists());
    const std::vector<QString> all = texts.all();
    // At least three shows were awaited, plus the empty text shown at the end.
    ASSERT_GE(all.size(), 4u);
    EXPECT_TRUE(all.back().isEmpty());
    // The n-th show is formatHms(n), so each tick counts as one second whatever its real length.
    for (size_t n = 0; n + 1 < all.size(); ++n) {
        EXPECT_EQ(all[n], formatHms(n));
    }
    // One check between two shows, perhaps one more before the flag was found clear.
    const int shows = static_cast<int>(all.size()) - 1;
    // For example, four texts mean three shows, so checks must be 2 or 3.
    EXPECT_GE(checks.load(), shows - 1);
    EXPECT_LE(checks.load(), shows);
}

TEST(RecordingClock, TheJoinWakesTheWait)
{
    std::atomic<bool> recording{true};
    ClockTexts texts;
    // A wait that never ends by itself: only the join's wake lets the clock go.
    RecordingClock clock(recording, 24h);
    clock.start([&] { clock.run([&](const QString& t) { texts.add(t); }, {}); });
    ASSERT_TRUE(texts.waitForCount(1));
    recording = false;
    // The join runs on another thread so that a join that never returns fails after 30 s instead
    // of hanging. Only one show, "00:00:00", happens before the empty text.
    auto joined = std::async(std::launch::async, [&] { clock.join(); });
    ASSERT_EQ(joined.wait_for(30s), std::future_status::ready) << "the clock slept on";
    EXPECT_EQ(texts.all(), (std::vector<QString>{QStringLiteral("00:00:00"), QString()}));
}

TEST(RecordingClock, AClearFlagShowsOnlyTheEmptyText)
{
    // The flag is clear from the start, so run shows only the final empty text. The second join
    // must be harmless.
    std::atomic<bool> recording{false};
    ClockTexts texts;
    RecordingClock clock(recording);
    clock.start([&] { clock.run([&](const QString& t) { texts.add(t); }, {}); });
    clock.join();
    EXPECT_EQ(texts.all(), std::vector<QString>{QString()});
    clock.join(); // nothing left to join
}

// ---- names ----

class RecordingNames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Creates an empty file, only so that its name is taken.
    void touch(const QString& name)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString folder() const { return dir.path(); }

    QTemporaryDir dir;
    // A fixed UTC time makes the date and time digits in each name predictable.
    const QDateTime when{QDate(2026, 12, 16), QTime(9, 5, 7), QTimeZone::utc()};
};

TEST_F(RecordingNames, SerialDateAndTime)
{
    // The event-camera call returns a full path with a .raw file named serial, date and time. The
    // combined-camera call returns a bare name, without folder or extension.
    EXPECT_EQ(RecordingFileName::eventCameraPath(folder(), "SIMK4-0001", when),
              folder() + "/SIMK4-0001_20261216_090507.raw");
    EXPECT_EQ(RecordingFileName::fusionCameraName(folder(), "SIMKELVRA-0001", when), "SIMKELVRA-0001_20261216_090507");
    const QString name = QFileInfo(RecordingFileName::eventCameraPath(folder(), "SN1", QDateTime::currentDateTime())).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SN1_\\d{8}_\\d{6}\\.raw$")).match(name).hasMatch()) << name.toStdString();
}

TEST_F(RecordingNames, ATakenNameGetsTheNextNumberBeforeTheExtension)
{
    const QString stem = QStringLiteral("SN1_20261216_090507");
    // Each taken name moves the number up by one, placed before ".raw": none, then _1, then _2.
    EXPECT_EQ(RecordingFileName::eventCameraPath(folder(), "SN1", when), folder() + "/" + stem + ".raw");
    touch(stem + ".raw");
    EXPECT_EQ(RecordingFileName::eventCameraPath(folder(), "SN1", when), folder() + "/" + stem + "_1.raw");
    touch(stem + "_1.raw");
    EXPECT_EQ(RecordingFileName::eventCameraPath(folder(), "SN1", when), folder() + "/" + stem + "_2.raw");
    // Files of other kinds do not take an event camera's name.
    touch("SN2_20261216_090507.mp4");
    EXPECT_EQ(RecordingFileName::eventCameraPath(folder(), "SN2", when), folder() + "/SN2_20261216_090507.raw");
}

TEST_F(RecordingNames, AnyFileOfTheCombinedCamerasSetTakesItsName)
{
    for (const char* extension : {".raw", ".mp4", ".json"}) {
        SCOPED_TRACE(extension);
        QTemporaryDir fresh;
        QFile file(fresh.filePath(QStringLiteral("K1_20261216_090507") + QLatin1String(extension)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // For the combined camera, a file with any of the three extensions takes the bare name, so
        // _1 is added.
        EXPECT_EQ(RecordingFileName::fusionCameraName(fresh.path(), "K1", when), "K1_20261216_090507_1");
    }
}

TEST_F(RecordingNames, AnySerialLandsInTheFolder)
{
    for (const char* serial : {"SN/../x", "..", "a\\b", "测试", "", "../../etc/passwd", "a\nb"}) {
        SCOPED_TRACE(serial);
        // Each serial, however hostile, must give a path whose folder is the test folder and whose
        // file name does not start with a dot.
        const QString path = RecordingFileName::eventCameraPath(folder(), serial, when);
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QDir(folder()).absolutePath());
        EXPECT_FALSE(info.fileName().startsWith(QLatin1Char('.')));
        // "a\\b" and "a\nb" come out alike: the later one is numbered.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("_20261216_090507(_\\d+)?\\.raw$")).match(info.fileName()).hasMatch())
            << info.fileName().toStdString();
        // Creating each file right away means a later serial that comes out alike is numbered and
        // never overwrites it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.close();
        const QString name = RecordingFileName::fusionCameraName(folder(), serial, when);
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_FALSE(name.contains(QStringLiteral("..")));
    }
    // Every recording is its own plain file right in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    // Seven serials give seven separate files and no subfolder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 7);
}

// ---- the rules of a recording by hand ----

// A camera's recording counters as a test scripts them.
struct ScriptedCounters {
    // When known is false, the camera reports nothing, and the watch returns zero for every
    // counter and saving false.
    std::atomic<bool> known{true};
    std::atomic<bool> saving{false};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> finished{0};
    std::atomic<uint64_t> lastLost{0};

    RecordingWatch watch()
    {
        // The lambda reads the atomics at each query, so the test can change the counters between
        // calls and the watch sees each change.
        return RecordingWatch([this] {
            RecordingWatch::Status s;
            s.known = known;
            s.saving = known && saving;
            s.droppedBytes = known ? dropped.load() : 0;
            s.failedBytes = known ? failed.load() : 0;
            s.finishedRecordings = known ? finished.load() : 0;
            s.lastRecordingLostBytes = known ? lastLost.load() : 0;
            return s;
        });
    }
};

// The three camera answers used throughout: 0 for success, -1 for a refusal, and a thrown
// exception.
const HandRecording::CameraCall ok = [] { return 0; };
const HandRecording::CameraCall refused = [] { return -1; };
const HandRecording::CameraCall throws = [] () -> int { throw std::runtime_error("Camera is not inited"); };

TEST(HandRecording, StartsAndStopsAsTheCameraAnswers)
{
    using O = HandRecording::Outcome;
    struct Case {
        const char* name;
        HandRecording::CameraCall start;
        HandRecording::CameraCall stop; // not called when the start fails
        O started;
        O stopped;
    };
    const Case cases[] = {
        {"both fine", ok, ok, O::Started, O::Saved},
        {"start refused", refused, ok, O::StartFailed, O::Saved},
        {"start throws", throws, ok, O::StartFailed, O::Saved},
        {"stop refused", ok, refused, O::Started, O::SaveFailed},
        {"stop throws", ok, throws, O::Started, O::SaveFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCounters counters;
        HandRecording recording;
        EXPECT_EQ(recording.start(c.start, counters.watch()), c.started);
        // With saving never set, stop gives its verdict at once, and nothing is left pending.
        if (c.started == O::Started) {
            EXPECT_EQ(recording.stop(c.stop), c.stopped);
            EXPECT_FALSE(recording.savePending());
        }
    }
}

TEST(HandRecording, ACachedSaveIsToldOnlyOnceItHasEnded)
{
    using O = HandRecording::Outcome;
    struct Case {
        const char* name;
        uint64_t droppedDuringSave;
        uint64_t failedDuringSave;
        bool figured; // the camera tells what the finished recording lacks
        uint64_t lacks;
        O told;
    };
    const Case cases[] = {
        {"whole", 0, 0, false, 0, O::Saved},
        {"bytes failed in the save", 0, 4096, false, 0, O::SaveFailed},
        {"bytes dropped", 512, 0, false, 0, O::SaveFailed},
        {"whole by the camera's figure", 0, 0, true, 0, O::Saved},
        // Shed before the start, into the seconds the cache kept: no counter grows meanwhile.
        {"the kept seconds lack bytes", 0, 0, true, 4096, O::SaveFailed},
        // The cache that follows the save sheds before the outcome is asked for.
        {"bytes dropped after the save", 512, 0, true, 0, O::Saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCounters counters;
        // Losses of earlier recordings are not this one's.
        counters.dropped = 100;
        counters.failed = 200;
        counters.finished = 3;
        counters.lastLost = 999;
        HandRecording recording;
        ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
        // Saving being true when stop is called makes stop defer its verdict as Saving.
        counters.saving = true;
        EXPECT_EQ(recording.stop(ok), O::Saving);
        EXPECT_TRUE(recording.savePending());
        counters.dropped += c.droppedDuringSave;
        counters.failed += c.failedDuringSave;
        if (c.figured) {
            counters.lastLost = c.lacks;
            ++counters.finished;
        }
        // While the camera is still saving, the poll stays Saving even though losses have already
        // grown.
        EXPECT_EQ(recording.pollSave(), O::Saving);
        counters.saving = false;
        // Once saving ends, the verdict is given. A poll after that, with nothing pending, gives
        // Saved.
        EXPECT_EQ(recording.pollSave(), c.told);
        EXPECT_FALSE(recording.savePending());
        EXPECT_EQ(recording.pollSave(), O::Saved) << "told once";
    }
}

TEST(HandRecording, AFullDiskIsFoundOnceAndFailsTheRecording)
{
    using O = HandRecording::Outcome;
    ScriptedCounters counters;
    // The failed count at start is 10, so only a rise above it is a disk failure.
    counters.failed = 10;
    HandRecording recording;
    ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
    EXPECT_FALSE(recording.takeDiskFailure());
    counters.dropped = 50; // a disk too slow for a moment is no full disk
    EXPECT_FALSE(recording.takeDiskFailure());
    counters.failed = 11;
    // 10 rising to 11 is found on this call, and never again for this recording.
    EXPECT_TRUE(recording.takeDiskFailure());
    EXPECT_FALSE(recording.takeDiskFailure()) << "found once";
    counters.saving = true;
    EXPECT_EQ(recording.stop(ok), O::Saving);
    // Its video's frames still fail on the full disk while it is finished.
    counters.failed = 40;
    EXPECT_EQ(recording.pollSave(), O::Saving);
    counters.saving = false;
    // The disk failure found earlier fails the recording once its save has ended.
    EXPECT_EQ(recording.pollSave(), O::SaveFailed);

    // The next recording starts clean.
    ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
    EXPECT_FALSE(recording.takeDiskFailure());
    EXPECT_EQ(recording.stop(ok), O::Saved);
}

// Whatever failed on the way, the verdict waits for the save: until it has ended the camera is
// still counting the recording's losses, which would otherwise fall into the next one's.
TEST(HandRecording, AFailedRecordingIsToldOnlyOnceItsSaveHasEnded)
{
    using O = HandRecording::Outcome;
    struct Case {
        const char* name;
        HandRecording::CameraCall stop;
        bool diskFails;           // found by the clock before the stop
        uint64_t failedDuringSave; // frames of its video refused while it is finished
        O told;
    };
    const Case cases[] = {
        {"whole", ok, false, 0, O::Saved},
        {"its video fails in the save", ok, false, 7, O::SaveFailed},
        {"the disk failed, then its video", ok, true, 7, O::SaveFailed},
        {"the stop was refused", refused, false, 0, O::SaveFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCounters counters;
        HandRecording recording;
        ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
        if (c.diskFails) {
            ++counters.failed;
            ASSERT_TRUE(recording.takeDiskFailure());
        }
        counters.saving = true;
        EXPECT_EQ(recording.stop(c.stop), O::Saving);
        EXPECT_TRUE(recording.savePending());
        counters.failed += c.failedDuringSave;
        EXPECT_EQ(recording.pollSave(), O::Saving);
        counters.saving = false;
        EXPECT_EQ(recording.pollSave(), c.told);
        EXPECT_FALSE(recording.savePending());

        // The next one, started once the last was told, is told by its own losses only.
        ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
        EXPECT_FALSE(recording.takeDiskFailure());
        EXPECT_EQ(recording.stop(ok), O::Saved);
    }
}

TEST(HandRecording, ACameraGoneWhileItRecordsIsFoundOnce)
{
    using O = HandRecording::Outcome;
    ScriptedCounters counters;
    std::atomic<bool> present{true};
    // takeCameraLoss asks this function whether the camera is still there.
    const HandRecording::Presence connected = [&] { return present.load(); };
    HandRecording recording;
    ASSERT_EQ(recording.start(ok, counters.watch(), connected), O::Started);
    EXPECT_FALSE(recording.takeCameraLoss());
    present = false;
    EXPECT_TRUE(recording.takeCameraLoss());
    EXPECT_FALSE(recording.takeCameraLoss()) << "found once";
    // What was written is the camera's to save: the loss alone fails nothing.
    EXPECT_EQ(recording.stop(ok), O::Saved);
    EXPECT_FALSE(recording.takeCameraLoss()) << "no recording runs";

    struct Case {
        const char* name;
        HandRecording::Presence connected;
        bool lost;
    };
    // An answer that throws counts as a lost camera, while an empty function is never taken as a
    // loss.
    const Case cases[] = {
        {"an answer that throws", [] () -> bool { throw std::runtime_error("device gone"); }, true},
        {"no way to ask", {}, false},
        {"still there", [] { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(recording.start(ok, counters.watch(), c.connected), O::Started) << "the next recording starts clean";
        EXPECT_EQ(recording.takeCameraLoss(), c.lost);
        recording.stop(ok);
    }
    // A refused start leaves nothing to watch.
    present = false;
    // Even with the camera reported absent, a refused start leaves no recording, so no loss is
    // found.
    EXPECT_EQ(recording.start(refused, counters.watch(), connected), O::StartFailed);
    EXPECT_FALSE(recording.takeCameraLoss());
}

// The combined camera tells running loss counters of its own: a recording during which any of them
// grew is not whole, whatever earlier recordings lost.
TEST(HandRecording, TheCombinedCamerasLossesFailTheRecordingDuringWhichTheyGrew)
{
    using O = HandRecording::Outcome;
    using Losses = tavrion::KelvraCamera::RecordingLosses;
    struct Case {
        const char* name;
        // A pointer to the one field a case makes grow. Null means no field grows.
        uint64_t Losses::*grows; // none: nothing lost
        O told;
    };
    const Case cases[] = {
        {"nothing lost", nullptr, O::Saved},
        {"event bytes failed on the disk", &Losses::eventBytesFailed, O::SaveFailed},
        {"event bytes dropped for a slow disk", &Losses::eventBytesDropped, O::SaveFailed},
        {"frames failed", &Losses::framesFailed, O::SaveFailed},
        {"frames dropped for a slow encoder", &Losses::framesDropped, O::SaveFailed},
        {"event bytes the stream ring dropped", &Losses::eventBytesLostInStream, O::SaveFailed},
        {"a raw file without its video's start time", &Losses::startTimesMissing, O::SaveFailed},
        {"frames the stream ring dropped", &Losses::framesLostInStream, O::SaveFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        // Nonzero starting values stand for earlier recordings, so only growth after start may
        // fail this one.
        Losses losses{1, 2, 3, 4, 5}; // of earlier recordings
        // The same mutex guards each read through the watch and the change below.
        const RecordingWatch watch([&] {
            std::lock_guard lock(mutex);
            return RecordingWatch::statusOf(losses);
        });
        HandRecording recording;
        ASSERT_EQ(recording.start(ok, watch), O::Started);
        if (c.grows) {
            std::lock_guard lock(mutex);
            // One field grows by 131072, which must be enough to fail the recording.
            losses.*c.grows += 131072;
        }
        EXPECT_EQ(recording.stop(ok), c.told);
    }
}

TEST(HandRecording, ACameraThatTellsNothingIsTakenAtItsWord)
{
    using O = HandRecording::Outcome;
    ScriptedCounters counters;
    // A camera that reports nothing gives no disk failure, and its stop is taken as success.
    counters.known = false;
    HandRecording recording;
    ASSERT_EQ(recording.start(ok, counters.watch()), O::Started);
    EXPECT_FALSE(recording.takeDiskFailure());
    EXPECT_EQ(recording.stop(ok), O::Saved);
    // A default RecordingWatch behaves the same, yet a refused stop still fails the recording.
    ASSERT_EQ(recording.start(ok, RecordingWatch()), O::Started);
    EXPECT_EQ(recording.stop(refused), O::SaveFailed);
}

// The combined camera's set whose video got no frame: its raw file cannot name the time the
// video counts from, and the recording is not whole.
TEST(RecordingWatch, ACombinedSetWithoutItsVideosStartTimeIsNotWhole)
{
    namespace sim = tavrion::sim;
    // Resetting removes simulated devices left by other tests. With frames off, the video of the
    // set gets no frame.
    sim::reset();
    sim::DeviceIdentity id;
    id.serial = "SIMKELVRA-0001";
    auto device = sim::addFusionCamera(id);
    device->setFramesOff(true);
    {
        QTemporaryDir dir;
        tavrion::DvsCameraManager manager;
        manager.getCameraDescs();
        auto camera = manager.openFusionCamera(id.serial);
        ASSERT_TRUE(camera);
        // The watch reads this camera's own counters and is built before the recording starts, so
        // its starting counts come before any loss.
        RecordingWatch watch(RecordingWatch::sourceOf(camera));
        ASSERT_EQ(camera->startRecording(dir.path().toStdString(), "nostart", tavrion::STREAM_FUSION), 0);
        camera->stopRecording(tavrion::STREAM_FUSION);
        // The missing start time counts as a loss even though no disk write failed.
        EXPECT_TRUE(watch.lostAny());
        EXPECT_FALSE(watch.failedBytesGrew()) << "no disk failed";
    }
    // Reset again so that this simulated camera does not leak into later tests.
    sim::reset();
}

} // namespace
