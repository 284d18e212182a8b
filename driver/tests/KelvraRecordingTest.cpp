#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <map>
#include <set>

#include "CallbackStop.h"
#include "CameraThreadHold.h"
#include "EmittedEvents.h"
#include "KelvraCameraSupport.h"
#include "LogCapture.h"
#include "RingStall.h"
#include "Watchdog.h"
#include "tavrion/ApsFileReader.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/FuncUtils.h"
#include "tavrion/FusionFrameStamp.h"

using namespace tavrion;
using namespace std::chrono_literals;
using tavrion::test::eventually;
using tavrion::test::kGuard;
using tavrion::test::readFile;
using Access = tavrion::KelvraCameraTestAccess;
namespace fs = std::filesystem;

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The data after a raw recording's header.
std::string rawData(const fs::path& path)
{
    const std::string raw = readFile(path);
    const size_t end = raw.find("% end\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 6);
}

// A raw recording as the raw-file reader reads it.
struct RawRecording {
    DvsFileInfo info;
    u64 start = 0;
    u64 end = 0;
    std::vector<Event2D> events;
};

std::optional<RawRecording> readRaw(const fs::path& path)
{
    auto reader = DvsFileReader::createFileReader(path.string());
    RawRecording raw;
    u64 count = 0;
    if (!reader || !reader->loadFile() || !reader->getFileInfo(raw.info) || !reader->getMaxEvents(count) ||
        !reader->getStartTimeStamp(raw.start) || !reader->getEndTimeStamp(raw.end)) {
        return std::nullopt;
    }
    if (count > 0) {
        auto events = reader->getNEventsGivenStartEvent(0, count);
        if (!events) {
            return std::nullopt;
        }
        raw.events = *events;
    }
    return raw;
}

// One frame of a video as the frame-video reader plays it, with the stamp the device drew into it.
struct VideoFrame {
    u64 pts = 0;
    std::optional<sim::FusionFrameStamp> stamp;
};

std::vector<VideoFrame> readVideo(const fs::path& path)
{
    std::vector<VideoFrame> frames;
    auto reader = ApsFileReader::createFileReader(path.string());
    std::vector<u64> times;
    if (!reader || !reader->loadFile() || !reader->getTimeStamps(times)) {
        return frames;
    }
    EXPECT_EQ(reader->getWidth(), 3840);
    EXPECT_EQ(reader->getHeight(), 2160);
    for (size_t i = 0; i < times.size(); ++i) {
        ApsFrame picture;
        VideoFrame frame{times[i], std::nullopt};
        if (reader->getNFrame(static_cast<int>(i), picture)) {
            frame.stamp = sim::readFusionFrameStampBgr(picture.data(), picture.width(), picture.height());
        }
        frames.push_back(frame);
    }
    return frames;
}

// The exposure end the camera gives a frame of this stamp.
u64 exposureEnd(const sim::FusionFrameStamp& stamp)
{
    return stamp.edgeUs + KelvraCamera::WindowTailUs;
}

class KelvraRecording : public tavrion::test::KelvraFixture {
protected:
    void SetUp() override
    {
        KelvraFixture::SetUp();
        device->setCapture(true);
        ASSERT_EQ(open(), 0);
        camera->addApsFrameCallback([this](ApsFrame frame) {
            if (auto stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height())) {
                std::lock_guard lock(mutex);
                delivered[stamp->counter] = stamp->edgeUs;
            }
        });
    }

    void streamFrames(u64 frames)
    {
        auto& video = Access::video(*camera);
        const u64 target = video.framesEncoded() + frames;
        ASSERT_TRUE(eventually([&] { return video.framesEncoded() >= target; }, kGuard));
    }

    // Until `count` frames whose edge came after device time `t` were delivered: the first of them
    // has been handed to a running frame recording too (the fusion thread hands a frame over
    // before it delivers the next).
    void deliverFramesAfter(u64 t, size_t count)
    {
        ASSERT_TRUE(eventually(
            [&] {
                std::lock_guard lock(mutex);
                return static_cast<size_t>(std::count_if(delivered.begin(), delivered.end(),
                                                         [&](const auto& d) { return d.second > t; })) >= count;
            },
            kGuard));
    }

    void streamEvents(u64 bytes)
    {
        auto& events = Access::events(*camera);
        const u64 target = events.bytesAccepted() + bytes;
        ASSERT_TRUE(eventually([&] { return events.bytesAccepted() >= target; }, kGuard));
    }

    // The captured device stream, in the order the camera decodes it.
    std::vector<u8> emitted()
    {
        auto bytes = device->capturedBytes();
        convertEndian(bytes);
        return bytes;
    }

    // The recording's events are those the device emitted in the stretch of its stream that the
    // file holds, read back through the raw-file reader.
    void expectEventsAsEmitted(const fs::path& path, const RawRecording& raw)
    {
        const std::string data = rawData(path);
        ASSERT_FALSE(data.empty());
        const auto stretch = tavrion::test::emittedEventsOf(emitted(), std::vector<u8>(data.begin(), data.end()));
        ASSERT_TRUE(stretch) << "the data is no run of the device's stream";
        ASSERT_FALSE(stretch->events.empty());
        // Events before the data's first self-contained point depend on the stream before the file.
        ASSERT_EQ(raw.events.size(), stretch->eventsBefore + stretch->events.size());
        for (size_t i = 0; i < stretch->events.size(); ++i) {
            ASSERT_TRUE(tavrion::test::sameEvent(raw.events[stretch->eventsBefore + i], stretch->events[i])) << i;
        }
    }

    // A complete video: its times count from its first frame, each frame keeps its own exposure
    // time, frames come in order, and every frame delivered between its first and last is in it.
    void expectCompleteVideo(const std::vector<VideoFrame>& frames, const std::string& name)
    {
        ASSERT_FALSE(frames.empty()) << name;
        for (const auto& frame : frames) {
            ASSERT_TRUE(frame.stamp) << name << " at " << frame.pts;
        }
        EXPECT_EQ(frames[0].pts, 0u) << name;
        std::set<u64> inVideo;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].pts, exposureEnd(*frames[i].stamp) - exposureEnd(*frames[0].stamp)) << name << " " << i;
            if (i > 0) {
                EXPECT_GT(frames[i].stamp->counter, frames[i - 1].stamp->counter) << name << " " << i;
            }
            inVideo.insert(frames[i].stamp->counter);
        }
        std::lock_guard lock(mutex);
        for (const auto& [counter, edge] : delivered) {
            if (counter >= frames.front().stamp->counter && counter <= frames.back().stamp->counter) {
                EXPECT_TRUE(inVideo.count(counter)) << name << " lacks delivered frame " << counter;
            }
        }
    }

    std::mutex mutex;
    std::map<u64, u64> delivered; // counter to edge time of each frame the frame callbacks saw
};

TEST_F(KelvraRecording, RecordsTheSetOfThreeFilesOnOneTimeBase)
{
    device->setCalibrationData(tavrion::test::validCalibrationBytes(dir.path()));
    CalibratorParameters calibration;
    ASSERT_TRUE(camera->readCalibrationParam(calibration));
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "a", STREAM_FUSION), 0);
    {
        tavrion::testing::LogCapture log;
        EXPECT_EQ(camera->startRecording(dir.path().string(), "a", STREAM_FUSION), -1);
        EXPECT_EQ(log.linesWith("Do not save again while saving.").size(), 1u);
    }
    streamFrames(3);
    EXPECT_EQ(camera->stopRecording(STREAM_FUSION), 0);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));

    CalibratorParameters back;
    EXPECT_TRUE(jsonFileToParam((dir.path() / "a.json").string(), back));
    EXPECT_EQ(back, calibration);

    // The raw file names the exposure end of the video's first frame: before its header and in it.
    const std::string text = readFile(dir.path() / "a.raw");
    ASSERT_EQ(text.rfind("% aps_start_timestamp ", 0), 0u);
    EXPECT_EQ(countOf(text, "% aps_start_timestamp "), 2u);
    const u64 firstLine = std::stoull(text.substr(std::string("% aps_start_timestamp ").size()));
    const auto raw = readRaw(dir.path() / "a.raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->info.aps_start_timestamp, firstLine);
    EXPECT_EQ(raw->info.serial_number, "KLV-0001");
    EXPECT_EQ(raw->info.width, 1280);
    EXPECT_EQ(raw->info.height, 720);
    expectEventsAsEmitted(dir.path() / "a.raw", *raw);

    const auto frames = readVideo(dir.path() / "a.mp4");
    ASSERT_GE(frames.size(), 3u);
    expectCompleteVideo(frames, "a.mp4");
    EXPECT_EQ(exposureEnd(*frames[0].stamp), raw->info.aps_start_timestamp);
    // At the normal pace nothing is lost.
    const auto losses = camera->getRecordingLosses();
    EXPECT_EQ(losses.framesDropped + losses.framesFailed + losses.eventBytesDropped + losses.eventBytesFailed +
                  losses.eventBytesLostInStream,
              0u);
}

// Makes writes past `bytes` into any file of the process fail (EFBIG) while it lives: a disk that
// fills up during a recording.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
        rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(KelvraRecording, EventsOntoAFullDiskAreCountedAndLoggedOnce)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    fs::create_symlink("/dev/full", dir.path() / "full.raw");
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    auto& events = Access::events(*camera);
    const std::string raw = (dir.path() / "full.raw").string();
    tavrion::testing::LogCapture log;
    const int started = camera->startRecording(dir.path().string(), "full", STREAM_EVENTS);
    const bool streamed = started == 0 && eventually([&] { return events.bytesAccepted() >= 10'000; }, kGuard);
    const int stopped = camera->stopRecording(STREAM_EVENTS);
    const auto errors = log.linesWith("Recording " + raw + " failed");
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(stopped, 0); // the result the callers know
    EXPECT_EQ(errors.size(), 1u); // naming the file and the reason
    const auto losses = camera->getRecordingLosses();
    EXPECT_EQ(losses.eventBytesFailed, events.bytesAccepted());
    EXPECT_EQ(losses.eventBytesDropped, 0u);
    camera->stop(STREAM_FUSION);
}

// A recording started while the camera's thread is held and the ring drops (a start pressed late
// in a stall) holds the buffers the stall left queued and those after its gap: the gap is its loss,
// though the ring's total had grown by it before the start.
TEST_F(KelvraRecording, EventsTheRingDropsWhileRecordingAreLossesNamedInTheLog)
{
    tavrion::test::RingStall<KelvraCamera> stall(*camera, Access::eventStream(*camera));
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    auto& events = Access::events(*camera);
    const u64 ringDroppedAtFirst = stall.droppedBytes();
    const std::string raw = (dir.path() / "behind.raw").string();
    tavrion::testing::LogCapture log;
    stall.arm(true);
    ASSERT_TRUE(stall.dropped(3)); // more than the few the ring may drop once the thread goes on
    ASSERT_EQ(camera->startRecording(dir.path().string(), "behind", STREAM_EVENTS), 0);
    // The file takes buffers once its header is out: still in the stall.
    ASSERT_TRUE(eventually([&] { return events.isAccepting(); }, kGuard));
    stall.letGo();
    ASSERT_TRUE(stall.happened());
    ASSERT_TRUE(stall.decodedPast(device->truth().emitted.lastTimestamp));
    camera->stopRecording(STREAM_EVENTS);
    const u64 ringDroppedAtEnd = stall.droppedBytes();
    const auto told = log.linesWith("Recording " + raw + " lost ");
    camera->stop(STREAM_FUSION);

    const auto losses = camera->getRecordingLosses();
    EXPECT_GT(stall.droppedBytesAtRelease(), stall.droppedBytesAtHold());
    EXPECT_GE(losses.eventBytesLostInStream, stall.droppedBytesAtRelease() - stall.droppedBytesAtHold());
    EXPECT_LE(losses.eventBytesLostInStream, ringDroppedAtEnd - ringDroppedAtFirst);
    EXPECT_EQ(losses.eventBytesDropped + losses.eventBytesFailed, 0u) << "the disk kept up";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::to_string(losses.eventBytesLostInStream) + " bytes"), std::string::npos) << told[0];
}

// Frames the camera loses on their way to a running frame recording never reach its video: those
// its ring had no room for (the host took none meanwhile), those the pairing drops (the device
// lost their edges), a frame of the wrong size and frames without exposure times. They are the
// recording's loss, counted and named in the log once at its stop.
TEST_F(KelvraRecording, FramesLostOnTheirWayToTheRecordingAreItsLossNamedInTheLog)
{
    enum class Loss { RingFull, EdgesLost, WrongSize, NoExposureTimes };
    const std::pair<Loss, const char*> cases[] = {{Loss::RingFull, "ringfull"},
                                                  {Loss::EdgesLost, "edgeslost"},
                                                  {Loss::WrongSize, "wrongsize"},
                                                  {Loss::NoExposureTimes, "noexposure"}};
    for (const auto& [loss, label] : cases) {
        const std::string name = label;
        SCOPED_TRACE(name);
        ASSERT_EQ(camera->start(STREAM_FUSION), 0);
        const auto& frames = Access::frameStream(*camera);
        const auto before = camera->getRecordingLosses();
        const u64 dropsBefore = frames.getDroppedBuffers();
        const auto pairingBefore = camera->getPairingCounters();
        const u64 wrongSizeBefore = camera->getWrongSizeFrames();
        const u64 unrecordableBefore = camera->getUnrecordableFrames();
        ASSERT_EQ(camera->startRecording(dir.path().string(), name, STREAM_FRAMES), 0);
        streamFrames(2);
        u64 atLeast = 1;
        if (loss == Loss::RingFull) {
            // The frame loop waits at its next hand-over, and the device's frames find the ring full.
            auto held = Access::holdQueues(*camera);
            const u64 from = frames.getDroppedBuffers();
            ASSERT_TRUE(eventually([&] { return frames.getDroppedBuffers() >= from + 2; }, kGuard));
            atLeast = frames.getDroppedBuffers() - from;
        } else if (loss == Loss::EdgesLost) {
            // The frames of lost edges go without a window, unless the host lost them too.
            device->dropRisingEdges(2);
        } else if (loss == Loss::WrongSize) {
            device->setNextFrameSize(1000);
            ASSERT_TRUE(eventually([&] { return camera->getWrongSizeFrames() > wrongSizeBefore; }, kGuard));
        } else {
            device->setExposureReadFails(true);
            ASSERT_TRUE(eventually([&] { return camera->getUnrecordableFrames() >= unrecordableBefore + 2; }, kGuard));
            device->setExposureReadFails(false);
            atLeast = 2;
        }
        streamFrames(3);
        tavrion::testing::LogCapture log;
        camera->stopRecording(STREAM_FRAMES);
        const auto pairingAfter = camera->getPairingCounters();
        const u64 lostOnTheWay = frames.getDroppedBuffers() - dropsBefore + pairingAfter.framesOverflowed -
                                 pairingBefore.framesOverflowed + pairingAfter.framesLostEdge - pairingBefore.framesLostEdge +
                                 camera->getWrongSizeFrames() - wrongSizeBefore + camera->getUnrecordableFrames() -
                                 unrecordableBefore;
        const auto told = log.linesWith("Recording " + (dir.path() / (name + ".mp4")).string() + " lost ");
        camera->stop(STREAM_FUSION);
        ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));

        const auto losses = camera->getRecordingLosses();
    const u64 lost = losses.framesLostInStream - before.framesLostInStream + losses.framesDropped - before.framesDropped +
                     losses.framesFailed - before.framesFailed;
        EXPECT_GE(lost, atLeast);
        EXPECT_LE(lost, lostOnTheWay);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("lost " + std::to_string(lost) + " of its frames"), std::string::npos) << told[0];
        // The video holds what reached it, and opens.
        EXPECT_GE(readVideo(dir.path() / (name + ".mp4")).size(), 2u);
    }
}

// A stop from a frame callback, as a program does that has seen the frame it waited for: that
// frame is the video's last, as the events an event callback's stop is called with are in its file.
TEST_F(KelvraRecording, AStopFromAFrameCallbackKeepsThatFrameInTheRecording)
{
    struct Case {
        const char* name;
        std::function<int(KelvraCamera&)> stop;
    };
    const Case cases[] = {{"recording", [](KelvraCamera& c) { return c.stopRecording(STREAM_FRAMES); }},
                          {"framestream", [](KelvraCamera& c) { return c.stop(STREAM_FRAMES); }}};
    std::function<int(KelvraCamera&)> stop; // set while the callback is not armed
    std::atomic<bool> armed{false};
    std::atomic<bool> stopped{false};
    std::atomic<u64> stoppedWith{0};
    camera->addApsFrameCallback([&](ApsFrame frame) {
        if (!armed.exchange(false)) {
            return;
        }
        const auto stamp = sim::readFusionFrameStampBgr(frame.data(), frame.width(), frame.height());
        stoppedWith = stamp ? stamp->counter : ~u64{0};
        stop(*camera);
        stopped = true;
    });
    auto& video = Access::video(*camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        ASSERT_EQ(camera->start(STREAM_FUSION), 0);
        ASSERT_EQ(camera->startRecording(dir.path().string(), name, STREAM_FRAMES), 0);
        streamFrames(2);
        stop = c.stop;
        stopped = false;
        armed = true;
        ASSERT_TRUE(eventually([&] { return stopped.load(); }, kGuard));
        EXPECT_FALSE(video.isRecording());
        camera->stop(STREAM_FUSION);
        ASSERT_TRUE(video.waitIdle(kGuard));
        const auto frames = readVideo(dir.path() / (name + ".mp4"));
        ASSERT_FALSE(frames.empty());
        ASSERT_TRUE(frames.back().stamp);
        EXPECT_EQ(frames.back().stamp->counter, stoppedWith.load()) << "the frame the stop was called with is not in the video";
    }
}

// The stop of the frame stream ends the frame recording. A frame the device handed over before it
// (here one in the frame ring, and one the frame loop holds for the pairing) is in that video or
// counted as its loss, and a recording started after the stop gets none of them.
TEST_F(KelvraRecording, AStopOfTheFrameStreamLeavesItsFramesToTheRecordingOfTheStop)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    const auto before = camera->getRecordingLosses();
    const auto& frames = Access::frameStream(*camera);
    const u64 dropsAtStart = frames.getDroppedBuffers();
    ASSERT_EQ(camera->startRecording(dir.path().string(), "a", STREAM_FRAMES), 0);
    streamFrames(2);
    std::thread stopper;
    u64 ringDrops = 0; // frames the full ring dropped during the recording: its loss too
    {
        // The frame loop waits at its next hand-over with the frame it took; once the ring drops
        // one, a frame waits in it too.
        auto held = Access::holdQueues(*camera);
        const u64 drops = frames.getDroppedBuffers();
        ASSERT_TRUE(eventually([&] { return frames.getDroppedBuffers() > drops; }, kGuard));
        ringDrops = frames.getDroppedBuffers() - dropsAtStart;
        stopper = std::thread([&] { camera->stop(STREAM_FRAMES); });
        ASSERT_TRUE(eventually([&] { return !frames.isStarted(); }, kGuard));
    }
    withinWatchdog(kGuard, "stop of the frame stream", [&] { stopper.join(); });
    const u64 lost = camera->getRecordingLosses().framesLostInStream - before.framesLostInStream;
    ASSERT_EQ(camera->startRecording(dir.path().string(), "b", STREAM_FRAMES), 0);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    const auto a = readVideo(dir.path() / "a.mp4");
    ASSERT_FALSE(a.empty());
    ASSERT_TRUE(a.back().stamp);
    // The frames after the video's last one that the host's ring took. (One the device offered
    // while the stream stopped is none of them: the ring refused it.)
    const u64 last = a.back().stamp->counter;
    std::vector<u64> taken;
    for (const auto& record : device->frames()) {
        if (record.counter > last && record.taken) {
            taken.push_back(record.counter);
        }
    }
    const u64 after = taken.size() + ringDrops;
    EXPECT_GE(lost, after) << "frames handed over before the stop are neither in the video nor counted";
    // Until the frames the host took were delivered (or the stop took them out).
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(mutex);
            return lost >= after || std::all_of(taken.begin(), taken.end(), [&](u64 k) { return delivered.count(k) > 0; });
        },
        kGuard));
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    EXPECT_TRUE(readVideo(dir.path() / "b.mp4").empty()) << "the next recording holds frames from before the stop";
}

// The stop of both streams ends the recording: what the device handed over before its event
// stream stopped, but the event thread had not yet taken, is still the file's last data.
TEST_F(KelvraRecording, AStopRecordsEveryEventTheDeviceHandedOverBeforeIt)
{
    tavrion::test::CameraThreadHold<KelvraCamera> hold(*camera);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "tail", STREAM_EVENTS), 0);
    streamEvents(20'000);
    ASSERT_TRUE(hold.hold());
    const u64 handedOver = device->truth().handOvers;
    ASSERT_TRUE(eventually([&] { return device->truth().handOvers >= handedOver + 10; }, kGuard));
    hold.stopWhileHeld(*device, [&] { camera->stop(STREAM_FUSION); });
    ASSERT_FALSE(Access::events(*camera).isRecording());
    const auto losses = camera->getRecordingLosses();
    if (losses.eventBytesDropped > 0) {
        GTEST_SKIP() << "the recorder shed " << losses.eventBytesDropped << " bytes on this host: contents not compared";
    }

    const std::string data = rawData(dir.path() / "tail.raw");
    const auto stream = emitted();
    ASSERT_FALSE(data.empty());
    ASSERT_LE(data.size(), stream.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.end() - static_cast<std::ptrdiff_t>(data.size()),
                           [](char a, u8 b) { return static_cast<u8>(a) == b; }))
        << "the file is not the device's stream up to its stop";
    if (device->truth().ringDrops == 0) {
        EXPECT_EQ(losses.eventBytesLostInStream, 0u);
    }
}

// A stop with a backlog in the event ring, made where that thread cannot be waited for: from the
// camera's own event callback; from another thread while a slow callback holds the event thread
// (the stop of the event stream alone leaves it running); or from the callback once another thread's
// stop has stopped the device and waits for the callback's thread. In rounds, as a program goes on
// on another thread once the stop returned: each events file is the device's stream up to its stop
// (or its loss is told), and a recording started after the stop gets none of it.
TEST_F(KelvraRecording, AStopFromTheEventCallbackKeepsTheEventsInTheRecordingOfTheStop)
{
    using tavrion::test::StopBy;
    sim::SceneSettings scene;
    scene.eventRate = 2'000'000;
    device->setFusionScene(scene);
    STREAM_TYPE stopped = STREAM_FUSION;
    tavrion::test::CallbackStop<KelvraCamera, sim::SimulatedFusionDevice> stopper(
        *camera, *device, [&] { return camera->stop(stopped); });
    struct Case {
        const char* name;
        bool callbackStays;
        bool nextRecording;
        StopBy by = StopBy::Callback;
        STREAM_TYPE stream = STREAM_FUSION;
        // How long the callback stays busy at most: a stop on another thread waits for it to return.
        std::chrono::milliseconds stayAtMost = 120000ms;
    };
    const Case cases[] = {
        {"ended at once", false, false},
        {"ended while the callback runs", true, false},
        {"ended and a new one started while the callback runs", true, true},
        {"after another thread's stop, ended while the callback runs", true, false, StopBy::AnotherThreadThenCallback,
         STREAM_FUSION, 500ms},
        {"after another thread's stop, ended and a new one started", true, true, StopBy::AnotherThreadThenCallback,
         STREAM_FUSION, 500ms},
        {"events only, from another thread behind a slow callback, ended and a new one started", true, true,
         StopBy::AnotherThread, STREAM_EVENTS},
        {"events only, from the callback, ended and a new one started while the callback runs", true, true,
         StopBy::Callback, STREAM_EVENTS},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (int repeat = 0; repeat < 3; ++repeat, ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(repeat));
            const std::string first = "first" + std::to_string(round);
            const std::string next = "next" + std::to_string(round);
            const auto before = camera->getRecordingLosses();
            const u64 ringDropsBefore = device->truth().ringDrops;
            stopped = c.stream;
            ASSERT_EQ(camera->start(STREAM_FUSION), 0);
            ASSERT_EQ(camera->startRecording(dir.path().string(), first, STREAM_EVENTS), 0);
            streamEvents(20'000);
            stopper.arm(c.by, c.callbackStays, 10, c.stayAtMost);
            ASSERT_TRUE(stopper.stopped());
            EXPECT_EQ(stopper.result(), 0);
            EXPECT_FALSE(device->eventOutputSwitchedOn());
            camera->stopRecording(STREAM_EVENTS);
            if (c.nextRecording) {
                ASSERT_EQ(camera->startRecording(dir.path().string(), next, STREAM_EVENTS), 0);
            }
            stopper.letGo();
            ASSERT_TRUE(stopper.returned());
            if (c.nextRecording) {
                EXPECT_TRUE(Access::events(*camera).isRecording())
                    << "a stop still under way ended the recording started after the stop returned";
            }
            // The stop of the event stream alone leaves the event thread running: the stop of both
            // ends it, and with it the next recording, after that thread took whatever it still had.
            camera->stop(STREAM_FUSION);
            ASSERT_TRUE(eventually([&] { return Access::eventLoopEnded(*camera); }, kGuard));
            camera->stopRecording(STREAM_EVENTS);
            const auto losses = camera->getRecordingLosses();
            ASSERT_EQ(losses.eventBytesFailed, before.eventBytesFailed);
            if (losses.eventBytesDropped > before.eventBytesDropped) {
                GTEST_SKIP() << "the recorder shed bytes on this host: contents not compared";
            }

            const std::string data = rawData(dir.path() / (first + ".raw"));
            const auto stream = emitted();
            ASSERT_FALSE(data.empty());
            ASSERT_LE(data.size(), stream.size());
            const bool whole = std::equal(data.begin(), data.end(), stream.end() - static_cast<std::ptrdiff_t>(data.size()),
                                          [](char a, u8 b) { return static_cast<u8>(a) == b; });
            if (device->truth().ringDrops == ringDropsBefore) {
                EXPECT_TRUE(whole) << "the file is not the device's stream up to its stop";
                EXPECT_EQ(losses.eventBytesLostInStream, before.eventBytesLostInStream);
            } else {
                EXPECT_TRUE(whole || losses.eventBytesLostInStream > before.eventBytesLostInStream)
                    << "the file lacks the end of the device's stream, and no loss is told";
            }
            if (c.nextRecording) {
                const auto raw = readRaw(dir.path() / (next + ".raw"));
                ASSERT_TRUE(raw);
                EXPECT_TRUE(rawData(dir.path() / (next + ".raw")).empty())
                    << "the next recording holds " << rawData(dir.path() / (next + ".raw")).size()
                    << " bytes of events from before the stop";
            }
        }
    }
}

// The frame loop ends with the stop of both streams, and the fusion thread that would pair a
// frame with it: a frame the device handed over that the loop never took is the frame stream's
// drop, counted at the stop, where it fell (not at the next start, which counts its losses anew).
TEST_F(KelvraRecording, AFrameLeftInTheRingAtAStopIsCountedAsDroppedThere)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    deliverFramesAfter(0, 1);
    const auto& frames = Access::frameStream(*camera);
    std::thread stopper;
    u64 dropsBeforeStop = 0;
    {
        // The frame loop waits at its next hand-over with the frame it took; once the ring drops
        // one, it is full: a frame waits in it.
        auto held = Access::holdQueues(*camera);
        const u64 drops = frames.getDroppedBuffers();
        ASSERT_TRUE(eventually([&] { return frames.getDroppedBuffers() > drops; }, kGuard));
        stopper = std::thread([&] { camera->stop(STREAM_FUSION); });
        ASSERT_TRUE(eventually([&] { return !Access::running(*camera); }, kGuard));
        dropsBeforeStop = frames.getDroppedBuffers();
    }
    withinWatchdog(kGuard, "stop", [&] { stopper.join(); });
    const u64 leftInRing = device->framesTaken() - Access::framesCopied(*camera);
    ASSERT_GE(leftInRing, 1u);
    EXPECT_GE(frames.getDroppedBuffers() - dropsBeforeStop, leftInRing)
        << "a frame the device handed over before the stop was discarded uncounted";
}

TEST_F(KelvraRecording, AVideoWhoseDiskFillsUpCountsItsFramesAndLogsOnce)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    auto& video = Access::video(*camera);
    const std::string mp4 = (dir.path() / "filled.mp4").string();
    const u64 queued = video.framesQueued();
    bool streamed = false;
    bool idle = false;
    std::vector<std::string> errors;
    {
        FileSizeLimit limit(16 * 1024); // room for the video's header, not for its frames
        tavrion::testing::LogCapture log;
        if (camera->startRecording(dir.path().string(), "filled", STREAM_FRAMES) == 0) {
            streamed = eventually([&] { return video.framesQueued() >= queued + 3; }, kGuard);
            camera->stopRecording(STREAM_FRAMES);
            idle = video.waitIdle(kGuard);
        }
        errors = log.linesWith("Recording " + mp4 + " failed");
    }
    ASSERT_TRUE(streamed);
    ASSERT_TRUE(idle);
    EXPECT_EQ(errors.size(), 1u);
    // Every frame of the recording is lost: the file is no finished video.
    EXPECT_EQ(camera->getRecordingLosses().framesFailed, video.framesQueued() - queued);
    EXPECT_EQ(camera->getRecordingLosses().framesDropped, 0u);
    camera->stop(STREAM_FUSION);
}

TEST_F(KelvraRecording, ASlowEncoderDropsFramesWithinTheBoundAndARestartDoesNotWaitForItsBacklog)
{
    device->setFrameRate(30);
    auto& video = Access::video(*camera);
    const size_t limit = 6 * FusionVideoRecorder::FrameBytes;
    video.setQueueLimit(limit);
    // Far slower than the frames come even on a loaded host, whose simulation makes fewer than 30 a second.
    video.setEncodeDelay(1s);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    tavrion::testing::LogCapture log;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(camera->startRecording(dir.path().string(), "slow", STREAM_FRAMES), 0);
    const bool dropping = eventually([&] { return camera->getRecordingLosses().framesDropped >= 10; }, kGuard);
    const auto warnings = log.linesWith("frames dropped").size();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(dropping);
    EXPECT_LE(video.deepestQueuedBytes(), limit);
    EXPECT_GE(warnings, 1u);
    EXPECT_LE(warnings, static_cast<size_t>(seconds.count()) + 1); // at most once a second
    // The next recording starts while the first one's frames still wait for the encoder.
    camera->stopRecording(STREAM_FRAMES);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "next", STREAM_FRAMES), 0);
    video.setEncodeDelay(0ms);
    const u64 target = video.framesQueued() + 2;
    ASSERT_TRUE(eventually([&] { return video.framesQueued() >= target; }, kGuard));
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(video.waitIdle(kGuard));
    EXPECT_EQ(camera->getRecordingLosses().framesFailed, 0u);
    // Both videos are finished, their frames in order.
    for (const char* name : {"slow.mp4", "next.mp4"}) {
        const auto frames = readVideo(dir.path() / name);
        ASSERT_GE(frames.size(), 2u) << name;
        for (size_t i = 1; i < frames.size(); ++i) {
            ASSERT_TRUE(frames[i].stamp && frames[i - 1].stamp) << name;
            EXPECT_GT(frames[i].stamp->counter, frames[i - 1].stamp->counter) << name;
        }
    }
}

// Records `count` grey frames into dir/name.mp4 and stops. Each frame waits for the encoder until
// the delay is lifted: however long the caller's next step takes on a loaded host, the recording
// is still a backlog then.
void recordHeldFrames(FusionVideoRecorder& video, const fs::path& dir, const std::string& name, u64 count)
{
    ASSERT_EQ(video.start(dir.string(), name), 0);
    video.setEncodeDelay(kGuard);
    const std::vector<u8> nv12(FusionVideoRecorder::FrameBytes, 128);
    for (u64 k = 0; k < count; ++k) {
        video.handOver(nv12.data(), nv12.size(), 1'000'000 + k * 33'333);
    }
    video.stop();
}

// A launched video recorder on its own, and a grey frame to hand it.
class FusionVideoRecorderBacklog : public ::testing::Test {
protected:
    void SetUp() override { video.launch(); }

    tavrion::testing::TempDir dir;
    FusionVideoRecorder video;
    const std::vector<u8> nv12 = std::vector<u8>(FusionVideoRecorder::FrameBytes, 128);
};

// A start behind an earlier recording's backlog returns at once; the backlog is still encoded.
TEST_F(FusionVideoRecorderBacklog, AStartDoesNotWaitForTheFramesBeforeIt)
{
    recordHeldFrames(video, dir.path(), "first", 3);
    ASSERT_EQ(video.start(dir.path().string(), "second"), 0);
    EXPECT_GE(video.pendingFrames(), 1u);
    // Behind a backlog a file that cannot be made is still refused at once.
    EXPECT_EQ(video.start((dir.path() / "missing").string(), "x"), -1);
    video.setEncodeDelay(0ms);
    video.handOver(nv12.data(), nv12.size(), 5'000'000);
    video.stop();
    ASSERT_TRUE(video.waitIdle(kGuard));
    EXPECT_EQ(readVideo(dir.path() / "first.mp4").size(), 3u);
    EXPECT_EQ(readVideo(dir.path() / "second.mp4").size(), 1u);
    EXPECT_EQ(video.framesFailed() + video.framesDropped(), 0u);
}

// Behind a backlog the start checks its file by making it; when the file then fails to open (here
// a name FFmpeg is not given, not being UTF-8), no empty file that no reader opens is left, and the
// failure is logged and counted.
TEST_F(FusionVideoRecorderBacklog, AFileThatFailsToOpenLaterIsNotLeftBehind)
{
    recordHeldFrames(video, dir.path(), "first", 2);
    const std::string name = "bad\xff";
    const fs::path path = dir.path() / (name + ".mp4");
    tavrion::testing::LogCapture log;
    ASSERT_EQ(video.start(dir.path().string(), name), 0);
    EXPECT_TRUE(fs::exists(path)) << "the start's check made it";
    video.handOver(nv12.data(), nv12.size(), 5'000'000);
    video.stop();
    video.setEncodeDelay(0ms);
    ASSERT_TRUE(eventually([&] { return !video.isSaving(); }, kGuard));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(video.framesFailed(), 1u);
    EXPECT_EQ(log.linesWith("Recording " + path.string() + " failed").size(), 1u);
    EXPECT_EQ(readVideo(dir.path() / "first.mp4").size(), 2u);
}

// A stopped recording's video is finished on the video thread: the recorder is saving until the
// file is finished, and by then every frame the recording lost is counted.
TEST(FusionVideoRecorderSaving, LastsUntilTheVideoIsFinishedAndItsLossesAreCounted)
{
    for (const bool diskFills : {false, true}) {
        SCOPED_TRACE(diskFills ? "the disk fills while the frames wait" : "finished");
        tavrion::testing::TempDir dir;
        FusionVideoRecorder video;
        video.launch();
        EXPECT_FALSE(video.isSaving());
        recordHeldFrames(video, dir.path(), "v", 3);
        EXPECT_TRUE(video.isSaving());
        const fs::path path = dir.path() / "v.mp4";
        std::optional<FileSizeLimit> limit;
        if (diskFills) {
            limit.emplace(fs::file_size(path)); // no byte more after the header
        }
        video.setEncodeDelay(0ms);
        ASSERT_TRUE(eventually([&] { return !video.isSaving(); }, kGuard));
        const u64 failed = video.framesFailed();
        limit.reset();
        if (diskFills) {
            EXPECT_EQ(failed, 3u);
        } else {
            EXPECT_EQ(failed, 0u);
            EXPECT_EQ(readVideo(path).size(), 3u);
        }
    }
}

// The video thread ends while a recording runs (the camera was lost before it could stop it): the
// thread finishes that video before it goes. The recording's stop after the end, and a relaunch,
// then find nothing of it left to run, and a frame handed over after the end is the recording's loss.
TEST(FusionVideoRecorderEnd, AVideoOpenWhenTheThreadEndsIsFinishedByItAndARelaunchRunsNothingOfIt)
{
    struct Case {
        const char* name;
        u64 frames;
    };
    for (const auto& [name, frames] : {Case{"two frames", 2}, Case{"no frame", 0}}) {
        SCOPED_TRACE(name);
        tavrion::testing::TempDir dir;
        FusionVideoRecorder video;
        video.launch();
        ASSERT_EQ(video.start(dir.path().string(), "v"), 0);
        const std::vector<u8> nv12(FusionVideoRecorder::FrameBytes, 128);
        for (u64 k = 0; k < frames; ++k) {
            video.handOver(nv12.data(), nv12.size(), 1'000'000 + k * 33'333);
        }
        video.requestEnd();
        ASSERT_TRUE(eventually([&] { return !video.isLooping(); }, kGuard));
        video.handOver(nv12.data(), nv12.size(), 2'000'000);
        const fs::path path = dir.path() / "v.mp4";
        std::vector<std::string> told;
        {
            tavrion::testing::LogCapture log;
            video.stop();
            video.launch();
            EXPECT_FALSE(video.isSaving());
            ASSERT_TRUE(video.waitIdle(kGuard));
            told = log.linesWith("Recording " + path.string() + " lost ");
        }
        if (frames == 0) {
            EXPECT_FALSE(fs::exists(path)) << "a video without a frame is kept";
        } else {
            EXPECT_EQ(readVideo(path).size(), frames);
        }
        EXPECT_EQ(video.framesFailed(), 0u);
        EXPECT_EQ(video.framesLostInStream(), 1u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("lost 1 of its frames"), std::string::npos) << told[0];
        // The relaunched thread records anew.
        ASSERT_EQ(video.start(dir.path().string(), "w"), 0);
        video.handOver(nv12.data(), nv12.size(), 3'000'000);
        video.stop();
        ASSERT_TRUE(eventually([&] { return !video.isSaving(); }, kGuard));
        EXPECT_EQ(readVideo(dir.path() / "w.mp4").size(), 1u);
    }
}

TEST_F(KelvraRecording, DestroyWhileRecordingFinishesTheVideoAndRefusesLaterFrames)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "d", STREAM_FUSION), 0);
    streamFrames(2);
    ASSERT_EQ(camera->destroy(), 0);
    auto& video = Access::video(*camera);
    ASSERT_TRUE(video.waitIdle(kGuard));
    const u64 queued = video.framesQueued();
    // The streams go on after a destroy; the frames no longer go anywhere.
    const size_t seen = [&] {
        std::lock_guard lock(mutex);
        return delivered.size();
    }();
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(mutex);
            return delivered.size() >= seen + 2;
        },
        kGuard));
    EXPECT_EQ(video.framesQueued(), queued);
    EXPECT_FALSE(video.isRecording());
    EXPECT_FALSE(Access::events(*camera).isRecording());
    const auto frames = readVideo(dir.path() / "d.mp4");
    ASSERT_GE(frames.size(), 2u);
    expectCompleteVideo(frames, "d.mp4");
    EXPECT_TRUE(readRaw(dir.path() / "d.raw"));
    camera->stop(STREAM_FUSION);
}

// A host that holds frames back by up to one and a half periods, then hands them over in bursts,
// while the device loses a frame and an edge: every recorded frame keeps its own exposure time.
// Without frame callbacks: the fusion thread only pairs and hands frames to the recording.
using KelvraRecordingOnly = tavrion::test::KelvraFixture;

TEST_F(KelvraRecordingOnly, FramesHeldBackInBurstsKeepTheirOwnExposureTimes)
{
    ASSERT_EQ(open(), 0);
    // The stalls, in periods, are what holds the frames back here: at a rate that a sanitized
    // build keeps up with, its own slowness does not add delays of several periods on top of them,
    // which no pairing by arrival could tell from a lost frame.
    device->setFrameRate(5);
    device->setFrameStalls(1.5);
    auto& video = Access::video(*camera);
    video.setQueueLimit(16 * FusionVideoRecorder::FrameBytes); // an encoder slower than the frames only loses frames
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "held", STREAM_FRAMES), 0);
    const auto recordFrames = [&](u64 count) {
        const u64 target = video.framesQueued() + count;
        ASSERT_TRUE(eventually([&] { return video.framesQueued() >= target; }, kGuard));
    };
    recordFrames(12);
    device->dropFrames(1);
    recordFrames(12);
    device->dropRisingEdges(1);
    recordFrames(12);
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(video.waitIdle(kGuard));

    const auto frames = readVideo(dir.path() / "held.mp4");
    ASSERT_GE(frames.size(), 30u);
    // Without a counter in the frames, a frame the device lost is told from frames the host held
    // back only by the times of the frames after it: a host loaded beyond the stalls (the whole
    // suite beside it) may mislead the pairing for a frame or two, and it finds its way back at
    // once. Before, one such miss put every later frame onto its neighbour's exposure.
    // The video's times count from its first frame, which may itself have been misled: each frame
    // is judged against the offset most frames share.
    std::vector<i64> offsets;
    std::map<i64, size_t> shared;
    for (const auto& frame : frames) {
        ASSERT_TRUE(frame.stamp);
        offsets.push_back(static_cast<i64>(frame.pts) - static_cast<i64>(exposureEnd(*frame.stamp)));
        ++shared[offsets.back()];
    }
    const i64 own = std::max_element(shared.begin(), shared.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                    })->first;
    const auto period = static_cast<i64>(device->framePeriodUs());
    std::string wrong;
    size_t wrongFrames = 0;
    size_t run = 0;
    size_t longestRun = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (offsets[i] != own) {
            ++wrongFrames;
            longestRun = std::max(longestRun, ++run);
            wrong += " " + std::to_string(frames[i].stamp->counter) + " (" + std::to_string((offsets[i] - own) / period) +
                     " periods)";
        } else {
            run = 0;
        }
    }
    if (wrongFrames > 0) {
        std::printf("Frames that took another frame's exposure:%s\n", wrong.c_str());
    }
    EXPECT_LE(wrongFrames, frames.size() / 10) << wrong;
    EXPECT_LE(longestRun, 2u) << wrong;
    for (size_t i = frames.size() - 3; i < frames.size(); ++i) {
        EXPECT_EQ(offsets[i], own) << "frame " << frames[i].stamp->counter << ":" << wrong;
    }
    // The window of the frame the device lost goes without a frame; the frame of the lost edge
    // goes without a window, unless the host lost that frame too.
    const auto counters = camera->getPairingCounters();
    EXPECT_GE(counters.windowsLostFrame, 1u);
    const auto records = device->frames();
    const bool hostLostFrames = counters.framesOverflowed > 0 ||
                                std::any_of(records.begin(), records.end(), [](const auto& r) { return !r.taken && r.bytes > 0; });
    EXPECT_TRUE(counters.framesLostEdge >= 1 || hostLostFrames);
}

// A first frame later than the header's wait: the raw file still names the time the video counts
// from, so the replay puts each frame at its own exposure end among the events.
TEST_F(KelvraRecording, AFirstFrameAfterTheHeadersWaitStillNamesItsTime)
{
    device->setFramesOff(true); // no frame reaches the video
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "late", STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return Access::events(*camera).isAccepting(); }, kGuard)); // the header is out
    EXPECT_EQ(Access::video(*camera).startTimestamp(), 0u);
    device->setFramesOff(false);
    streamFrames(3);
    const u64 videoStart = Access::video(*camera).startTimestamp();
    EXPECT_NE(videoStart, 0u);
    EXPECT_EQ(camera->stopRecording(STREAM_FUSION), 0);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));

    const std::string text = readFile(dir.path() / "late.raw");
    ASSERT_EQ(text.rfind("% aps_start_timestamp ", 0), 0u) << text.substr(0, 200);
    EXPECT_EQ(countOf(text, "% aps_start_timestamp "), 1u);
    const auto raw = readRaw(dir.path() / "late.raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->info.aps_start_timestamp, videoStart);
    const auto frames = readVideo(dir.path() / "late.mp4");
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].pts, 0u);
    expectEventsAsEmitted(dir.path() / "late.raw", *raw);
}

// A first frame that comes while the event writer still writes its last batch at the stop: the
// raw file names the time the video counts from, or the recording is told incomplete; never a
// video with frames beside a raw file without their time.
TEST_F(KelvraRecording, AFirstFrameDuringTheLastWriteIsNamedOrTheRecordingIsToldIncomplete)
{
    // Frames without exposure times go to the callbacks, not to the video.
    device->setExposureReadFails(true);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    auto& events = Access::events(*camera);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "flush", STREAM_FUSION), 0);
    ASSERT_TRUE(eventually([&] { return events.isAccepting(); }, kGuard)); // the header is out, its line held
    streamEvents(1000);
    ASSERT_EQ(events.deepestQueuedBytes(), 0u) << "the stop's batch is not the recording's only one";
    const u64 missing = camera->getRecordingLosses().startTimesMissing;
    events.setWriteDelay(kGuard);
    auto stopped = std::async(std::launch::async, [&] { return camera->stopRecording(STREAM_FUSION); });
    const auto release = std::shared_ptr<void>(nullptr, [&](void*) { events.setWriteDelay(0ms); });
    ASSERT_TRUE(eventually([&] { return events.writeHeld(); }, kGuard)); // writing the last batch
    device->setExposureReadFails(false);
    // Frames whose edges come now have their exposure times.
    deliverFramesAfter(device->clock().nowUs(), 2);
    events.setWriteDelay(0ms);
    ASSERT_EQ(stopped.get(), 0);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));

    const auto raw = readRaw(dir.path() / "flush.raw");
    ASSERT_TRUE(raw);
    const auto frames = readVideo(dir.path() / "flush.mp4");
    if (!frames.empty()) {
        ASSERT_TRUE(frames[0].stamp);
        EXPECT_EQ(raw->info.aps_start_timestamp, exposureEnd(*frames[0].stamp)) << frames.size() << " frames";
        EXPECT_EQ(camera->getRecordingLosses().startTimesMissing, missing);
    } else {
        EXPECT_EQ(raw->info.aps_start_timestamp, 0u);
        EXPECT_EQ(camera->getRecordingLosses().startTimesMissing, missing + 1);
    }
}

TEST_F(KelvraRecording, EventsOnlyWithoutCalibrationIsOneRawFile)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "e", STREAM_EVENTS), 0);
    ASSERT_TRUE(eventually([&] { return Access::events(*camera).bytesAccepted() > 10000; }, kGuard));
    camera->stopRecording(STREAM_EVENTS);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"e.raw"});
    EXPECT_EQ(countOf(readFile(dir.path() / "e.raw"), "aps_start_timestamp"), 0u);
    // The last partial buffer is in the file too.
    EXPECT_EQ(rawData(dir.path() / "e.raw").size(), Access::events(*camera).bytesAccepted());
    const auto raw = readRaw(dir.path() / "e.raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->info.aps_start_timestamp, 0u);
    expectEventsAsEmitted(dir.path() / "e.raw", *raw);
}

TEST_F(KelvraRecording, EachStreamStopsOnItsOwn)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "b", STREAM_FUSION), 0);
    streamFrames(1);
    camera->stopRecording(STREAM_FRAMES); // b.mp4 ends, b.raw goes on
    EXPECT_TRUE(Access::events(*camera).isRecording());
    EXPECT_FALSE(Access::video(*camera).isRecording());
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    streamEvents(20'000);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "c", STREAM_FRAMES), 0);
    streamFrames(1);
    camera->stopRecording(STREAM_EVENTS); // b.raw ends, c.mp4 goes on
    const u64 eventsStopped = device->clock().nowUs();
    EXPECT_FALSE(Access::events(*camera).isRecording());
    EXPECT_TRUE(Access::video(*camera).isRecording());
    deliverFramesAfter(eventsStopped, 2);
    camera->stopRecording(STREAM_FUSION);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));

    const auto raw = readRaw(dir.path() / "b.raw");
    ASSERT_TRUE(raw);
    expectEventsAsEmitted(dir.path() / "b.raw", *raw);
    const auto b = readVideo(dir.path() / "b.mp4");
    const auto c = readVideo(dir.path() / "c.mp4");
    expectCompleteVideo(b, "b.mp4");
    expectCompleteVideo(c, "c.mp4");
    ASSERT_FALSE(b.empty());
    ASSERT_FALSE(c.empty());
    // The events went on after b.mp4 ended, and c.mp4 went on after the events ended.
    EXPECT_EQ(exposureEnd(*b.front().stamp), raw->info.aps_start_timestamp);
    EXPECT_GT(raw->end, exposureEnd(*b.back().stamp));
    EXPECT_LT(exposureEnd(*c.front().stamp), raw->end + device->framePeriodUs());
    EXPECT_LE(raw->end, eventsStopped);
    EXPECT_GT(exposureEnd(*c.back().stamp), raw->end);
}

TEST_F(KelvraRecording, BackToBackRecordingsAreBothComplete)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "one", STREAM_FRAMES), 0);
    streamFrames(2);
    // Frames still queued for the first video at its stop keep their own times.
    camera->stopRecording(STREAM_FRAMES);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "two", STREAM_FRAMES), 0);
    streamFrames(2);
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    const auto one = readVideo(dir.path() / "one.mp4");
    const auto two = readVideo(dir.path() / "two.mp4");
    ASSERT_GE(one.size(), 2u);
    ASSERT_GE(two.size(), 2u);
    expectCompleteVideo(one, "one.mp4");
    expectCompleteVideo(two, "two.mp4");
    ASSERT_TRUE(one.back().stamp && two.front().stamp);
    EXPECT_LT(one.back().stamp->counter, two.front().stamp->counter); // no frame in both
}

TEST_F(KelvraRecording, FramesWithoutExposureTimesAreNotRecorded)
{
    device->setExposureReadFails(true);
    std::atomic<int> frames{0};
    camera->addApsFrameCallback([&](ApsFrame) { ++frames; });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "z", STREAM_FRAMES), 0);
    ASSERT_TRUE(eventually([&] { return camera->getUnrecordableFrames() >= 2; }, kGuard));
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    EXPECT_GE(frames.load(), 2); // still delivered to the callbacks
    EXPECT_EQ(Access::video(*camera).framesEncoded(), 0u);
}

namespace {

// The files of the set `name` in `dir` that do not open with the readers (or are of no kind the
// set has).
std::vector<std::string> unreadableFilesOfSet(const fs::path& dir, const std::string& name)
{
    std::vector<std::string> unreadable;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path& path = entry.path();
        if (path.stem() != name) {
            continue;
        }
        CalibratorParameters calibration;
        auto video = ApsFileReader::createFileReader(path.string());
        const bool opens = path.extension() == ".raw"    ? readRaw(path).has_value()
                           : path.extension() == ".mp4"  ? video && video->loadFile()
                           : path.extension() == ".json" ? jsonFileToParam(path.string(), calibration)
                                                         : false;
        if (!opens) {
            unreadable.push_back(path.filename().string() + " (" + std::to_string(fs::file_size(path)) + " bytes)");
        }
    }
    return unreadable;
}

} // namespace

// A recording started while both streams are stopped (after a stop of both, as the play button
// leaves them) gets no frame. However it ends, every file it leaves opens: the events file holds
// its header only, the video that got no frame is not kept, and the set is told as lacking the
// first frame's time.
TEST_F(KelvraRecording, ARecordingWhileTheStreamsAreStoppedLeavesOnlyFilesThatOpen)
{
    enum class End { StopRecording, Destroy, Destructor };
    struct Case {
        const char* name;
        End end;
        bool pastHeaderWait; // the events file's header went out with the first frame's line held
    };
    const Case cases[] = {{"stopRecording", End::StopRecording, false},
                          {"stopRecording late", End::StopRecording, true},
                          {"destroy", End::Destroy, false},
                          {"destructor", End::Destructor, false}};
    device->setCalibrationData(tavrion::test::validCalibrationBytes(dir.path()));
    for (const auto& [name, end, pastHeaderWait] : cases) {
        SCOPED_TRACE(name);
        if (!camera) {
            camera = std::make_shared<KelvraCamera>(description);
            ASSERT_EQ(open(), 0);
        }
        CalibratorParameters calibration;
        ASSERT_TRUE(camera->readCalibrationParam(calibration));
        ASSERT_EQ(camera->start(STREAM_FUSION), 0);
        ASSERT_EQ(camera->stop(STREAM_FUSION), 0);
        const u64 missing = camera->getRecordingLosses().startTimesMissing;
        tavrion::testing::LogCapture log;
        ASSERT_EQ(camera->startRecording(dir.path().string(), name, STREAM_FUSION), 0);
        if (pastHeaderWait) {
            ASSERT_TRUE(eventually([&] { return Access::events(*camera).isAccepting(); }, kGuard));
        }
        withinWatchdog(kGuard, "ending a recording of a stopped camera", [&, end = end] {
            switch (end) {
            case End::StopRecording:
                camera->stopRecording(STREAM_FUSION);
                break;
            case End::Destroy:
                camera->destroy();
                break;
            case End::Destructor:
                camera.reset();
                break;
            }
            if (camera) {
                ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
                EXPECT_EQ(camera->getRecordingLosses().startTimesMissing, missing + 1);
            }
        });
        EXPECT_EQ(log.linesWith("has no aps_start_timestamp").size(), 1u);
        EXPECT_EQ(unreadableFilesOfSet(dir.path(), name), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.path() / (std::string(name) + ".mp4")));
        const auto raw = readRaw(dir.path() / (std::string(name) + ".raw"));
        ASSERT_TRUE(raw);
        EXPECT_TRUE(raw->events.empty());
        EXPECT_TRUE(fs::exists(dir.path() / (std::string(name) + ".json")));
        camera.reset();
    }
}

TEST_F(KelvraRecording, FiftyRapidStartStopPairs)
{
    sim::SceneSettings scene;
    scene.eventRate = 2'000'000; // a busy event thread hands buffers over while recordings come and go
    device->setFusionScene(scene);
    device->setCapture(false);
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    // The event recording's start and stop race the event thread's hand-overs; a few pairs of both
    // streams race the fusion thread's too (each video start and finish costs an encoder flush),
    // each once a frame has reached its video, since a streaming recording keeps its video.
    const int pairs = 50;
    const int withFrames = 2;
    auto& video = Access::video(*camera);
    withinWatchdog(4 * kGuard, "recording start/stop pairs", [&] {
        for (int i = 0; i < pairs + withFrames; ++i) {
            const STREAM_TYPE type = i < pairs ? STREAM_EVENTS : STREAM_FUSION;
            const u64 queued = video.framesQueued();
            ASSERT_EQ(camera->startRecording(dir.path().string(), "r" + std::to_string(i), type), 0) << i;
            if (type == STREAM_FUSION) {
                ASSERT_TRUE(eventually([&] { return video.framesQueued() > queued; }, kGuard)) << i;
            }
            ASSERT_EQ(camera->stopRecording(type), 0) << i;
        }
    });
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(kGuard));
    EXPECT_FALSE(Access::events(*camera).isRecording());
    EXPECT_FALSE(Access::video(*camera).isRecording());
    // Every recording is a valid file, however short.
    for (int i = 0; i < pairs + withFrames; ++i) {
        const auto path = dir.path() / ("r" + std::to_string(i) + ".raw");
        EXPECT_TRUE(readRaw(path)) << path;
        EXPECT_NE(readFile(path).find("% end\n"), std::string::npos) << path;
        // Only the recordings of both streams have a video, with their frames.
        EXPECT_EQ(readVideo(dir.path() / ("r" + std::to_string(i) + ".mp4")).empty(), i < pairs) << i;
    }
}

TEST_F(KelvraRecording, CalibrationValidInvalidAbsentAndWritten)
{
    CalibratorParameters p;
    p.camera_serial = "untouched";
    EXPECT_FALSE(camera->readCalibrationParam(p)); // none stored
    for (const std::string bad : {"not json", "{\"0\": {}}"}) {
        device->setCalibrationData(std::vector<u8>(bad.begin(), bad.end()));
        EXPECT_FALSE(camera->readCalibrationParam(p)) << bad;
        EXPECT_EQ(p.camera_serial, "untouched");
    }
    ASSERT_EQ(camera->startRecording(dir.path().string(), "nojson", STREAM_EVENTS), 0);
    camera->stopRecording(STREAM_EVENTS);
    EXPECT_FALSE(fs::exists(dir.path() / "nojson.json"));

    const auto valid = tavrion::test::validCalibrationBytes(dir.path());
    const auto file = dir.path() / "upload.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(valid.data()),
                                                static_cast<std::streamsize>(valid.size()));
    ASSERT_TRUE(camera->writeCalibrationFile(file.string()));
    ASSERT_TRUE(camera->readCalibrationParam(p));
    EXPECT_EQ(p.camera_serial, "KLV-TEST");
    EXPECT_FALSE(camera->writeCalibrationFile((dir.path() / "missing.json").string()));
}

// The event recording on its own: what is handed over is in the file, to the byte.
class EventRecorderSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(EventRecorderSizes, FileIsTheHeaderPlusEveryByte)
{
    tavrion::testing::TempDir dir;
    FusionEventRecorder recorder({[] { return false; }, [] { return u64{0}; }, [] { return u64{42}; }});
    const std::string path = dir.file("sizes.raw");
    DvsFileInfo info;
    info.width = 1280;
    info.height = 720;
    ASSERT_EQ(recorder.start(path, info), 0);
    // The data flow opens once the header is out.
    ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }, kGuard));
    const size_t n = GetParam();
    std::vector<u8> chunk(131072);
    size_t sent = 0;
    while (sent < n) {
        const size_t size = std::min(chunk.size(), n - sent);
        for (size_t i = 0; i < size; ++i) {
            chunk[i] = static_cast<u8>((sent + i) * 7);
        }
        recorder.handOver(chunk.data(), size);
        sent += size;
    }
    recorder.stop();
    const std::string data = rawData(path);
    ASSERT_EQ(data.size(), n);
    for (size_t i = 0; i < n; i += 4099) {
        ASSERT_EQ(static_cast<u8>(data[i]), static_cast<u8>(i * 7)) << i;
    }
}

// A disk slower than the events: the queue stays within its bound, what does not fit is counted,
// and the file holds the rest, whole buffers in order.
TEST(FusionEventRecorderBound, ASlowDiskDropsWhatExceedsTheBound)
{
    tavrion::testing::TempDir dir;
    FusionEventRecorder recorder({[] { return false; }, [] { return u64{0}; }, [] { return u64{42}; }});
    const size_t limit = 2 * FusionEventRecorder::BufferBytes;
    recorder.setQueueLimit(limit);
    recorder.setWriteDelay(200ms);
    const std::string path = dir.file("slow.raw");
    tavrion::testing::LogCapture log;
    ASSERT_EQ(recorder.start(path, DvsFileInfo{}), 0);
    ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }, kGuard));
    std::vector<u8> chunk(1u << 20);
    u64 sent = 0;
    while (recorder.bytesDropped() < 3 * chunk.size()) {
        std::fill(chunk.begin(), chunk.end(), static_cast<u8>(sent >> 20));
        recorder.handOver(chunk.data(), chunk.size());
        sent += chunk.size();
    }
    recorder.stop();
    EXPECT_LE(recorder.deepestQueuedBytes(), limit + FusionEventRecorder::BufferBytes + chunk.size()); // one buffer past it
    EXPECT_EQ(recorder.bytesAccepted(), sent);
    EXPECT_EQ(rawData(path).size(), sent - recorder.bytesDropped());
    EXPECT_EQ(recorder.bytesFailed(), 0u);
    EXPECT_EQ(log.linesWith("bytes of events dropped").size(), 1u);
}

// The first frame's time reaches the raw file whenever the frame comes: within the header's wait
// as the line before the header and in it; after the wait into the line held for it at the start.
TEST(FusionEventRecorderFirstFrame, TheFramesStartTimeIsWrittenWheneverTheFirstFrameComes)
{
    struct Case {
        const char* name;
        bool beforeTheStart; // the frame is there before the recording starts
        bool lateFrame;      // it comes once the header is out
        u64 lines;           // "% aps_start_timestamp " lines in the file
        u64 apsStart;        // as the reader reads it
    };
    const Case cases[] = {
        {"within the wait", true, false, 2, 5'000'000},
        {"after the wait", false, true, 1, 5'000'000},
        {"never", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrion::testing::TempDir dir;
        std::atomic<u64> videoStart{c.beforeTheStart ? 5'000'000u : 0u};
        FusionEventRecorder recorder({[] { return true; }, [&] { return videoStart.load(); }, [] { return u64{42}; }});
        const std::string path = dir.file("late.raw");
        DvsFileInfo info;
        info.serial_number = "KLV-0001";
        ASSERT_EQ(recorder.start(path, info), 0);
        ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }, kGuard));
        std::vector<u8> chunk(FusionEventRecorder::BufferBytes + 1);
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<u8>(i * 7);
        }
        recorder.handOver(chunk.data(), chunk.size()); // written before the frame comes
        if (c.lateFrame) {
            videoStart = 5'000'000;
        }
        recorder.handOver(chunk.data(), 1000);
        recorder.stop();

        const std::string text = readFile(path);
        EXPECT_EQ(countOf(text, "% aps_start_timestamp "), c.lines) << text.substr(0, 600);
        if (c.lines > 0) {
            EXPECT_EQ(text.rfind("% aps_start_timestamp ", 0), 0u) << "the file's first line";
        }
        DvsFileInfo read;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(readDvsFileHeader(in, read)) << "the header does not read";
        EXPECT_EQ(read.aps_start_timestamp, c.apsStart);
        EXPECT_EQ(read.dvs_start_timestamp, 42u);
        EXPECT_EQ(read.serial_number, "KLV-0001");
        const std::string data = rawData(path);
        ASSERT_EQ(data.size(), chunk.size() + 1000);
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), data.begin(), [](u8 a, char b) { return a == static_cast<u8>(b); }));
    }
}

// The raw file is closed only after a last look at the first frame's time: a frame that came
// while the last batch was written, or during the header's wait, is still named; without any
// frame the recording is counted as missing its start time.
TEST(FusionEventRecorderFirstFrame, TheRawFileClosesOnlyAfterALastLookAtTheFirstFrame)
{
    struct Case {
        const char* name;
        bool headerOut; // the stop comes once the header is out, else during its wait
        bool frame;     // the video has a frame when the frame recording ends
        u64 apsStart;   // as the reader reads it
        u64 missing;
    };
    const Case cases[] = {
        {"frame during the last write", true, true, 5'000'000, 0},
        {"no frame by the last write", true, false, 0, 1},
        {"frame during the header's wait", false, true, 5'000'000, 0},
        {"no frame during the header's wait", false, false, 0, 1},
    };
    const std::vector<u8> chunk(1000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrion::testing::TempDir dir;
        std::atomic<bool> framesOn{true};
        std::atomic<u64> videoStart{0};
        FusionEventRecorder recorder({[&] { return framesOn.load(); }, [&] { return videoStart.load(); }, [] { return u64{42}; }});
        const std::string path = dir.file("last.raw");
        ASSERT_EQ(recorder.start(path, DvsFileInfo{}), 0);
        // A stop of both streams: the frame recording ends first, then the events.
        const auto endFrames = [&] {
            if (c.frame) {
                videoStart = 5'000'000;
            }
            framesOn = false;
        };
        if (c.headerOut) {
            ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }, kGuard)); // its line held
            recorder.handOver(chunk.data(), chunk.size());
            recorder.setWriteDelay(kGuard);
            auto stopped = std::async(std::launch::async, [&] { recorder.stop(); });
            const bool held = eventually([&] { return recorder.writeHeld(); }, kGuard);
            endFrames();
            recorder.setWriteDelay(0ms);
            stopped.get();
            ASSERT_TRUE(held) << "the last batch was not held";
        } else {
            endFrames();
            recorder.stop();
        }
        DvsFileInfo read;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(readDvsFileHeader(in, read)) << "the header does not read";
        EXPECT_EQ(read.aps_start_timestamp, c.apsStart);
        EXPECT_EQ(recorder.startTimesMissing(), c.missing);
        EXPECT_EQ(rawData(path).size(), c.headerOut ? chunk.size() : 0u);
    }
}

// While the first frame's line is held the writer asks whether frames still record before it
// reads their first frame's time: a first frame and the video's stop that both come right after a
// look at the time leave that time known, so the file still names it.
TEST(FusionEventRecorderFirstFrame, AFrameAndTheVideosStopBetweenTwoLooksStillNameIt)
{
    tavrion::testing::TempDir dir;
    std::atomic<u64> videoStart{0};
    std::atomic<int> asked{0};
    // The start asks first (frames record); by the writer's first ask the frame came and the video stopped.
    const auto framesOn = [&] {
        if (asked++ == 0) {
            return true;
        }
        videoStart = 5'000'000;
        return false;
    };
    FusionEventRecorder recorder({framesOn, [&] { return videoStart.load(); }, [] { return u64{42}; }});
    const std::string path = dir.file("between.raw");
    ASSERT_EQ(recorder.start(path, DvsFileInfo{}), 0);
    // Past the header's wait, with the line held; then the writer looks.
    ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }, kGuard));
    ASSERT_TRUE(eventually([&] { return asked.load() >= 2; }, kGuard));
    recorder.stop();

    DvsFileInfo read;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(readDvsFileHeader(in, read)) << "the header does not read";
    EXPECT_EQ(read.aps_start_timestamp, 5'000'000u);
    EXPECT_EQ(recorder.startTimesMissing(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EventRecorderSizes,
                         ::testing::Values(0, 1024, 9'216'000, 9'216'001, 3 * 9'216'000 + 5));

} // namespace

namespace {

// The frame recording on its own: each frame's time is its exposure end from the first frame's.
TEST(FusionVideoRecorderTimes, FramesKeepTheirOwnTimesFromTheFirst)
{
    tavrion::testing::TempDir dir;
    FusionVideoRecorder video;
    video.launch();
    // A file that cannot be written: the start fails and nothing records.
    EXPECT_EQ(video.start((dir.path() / "missing").string(), "x"), -1);
    EXPECT_FALSE(video.isRecording());

    ASSERT_EQ(video.start(dir.path().string(), "t"), 0);
    const std::vector<u8> nv12(FusionVideoRecorder::FrameBytes, 128);
    for (const u64 end : {5'000'000u, 5'033'000u, 5'100'000u}) {
        video.handOver(nv12.data(), nv12.size(), end);
    }
    EXPECT_EQ(video.startTimestamp(), 5'000'000u);
    video.stop();
    EXPECT_EQ(video.startTimestamp(), 5'000'000u); // kept for the raw file, which closes after it
    ASSERT_TRUE(video.waitIdle(kGuard));
    std::vector<u64> times;
    for (const auto& frame : readVideo(dir.path() / "t.mp4")) {
        times.push_back(frame.pts);
    }
    EXPECT_EQ(times, (std::vector<u64>{0, 33'000, 100'000}));
    // The next recording counts from its own first frame.
    ASSERT_EQ(video.start(dir.path().string(), "u"), 0);
    EXPECT_EQ(video.startTimestamp(), 0u);
    video.stop();
}

} // namespace
