#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KelvraCameraSupport.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "tavrion/ApsFileReader.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/FuncUtils.h"

using namespace tavrion;
using namespace std::chrono_literals;
using tavrion::test::eventually;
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

std::vector<u64> videoTimes(const fs::path& path)
{
    auto reader = ApsFileReader::createFileReader(path.string());
    std::vector<u64> times;
    if (reader && reader->loadFile()) {
        reader->getTimeStamps(times);
    }
    return times;
}

class KelvraRecording : public tavrion::test::KelvraFixture {
protected:
    void SetUp() override
    {
        KelvraFixture::SetUp();
        device->setCapture(true);
        ASSERT_EQ(open(), 0);
    }

    void streamFrames(u64 frames)
    {
        auto& video = Access::video(*camera);
        const u64 target = video.framesEncoded() + frames;
        ASSERT_TRUE(eventually([&] { return video.framesEncoded() >= target; }, 20s));
    }

    // The captured device stream, in the order the camera decodes it.
    std::string emitted()
    {
        auto bytes = device->capturedBytes();
        convertEndian(bytes);
        return std::string(bytes.begin(), bytes.end());
    }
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
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));

    EXPECT_TRUE(fs::exists(dir.path() / "a.json"));
    CalibratorParameters back;
    EXPECT_TRUE(jsonFileToParam((dir.path() / "a.json").string(), back));
    EXPECT_EQ(back, calibration);

    const std::string raw = readFile(dir.path() / "a.raw");
    ASSERT_EQ(raw.rfind("% aps_start_timestamp ", 0), 0u);
    EXPECT_EQ(countOf(raw, "% aps_start_timestamp "), 2u);
    std::ifstream in(dir.path() / "a.raw", std::ios::binary);
    std::string first;
    std::getline(in, first);
    const u64 apsStart = std::stoull(first.substr(std::string("% aps_start_timestamp ").size()));
    DvsFileInfo info;
    in.seekg(0);
    ASSERT_TRUE(readDvsFileHeader(in, info));
    EXPECT_EQ(info.aps_start_timestamp, apsStart);
    EXPECT_EQ(info.serial_number, "KLV-0001");

    // The data is a piece of what the device sent, in standard word order.
    const std::string data = rawData(dir.path() / "a.raw");
    ASSERT_FALSE(data.empty());
    const std::string stream = emitted();
    EXPECT_NE(std::search(stream.begin(), stream.end(), data.begin(), data.end()), stream.end());

    const auto times = videoTimes(dir.path() / "a.mp4");
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(times[1], device->framePeriodUs());
}

TEST_F(KelvraRecording, EventsOnlyWithoutCalibrationIsOneRawFile)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "e", STREAM_EVENTS), 0);
    ASSERT_TRUE(eventually([&] { return Access::events(*camera).bytesAccepted() > 10000; }));
    camera->stopRecording(STREAM_EVENTS);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"e.raw"});
    const std::string raw = readFile(dir.path() / "e.raw");
    EXPECT_EQ(countOf(raw, "aps_start_timestamp"), 0u);
    // The last partial buffer is in the file too.
    EXPECT_EQ(rawData(dir.path() / "e.raw").size(), Access::events(*camera).bytesAccepted());
}

TEST_F(KelvraRecording, EachStreamStopsOnItsOwn)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "b", STREAM_FUSION), 0);
    streamFrames(1);
    camera->stopRecording(STREAM_FRAMES);
    EXPECT_TRUE(Access::events(*camera).isRecording());
    EXPECT_FALSE(Access::video(*camera).isRecording());
    ASSERT_EQ(camera->startRecording(dir.path().string(), "c", STREAM_FRAMES), 0);
    camera->stopRecording(STREAM_EVENTS);
    EXPECT_FALSE(Access::events(*camera).isRecording());
    EXPECT_TRUE(Access::video(*camera).isRecording());
    streamFrames(2);
    camera->stopRecording(STREAM_FUSION);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));
    const auto times = videoTimes(dir.path() / "c.mp4");
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times[0], 0u);
}

TEST_F(KelvraRecording, BackToBackRecordingsAreBothComplete)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "one", STREAM_FRAMES), 0);
    streamFrames(2);
    camera->stopRecording(STREAM_FRAMES);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "two", STREAM_FRAMES), 0);
    streamFrames(2);
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));
    for (const char* name : {"one.mp4", "two.mp4"}) {
        const auto times = videoTimes(dir.path() / name);
        ASSERT_GE(times.size(), 2u) << name;
        EXPECT_EQ(times[0], 0u) << name;
        EXPECT_EQ(times[1], device->framePeriodUs()) << name;
    }
}

TEST_F(KelvraRecording, FramesWithoutExposureTimesAreNotRecorded)
{
    device->setExposureReadFails(true);
    std::atomic<int> frames{0};
    camera->addApsFrameCallback([&](ApsFrame) { ++frames; });
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    ASSERT_EQ(camera->startRecording(dir.path().string(), "z", STREAM_FRAMES), 0);
    ASSERT_TRUE(eventually([&] { return camera->getUnrecordableFrames() >= 2; }, 10s));
    camera->stopRecording(STREAM_FRAMES);
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));
    EXPECT_GE(frames.load(), 2); // still delivered to the callbacks
    EXPECT_EQ(Access::video(*camera).framesEncoded(), 0u);
}

TEST_F(KelvraRecording, ARecordingWithoutStreamingEndsWithTheCamera)
{
    ASSERT_EQ(camera->startRecording(dir.path().string(), "idle", STREAM_FUSION), 0);
    withinWatchdog(20s, "destroying a recording camera", [&] { camera.reset(); });
    const std::string raw = readFile(dir.path() / "idle.raw");
    EXPECT_NE(raw.find("% "), std::string::npos);
    EXPECT_TRUE(rawData(dir.path() / "idle.raw").empty());
    EXPECT_TRUE(fs::exists(dir.path() / "idle.mp4"));
}

TEST_F(KelvraRecording, RapidStartStopPairs)
{
    ASSERT_EQ(camera->start(STREAM_FUSION), 0);
    withinWatchdog(120s, "recording start/stop pairs", [&] {
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(camera->startRecording(dir.path().string(), "r" + std::to_string(i % 3), STREAM_EVENTS), 0);
            camera->stopRecording(STREAM_EVENTS);
        }
    });
    camera->stop(STREAM_FUSION);
    ASSERT_TRUE(Access::video(*camera).waitIdle(20s));
    EXPECT_TRUE(fs::exists(dir.path() / "r0.raw"));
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
    ASSERT_TRUE(eventually([&] { return recorder.isAccepting(); }));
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

INSTANTIATE_TEST_SUITE_P(Sizes, EventRecorderSizes,
                         ::testing::Values(0, 1024, 9'216'000, 9'216'001, 3 * 9'216'000 + 5));

} // namespace
