#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CameraTestSupport.h"
#include "DecodedEvents.h"
#include "EmittedEvents.h"
#include "FileText.h"
#include "Watchdog.h"
#include "tavrion/DvsCameraManager.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/DvsFileReader.h"

using namespace tavrion;
using tavrion::test::DecodedEvents;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using EndToEndTest = CameraTest;

// Discovery to streaming to a recording, and the recording read back agrees with what the device sent.
TEST_F(EndToEndTest, AManagedCameraStreamsRecordsAndItsFileReadsBackAsEmitted)
{
    const fs::path dir = fs::temp_directory_path() / ("tavrion-camera-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "managed.raw";

    auto device = sim::addUsbCamera(identity("E2E-1"));
    sim::SceneSettings scene;
    scene.eventRate = 1'000'000;
    scene.triggerPeriodUs = 0;
    device->setScene(scene);
    device->setCapture(true);

    DvsCameraManager manager;
    auto descs = manager.getCameraDescs();
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].serial, "E2E-1");
    auto camera = manager.openCamera("E2E-1");
    ASSERT_TRUE(camera);
    camera->setBatchEventsTime(10'000);
    ASSERT_EQ(camera->start(), 0);

    // A time window may pass without events (a slow host makes the device skip ahead), so an empty
    // batch is allowed; five batches with events must come within a bounded number of calls.
    u64 previous = 0;
    int withEvents = 0;
    for (int i = 0; i < 200 && withEvents < 5; ++i) {
        std::vector<Event2D> batch;
        ASSERT_TRUE(withinWatchdog(10000ms, "batch", [&] { return camera->getNextBatch(batch); }));
        if (batch.empty()) {
            continue;
        }
        ++withEvents;
        EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end(),
                                   [](const Event2D& a, const Event2D& b) { return a.timestamp < b.timestamp; }))
            << i;
        EXPECT_GE(batch.front().timestamp, previous) << i;
        previous = batch.back().timestamp;
    }
    ASSERT_EQ(withEvents, 5);

    // Events emitted after the start come in buffers the camera takes after it, and so records:
    // once it has decoded 200 ms of them, the file must hold them. The device's clock is no
    // measure of that, as it runs on while a loaded host holds the camera's thread back.
    DecodedEvents decoded(*camera);
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    const u64 recordFrom = device->truth().emitted.lastTimestamp;
    constexpr u64 kRecordedUs = 200'000;
    ASSERT_TRUE(decoded.past(recordFrom + kRecordedUs));
    EXPECT_EQ(camera->stopRecording(), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; }, 20000ms));
    withinWatchdog(10000ms, "stop", [&] { camera->stop(); });
    const u64 emittedUntil = device->truth().emitted.lastTimestamp;
    EXPECT_EQ(device->truth().ringDrops, 0u);

    // The file's data is one run of the device's bytes; decode that run in the stream's own context.
    std::vector<u8> data;
    {
        std::ifstream in(path, std::ios::binary);
        DvsFileInfo info;
        ASSERT_TRUE(readDvsFileHeader(in, info));
        EXPECT_EQ(info.serial_number, "E2E-1");
        data = tavrion::testing::readRestBytes(in);
    }
    // Events decoded from the words before the data's first self-contained point depend on the
    // stream before the file: only their number is compared.
    const auto stretch = tavrion::test::emittedEventsOf(device->capturedBytes(), data);
    ASSERT_TRUE(stretch);
    const auto& emitted = stretch->events;
    ASSERT_FALSE(emitted.empty());
    EXPECT_GT(emitted.back().timestamp, recordFrom + kRecordedUs) << "the file lacks what the camera took";

    auto reader = DvsFileReader::createFileReader(path.string());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->loadFile());
    u64 count = 0;
    u64 start = 0;
    u64 end = 0;
    ASSERT_TRUE(reader->getMaxEvents(count));
    ASSERT_TRUE(reader->getStartTimeStamp(start));
    ASSERT_TRUE(reader->getEndTimeStamp(end));
    EXPECT_EQ(count, stretch->eventsBefore + emitted.size());
    // The reader's range is its decoder time at the first and last bookmark: it holds every event.
    EXPECT_LE(start, emitted.front().timestamp);
    EXPECT_GE(end, emitted.back().timestamp);
    EXPECT_LE(end, emittedUntil);
    auto events = reader->getNEventsGivenStartEvent(0, count);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), stretch->eventsBefore + emitted.size());
    for (size_t i = 0; i < emitted.size(); ++i) {
        ASSERT_TRUE(tavrion::test::sameEvent((*events)[stretch->eventsBefore + i], emitted[i])) << i;
    }

    reader.reset();
    fs::remove_all(dir);
}

} // namespace
