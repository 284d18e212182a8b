#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "CameraTestSupport.h"
#include "Watchdog.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/RawEventStreamFormat.h"

using namespace tavrion;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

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
        std::vector<u8> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {info, data};
    }

    static std::string headerText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.substr(0, text.find("% end\n"));
    }

    // `part` is a whole run of the device's hand-overs.
    static bool isStretchOf(const std::vector<u8>& part, const std::vector<u8>& emitted)
    {
        return !part.empty() && std::search(emitted.begin(), emitted.end(), part.begin(), part.end()) != emitted.end();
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

    fs::path dir;
};

TEST_F(RecordingTest, ADirectRecordingIsTheHeaderAndTheEmittedStretch)
{
    std::shared_ptr<sim::SimulatedDevice> device;
    auto camera = openedCamera(device, "CAM-1", 1'000'000);
    device->setCapture(true);
    camera->setBatchEventsTime(10'000);
    ASSERT_EQ(camera->start(), 0);
    std::vector<Event2D> batch;
    ASSERT_TRUE(withinWatchdog(10000ms, "batch", [&] { return camera->getNextBatch(batch); }));
    const auto path = dir / "direct.raw";
    ASSERT_EQ(camera->startRecording(path.string()), 0);
    ASSERT_TRUE(streamFor(*device, 200'000));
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
