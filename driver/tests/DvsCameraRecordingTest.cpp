#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "CallbackStop.h"
#include "CameraTestSupport.h"
#include "CameraThreadHold.h"
#include "DecodedEvents.h"
#include "EmittedEvents.h"
#include "FileText.h"
#include "LogCapture.h"
#include "RingStall.h"
#include "Watchdog.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/RawEventStreamFormat.h"

using namespace tavrion;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using tavrion::test::DecodedEvents;

class RecordingTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        dir = fs::temp_directory_path() / ("tavrion-camera-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "cache");
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        CameraTest::TearDown();
    }

    // The header and the data of a recording.
    static std::pair<DvsFileInfo, std::vector<u8>> readRecording(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        DvsFileInfo info;
        EXPECT_TRUE(readDvsFileHeader(in, info)) << path;
        std::vector<u8> data = tavrion::testing::readRestBytes(in);
        return {info, data};
    }

    static std::string headerText(const fs::path& path)
    {
        std::string text = tavrion::testing::readFile(path);
        return text.substr(0, text.find("% end\n"));
    }

    // `part` is a whole run of the device's hand-overs.
    static bool isStretchOf(const std::vector<u8>& part, const std::vector<u8>& emitted)
    {
        return !part.empty() && std::search(emitted.begin(), emitted.end(), part.begin(), part.end()) != emitted.end();
    }

    // Whether the recording's data are the device's last bytes, a run of its hand-overs up to where
    // its stream stopped; when not, `why` says how they differ.
    static bool endsTheDevicesStream(const fs::path& path, const sim::SimulatedDevice& device, std::string& why)
    {
        const std::vector<u8> data = readRecording(path).second;
        const std::vector<u8> captured = device.capturedBytes();
        if (data.empty() || data.size() > captured.size()) {
            why = "the file holds " + std::to_string(data.size()) + " bytes, the device handed over " +
                  std::to_string(captured.size());
            return false;
        }
        const auto mismatch = std::mismatch(data.begin(), data.end(), captured.end() - static_cast<std::ptrdiff_t>(data.size()));
        if (mismatch.first == data.end()) {
            return true;
        }
        why = "the file differs from the device's last " + std::to_string(data.size()) + " bytes at byte " +
              std::to_string(mismatch.first - data.begin()) + "; it is " + (isStretchOf(data, captured) ? "" : "not ") +
              "one run of what the device handed over";
        return false;
    }

    static u64 countEvents(const std::vector<u8>& data)
    {
        auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
        decoder->resetTimestamp(0);
        return decoder->countEvents(data.data(), data.data() + data.size());
    }

    // Waits until the device has streamed `us` more microseconds of its time.
    static bool streamFor(sim::SimulatedDevice& device, u64 us)
    {
        const u64 start = device.truth().emitted.lastTimestamp;
        return waitFor([&] { return device.truth().emitted.lastTimestamp > start + us; }, 60000ms);
    }

    // Waits until a cached recording's save has ended (a stop is refused until then).
    static bool saved(DvsCamera& camera, const fs::path& path)
    {
        return waitFor([&] { return fs::exists(path) && camera.stopRecording() == 0; }, 60000ms);
    }

    // Reads `path` through the raw reader and compares every event with what the device emitted
    // for the file's data, decoded as the camera decoded it live.
    static void expectReadsBackAsStreamed(const fs::path& path, const std::vector<u8>& emitted)
    {
        SCOPED_TRACE(path.filename().string());
        auto [info, data] = readRecording(path);
        const auto stretch = tavrion::test::emittedEventsOf(emitted, data);
        ASSERT_TRUE(stretch) << "the data are not one run of the device's stream";
        ASSERT_FALSE(stretch->events.empty());
        auto reader = DvsFileReader::createFileReader(path.string());
        ASSERT_TRUE(reader && reader->loadFile());
        u64 count = 0;
        u64 start = 0;
        ASSERT_TRUE(reader->getMaxEvents(count));
        ASSERT_TRUE(reader->getStartTimeStamp(start));
        ASSERT_EQ(count, stretch->eventsBefore + stretch->events.size());
        EXPECT_LE(start, stretch->events.front().timestamp);
        auto events = reader->getNEventsGivenStartEvent(0, count);
        ASSERT_TRUE(events);
        ASSERT_EQ(events->size(), count);
        for (size_t i = 0; i < stretch->events.size(); ++i) {
            const Event2D& got = (*events)[stretch->eventsBefore + i];
            const Event2D& want = stretch->events[i];
            ASSERT_TRUE(tavrion::test::sameEvent(got, want))
                << "event " << i << " of " << stretch->events.size() << ": t " << got.timestamp << " instead of "
                << want.timestamp;
        }
    }

    fs::path dir;
};

struct CachedCase {
    const char* name;
    u64 rate;
    u64 streamBeforeUs; // streamed before the first recording starts
    bool checkHistory;  // long enough for the ring to be full
};

class CachedRecordingReadsBack : public RecordingTest, public ::testing::WithParamInterface<CachedCase> {};

// The first recording after the cache is switched on and the one right after its save each keep
// the first file of a cache cycle: both must read back event for event as the camera decoded them.
TEST_P(CachedRecordingReadsBack, AsTheCameraDecodedItLive)
{
    const auto& c = GetParam();
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", c.rate);
    device->setCapture(true);
    // Each recording also waits until the camera itself has taken events after its start.
    DecodedEvents decoded(*camera);
    constexpr u16 kCount = 3;
    camera->setFileCacheTime(kCount, (dir / "cache").string());
    ASSERT_EQ(camera->start(), 0);

    ASSERT_TRUE(streamFor(*device, c.streamBeforeUs));
    const auto first = dir / "first.raw";
    const u64 startedAt = device->truth().emitted.lastTimestamp;
    ASSERT_EQ(camera->startRecording(first.string()), 0);
    ASSERT_TRUE(streamFor(*device, 300'000));
    ASSERT_TRUE(decoded.grow(c.rate / 20));
    EXPECT_EQ(camera->stopRecording(), 0);
    ASSERT_TRUE(saved(*camera, first));

    const auto second = dir / "second.raw";
    ASSERT_EQ(camera->startRecording(second.string()), 0);
    ASSERT_TRUE(streamFor(*device, 300'000));
    ASSERT_TRUE(decoded.grow(c.rate / 20));
    EXPECT_EQ(camera->stopRecording(), 0);
    ASSERT_TRUE(saved(*camera, second));
    camera->setFileCacheTime(0, (dir / "cache").string());
    camera->stop();
    EXPECT_EQ(device->truth().ringDrops, 0u);
    EXPECT_EQ(camera->getRecordingStatus().failedBytes, 0u);
    // A recorder whose disk falls behind sheds whole buffers by design, and counts them: a host too
    // loaded to keep up gives recordings that are not one run of the stream, so they are compared
    // only when nothing was shed.
    if (const u64 shed = camera->getRecordingStatus().droppedBytes; shed > 0) {
        GTEST_SKIP() << "the recorder shed " << shed << " bytes on this host: contents not compared";
    }

    const auto emitted = device->capturedBytes();
    expectReadsBackAsStreamed(first, emitted);
    expectReadsBackAsStreamed(second, emitted);
    if (c.checkHistory) {
        // About count - 1 to count seconds of stream before the start, at any rate; each file
        // may run one of the camera's stretches past its second.
        auto reader = DvsFileReader::createFileReader(first.string());
        ASSERT_TRUE(reader && reader->loadFile());
        auto events = reader->getNEventsGivenStartEvent(0, 1);
        ASSERT_TRUE(events && !events->empty());
        const u64 history = startedAt - events->front().timestamp;
        EXPECT_GE(history, (kCount - 1) * 1'000'000u);
        EXPECT_LE(history, kCount * (1'000'000u + decoded.largestStep()) + 100'000u)
            << "largest stretch " << decoded.largestStep() << " us";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CachedRecordingReadsBack,
                         ::testing::Values(CachedCase{"TwoMillionPerSecond", 2'000'000, 1'200'000, false},
                                           CachedCase{"TwentyThousandPerSecond", 20'000, 3'500'000, true}),
                         [](const ::testing::TestParamInfo<CachedCase>& p) { return p.param.name; });

// A recording started right after the camera: its timeline begins at its first event.
TEST_F(RecordingTest, AnImmediateRecordingStartsAtItsFirstEvent)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    DecodedEvents decoded(*camera);
    // The device's clock has run for a while before the camera starts, as a real one has.
    ASSERT_TRUE(waitFor([&] { return device->clock().nowUs() > 100'000; }, 10000ms));
    ASSERT_EQ(camera->start(), 0);
    const auto path = dir / "immediate.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    ASSERT_TRUE(decoded.grow(100'000));
    EXPECT_EQ(camera->stopRecording(), 0);
    camera->stop();

    auto reader = DvsFileReader::createFileReader(path.string());
    ASSERT_TRUE(reader && reader->loadFile());
    u64 start = 0;
    ASSERT_TRUE(reader->getStartTimeStamp(start));
    auto events = reader->getNEventsGivenStartEvent(0, 1);
    ASSERT_TRUE(events && !events->empty());
    EXPECT_LE(start, events->front().timestamp);
    EXPECT_LE(events->front().timestamp - start, 1000u) << "the timeline begins with a stretch of nothing";
}

TEST_F(RecordingTest, ADirectRecordingIsTheHeaderAndTheEmittedStretch)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    device->setCapture(true);
    camera->setBatchEventsTime(10'000);
    DecodedEvents decoded(*camera);
    ASSERT_EQ(camera->start(), 0);
    std::vector<Event2D> batch;
    ASSERT_TRUE(withinWatchdog(10000ms, "batch", [&] { return camera->getNextBatch(batch); }));
    const auto path = dir / "direct.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    ASSERT_TRUE(streamFor(*device, 200'000));
    ASSERT_TRUE(decoded.grow(50'000));
    EXPECT_EQ(camera->stopRecording(), 0);
    camera->stop();

    auto [info, data] = readRecording(path);
    EXPECT_EQ(info.serial_number, "CAM-1");
    EXPECT_EQ(info.width, 1280);
    EXPECT_TRUE(isStretchOf(data, device->capturedBytes()));
    EXPECT_GT(countEvents(data), 0u);
    EXPECT_EQ(device->truth().ringDrops, 0u);
}

TEST_F(RecordingTest, ACachedRecordingStartsWithTheKeptSecondsAndEndsAtTheStop)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 500'000);
    device->setCapture(true);
    camera->setFileCacheTime(2, (dir / "cache").string());
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(streamFor(*device, 1'500'000));
    const auto path = dir / "cached.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    ASSERT_TRUE(streamFor(*device, 300'000));
    EXPECT_EQ(camera->stopRecording(), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(path) && fs::file_size(path) > 1000 && camera->stopRecording() == 0; },
                        60000ms));
    camera->setFileCacheTime(0, (dir / "cache").string());
    camera->stop();

    auto [info, data] = readRecording(path);
    EXPECT_TRUE(isStretchOf(data, device->capturedBytes()));
    EXPECT_GT(countEvents(data), 0u);
    for (const auto& entry : fs::directory_iterator(dir / "cache")) {
        EXPECT_EQ(entry.path().parent_path(), dir / "cache");
    }
}

TEST_F(RecordingTest, AStopDuringTheSaveIsRefused)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 2'000'000);
    camera->setFileCacheTime(5, (dir / "cache").string());
    ASSERT_EQ(camera->start(), 0);
    // Some seconds of cache.
    ASSERT_TRUE(streamFor(*device, 2'500'000));
    ASSERT_EQ(camera->startRecording((dir / "big.raw").string()), 0);
    EXPECT_EQ(camera->stopRecording(), 0);
    // Saving some seconds of cache takes longer than this call.
    EXPECT_EQ(camera->stopRecording(), -1);
    camera->stop();
}

// The camera's thread held until the stream ring drops buffers (the host fell behind), and what
// the recording does meanwhile.
enum class Stall {
    None,
    StartInIt, // the recording starts while the ring drops: the gap lies inside it
    StopInIt,  // the recording stops while the ring drops: the gap lies after its last buffer
};

struct StatusCase {
    const char* name;
    bool cached;
    bool fullDisk; // the recording goes to /dev/full
    Stall stall;
};

class RecordingStatusTells : public RecordingTest, public ::testing::WithParamInterface<StatusCase> {};

// A caller that cannot see the recorder learns from getRecordingStatus() when a save has ended and
// whether bytes were lost: a cached stop returns before anything is written. What the stream ring
// dropped is the recording's loss only where its gap lies inside the recording's data, whenever the
// start or the stop was pressed.
TEST_P(RecordingStatusTells, WhenTheSaveEndsAndWhatFailed)
{
    const auto& c = GetParam();
    if (c.fullDisk && !fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    if (c.cached) {
        camera->setFileCacheTime(2, (dir / "cache").string());
    }
    tavrion::test::RingStall<DvsCamera> stall(*camera, *DvsCameraTestAccess::sensor(*camera)->getEventStream());
    tavrion::testing::LogCapture log;
    const u64 ringDroppedAtFirst = stall.droppedBytes();
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(streamFor(*device, 1'200'000));
    const DvsCamera::RecordingStatus before = camera->getRecordingStatus();
    EXPECT_TRUE(before.known);
    EXPECT_FALSE(before.saving);
    const fs::path path = c.fullDisk ? fs::path("/dev/full") : dir / "status.raw";
    // Held until the ring has dropped some buffers, so that the stall's gap is more than the few
    // that may still be dropped once the thread goes on.
    constexpr u64 kStallDrops = 3;
    if (c.stall == Stall::StartInIt) {
        stall.arm(true);
        ASSERT_TRUE(stall.dropped(kStallDrops));
    }
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    if (c.stall == Stall::StartInIt) {
        stall.letGo();
        ASSERT_TRUE(stall.happened());
        // The recording holds the buffers the stall left queued and those after its gap.
        ASSERT_TRUE(stall.decodedPast(device->truth().emitted.lastTimestamp));
    }
    ASSERT_TRUE(streamFor(*device, 300'000));
    EXPECT_FALSE(camera->getRecordingStatus().saving);
    if (c.stall == Stall::StopInIt) {
        stall.arm(true);
        ASSERT_TRUE(stall.dropped(kStallDrops));
    }
    const int stopped = camera->stopRecording();
    stall.letGo();
    DvsCamera::RecordingStatus after;
    ASSERT_TRUE(waitFor([&] { return !(after = camera->getRecordingStatus()).saving; }, 60000ms));
    // A direct stop knows at once whether its recording is whole; a cached one only hands the save over.
    EXPECT_EQ(stopped, !c.cached && after.lastRecordingLostBytes > 0 ? -1 : 0);
    const u64 ringDroppedAtEnd = stall.droppedBytes();
    const auto told = log.linesWith(" bytes of the stream before they reached the recorder");
    // Once the save has ended the recorder takes the next recording at once.
    const auto next = dir / "next.raw";
    EXPECT_EQ(camera->startRecording(next.string()), 0);
    EXPECT_EQ(camera->stopRecording(), 0);
    if (c.cached) {
        camera->setFileCacheTime(0, (dir / "cache").string());
    }
    camera->stop();

    EXPECT_EQ(after.droppedBytes, before.droppedBytes);
    EXPECT_EQ(after.finishedRecordings, before.finishedRecordings + 1);
    if (c.stall == Stall::StartInIt) {
        // The stall's gap is in its figure, though the ring's total had grown by it before the start.
        EXPECT_GT(stall.droppedBytesAtRelease(), stall.droppedBytesAtHold());
        EXPECT_GE(after.lastRecordingLostBytes, stall.droppedBytesAtRelease() - stall.droppedBytesAtHold());
        EXPECT_LE(after.lastRecordingLostBytes, ringDroppedAtEnd - ringDroppedAtFirst);
    } else if (c.stall == Stall::StopInIt) {
        // Nothing of the gap behind its last buffer: only what a busy host dropped before the stall.
        EXPECT_GT(stall.droppedBytesAtRelease(), stall.droppedBytesAtHold());
        EXPECT_LE(after.lastRecordingLostBytes, stall.droppedBytesAtHold() - ringDroppedAtFirst);
    } else if (!c.fullDisk) {
        EXPECT_EQ(after.lastRecordingLostBytes, 0u);
    }
    // The log names the recording and what the stream lost of it.
    if (c.stall == Stall::StopInIt) {
        ASSERT_EQ(told.size(), after.lastRecordingLostBytes > 0 ? 1u : 0u);
    } else {
        ASSERT_EQ(told.size(), c.stall == Stall::StartInIt ? 1u : 0u);
    }
    if (!told.empty()) {
        EXPECT_NE(told[0].find(path.string() + " lost " + std::to_string(after.lastRecordingLostBytes) + " bytes"),
                  std::string::npos)
            << told[0];
    }
    if (c.fullDisk) {
        EXPECT_GT(after.failedBytes, before.failedBytes);
    } else {
        EXPECT_EQ(after.failedBytes, before.failedBytes);
        auto [info, data] = readRecording(path);
        EXPECT_GT(countEvents(data), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingStatusTells,
                         ::testing::Values(StatusCase{"Direct", false, false, Stall::None},
                                           StatusCase{"Cached", true, false, Stall::None},
                                           StatusCase{"CachedOnAFullDisk", true, true, Stall::None},
                                           StatusCase{"DirectWithTheHostBehind", false, false, Stall::StartInIt},
                                           StatusCase{"CachedWithTheHostBehind", true, false, Stall::StartInIt},
                                           StatusCase{"DirectStoppedWhileTheHostIsBehind", false, false, Stall::StopInIt},
                                           StatusCase{"CachedStoppedWhileTheHostIsBehind", true, false, Stall::StopInIt}),
                         [](const ::testing::TestParamInfo<StatusCase>& p) { return p.param.name; });

struct PauseCase {
    const char* name;
    bool cached;
};

class PausedRecordingKeeps : public RecordingTest, public ::testing::WithParamInterface<PauseCase> {};

// The play button stops the stream while a recording runs on, and the device has handed over
// buffers the camera's thread has not taken yet: they are the recording's. A pause and restart,
// then a pause to the recording's end: the file is one run of every byte the device handed over,
// up to the last one before the stream stopped, and the save is told whole.
TEST_P(PausedRecordingKeeps, EveryByteTheDeviceHandedOverBeforeTheStop)
{
    const auto& c = GetParam();
    constexpr u64 kRate = 10'000'000;
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", kRate);
    device->reserveCapture(256u << 20);
    device->setCapture(true);
    if (c.cached) {
        camera->setFileCacheTime(2, (dir / "cache").string());
    }
    tavrion::test::CameraThreadHold<DvsCamera> hold(*camera);
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(streamFor(*device, c.cached ? 1'200'000 : 100'000));
    const auto path = dir / "paused.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);

    // Stops the stream with buffers queued that the camera's thread has not taken.
    const auto pauseWithBuffersQueued = [&] {
        ASSERT_TRUE(streamFor(*device, 200'000));
        ASSERT_TRUE(hold.hold());
        const u64 handedOver = device->truth().handOvers;
        ASSERT_TRUE(waitFor([&] { return device->truth().handOvers >= handedOver + 10; }, 60000ms));
        hold.stopWhileHeld(*device, [&] { EXPECT_EQ(camera->stop(), 0); });
        ASSERT_FALSE(device->isStreaming());
    };
    pauseWithBuffersQueued();
    ASSERT_EQ(camera->start(), 0);
    pauseWithBuffersQueued();
    EXPECT_EQ(camera->stopRecording(), 0);
    DvsCamera::RecordingStatus status;
    ASSERT_TRUE(waitFor([&] { return !(status = camera->getRecordingStatus()).saving; }, 60000ms));
    if (c.cached) {
        camera->setFileCacheTime(0, (dir / "cache").string());
    }
    if (status.droppedBytes > 0) {
        GTEST_SKIP() << "the recorder shed " << status.droppedBytes << " bytes on this host: contents not compared";
    }

    std::string why;
    EXPECT_TRUE(endsTheDevicesStream(path, *device, why)) << why;
    EXPECT_EQ(status.failedBytes, 0u);
    // Only a full ring's drops, on a host too slow for the rate, could be its loss.
    if (device->truth().ringDrops == 0) {
        EXPECT_EQ(status.lastRecordingLostBytes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PausedRecordingKeeps,
                         ::testing::Values(PauseCase{"Direct", false}, PauseCase{"Cached", true}),
                         [](const ::testing::TestParamInfo<PauseCase>& p) { return p.param.name; });

// How a program goes on after its event callback stopped the camera, on another thread once the
// stop has returned.
struct CallbackStopCase {
    const char* name;
    bool callbackStays;  // the callback is still busy while the recordings are ended and started
    bool nextRecording;  // a new recording starts right after the first one ends
    tavrion::test::StopBy by = tavrion::test::StopBy::Callback;
    // How long the callback stays busy at most: a stop on another thread waits for it to return.
    std::chrono::milliseconds stayAtMost = 120000ms;
    friend void PrintTo(const CallbackStopCase& c, std::ostream* os) { *os << c.name; }
};

class StopFromTheCallback : public RecordingTest, public ::testing::WithParamInterface<CallbackStopCase> {};

// A stop from the camera's own callback cannot wait for that thread, which still has buffers the
// device handed over before the stop; nor can one that finds another thread's stop under way, which
// holds the camera's control and waits for that thread. In rounds: each recording is the device's
// stream up to its stop, byte for byte (or its loss is told), and one started after the stop gets
// none of it.
TEST_P(StopFromTheCallback, KeepsWhatTheDeviceHandedOverInTheRecordingOfTheStop)
{
    const auto& c = GetParam();
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 5'000'000);
    device->reserveCapture(256u << 20);
    device->setCapture(true);
    tavrion::test::CallbackStop<DvsCamera, sim::SimulatedDevice> stopper(*camera, *device, [&] { return camera->stop(); });
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto first = dir / ("first" + std::to_string(round) + ".raw");
        const auto next = dir / ("next" + std::to_string(round) + ".raw");
        ASSERT_EQ(camera->start(), 0);
        ASSERT_EQ(camera->startRecording(first.string()), 0);
        ASSERT_TRUE(streamFor(*device, 100'000));
        stopper.arm(c.by, c.callbackStays, 10, c.stayAtMost);
        ASSERT_TRUE(stopper.stopped());
        EXPECT_EQ(stopper.result(), 0);
        EXPECT_FALSE(device->isStreaming());
        EXPECT_EQ(camera->stopRecording(), 0);
        if (c.nextRecording) {
            ASSERT_EQ(camera->startRecording(next.string()), 0);
        }
        stopper.letGo();
        ASSERT_TRUE(stopper.returned());
        if (c.by != tavrion::test::StopBy::Callback) {
            EXPECT_EQ(stopper.otherResult(), 0);
        }
        ASSERT_TRUE(waitFor([&] { return DvsCameraTestAccess::cameraLoopEnded(*camera); }, 60000ms));
        if (c.nextRecording) {
            EXPECT_EQ(camera->stopRecording(), 0);
        }
        const auto status = camera->getRecordingStatus();
        EXPECT_EQ(status.failedBytes, 0u);
        if (status.droppedBytes > 0) {
            GTEST_SKIP() << "the recorder shed " << status.droppedBytes << " bytes on this host: contents not compared";
        }

        std::string why;
        const bool whole = endsTheDevicesStream(first, *device, why);
        // Only a full ring, on a host too slow for the rate, may cost the file its bytes, and
        // then the loss is told.
        EXPECT_TRUE(whole || status.lastRecordingLostBytes > 0) << why << ", and no loss is told";
        if (device->truth().ringDrops == 0) {
            EXPECT_TRUE(whole) << why;
            EXPECT_EQ(status.lastRecordingLostBytes, 0u);
        }
        if (c.nextRecording) {
            EXPECT_TRUE(readRecording(next).second.empty()) << "the next recording holds data from before the stop";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, StopFromTheCallback,
                         ::testing::Values(CallbackStopCase{"EndedAtOnce", false, false},
                                           CallbackStopCase{"EndedWhileTheCallbackRuns", true, false},
                                           CallbackStopCase{"EndedAndANewOneStartedWhileTheCallbackRuns", true, true},
                                           CallbackStopCase{"AfterAnotherThreadsStopEndedWhileTheCallbackRuns", true, false,
                                                            tavrion::test::StopBy::AnotherThreadThenCallback, 500ms},
                                           CallbackStopCase{"AfterAnotherThreadsStopEndedAndANewOneStarted", true, true,
                                                            tavrion::test::StopBy::AnotherThreadThenCallback, 500ms}),
                         [](const ::testing::TestParamInfo<CallbackStopCase>& p) { return p.param.name; });

TEST_F(RecordingTest, AHostileSerialStaysInsideTheCacheFolderAndTheHeader)
{
    const std::string serial = "a/../b\n% evt 2.0";
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, serial, 500'000);
    EXPECT_EQ(camera->getDescription().serial, serial);
    camera->setFileCacheTime(2, (dir / "cache").string());
    ASSERT_EQ(camera->start(), 0);
    ASSERT_TRUE(streamFor(*device, 300'000));
    const auto path = dir / "serial.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    ASSERT_TRUE(streamFor(*device, 300'000));
    EXPECT_EQ(camera->stopRecording(), 0);
    ASSERT_TRUE(waitFor([&] { return camera->stopRecording() == 0 && fs::exists(path); }, 60000ms));
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        EXPECT_TRUE(entry.path().parent_path() == dir || entry.path().parent_path() == dir / "cache") << entry.path();
    }
    camera->setFileCacheTime(0, (dir / "cache").string());
    camera->stop();
    const std::string header = headerText(path);
    size_t serialLines = 0;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line, "% evt 2.0");
        serialLines += line.rfind("% serial_number ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(serialLines, 1u);
    auto [info, data] = readRecording(path);
    EXPECT_GT(countEvents(data), 0u);
}

} // namespace
