/*
 * Tests that export a time range of an event recording to an MP4 video, plus the helper that draws
 * events onto a picture. Each export reads the recording in windows of 33,333 µs. A window with
 * events becomes one frame, and the frames get consecutive presentation times whatever gaps lie
 * between them. Results are checked by demuxing or decoding the written file, by the recording's
 * count of windows read, and by the converter the export leaves in the fixture. A failed export
 * must leave no file, and the target is replaced only by a finished video.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FileText.h"
#include "InMemoryRecording.h"
#include "VideoTestSupport.h"
#include "Watchdog.h"
#include "tavrion/EventVideoExporter.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

constexpr u16 kW = 64;
constexpr u16 kH = 48;
// The recording starts at 5000 µs rather than 0, so range times and frame times, which count from
// the range start, differ.
constexpr u64 kStart = 5000;

// An event every 1,000 µs from the start on, to the end time.
std::vector<Event2D> steadyEvents(u64 start, u64 end)
{
    std::vector<Event2D> events;
    for (u64 t = start; t <= end; t += 1000) {
        // x cycles through the 64 columns once per event, and polarity alternates between events.
        events.emplace_back(static_cast<u16>(t / 1000 % kW), 1, static_cast<u8>(t / 1000 % 2), t);
    }
    return events;
}

// Expected presentation times: frame k at k × 33,333 µs, tightly packed.
std::vector<i64> frameTimes(size_t count)
{
    std::vector<i64> times;
    for (size_t k = 0; k < count; ++k) {
        times.push_back(static_cast<i64>(k) * 33333);
    }
    return times;
}

class EventVideoExporterTest : public ::testing::Test {
protected:
    bool exportRange(InMemoryRecording& recording, u64 t0, u64 t1, const std::string& path)
    {
        // converter is passed in and read back by the tests. It is set after a good export and
        // null after a failed one.
        return EventVideoExporter::exportVideo(recording, t0, t1, path, converter);
    }

    TempDir dir;
    std::shared_ptr<DataToVideoConverter> converter;
};

// The range start plus 1,000,000 is reached by window 30, which starts at 999,990. That makes
// windows 0 through 30, or 31 frames, and an average rate of 1,000,000/33,333.
TEST_F(EventVideoExporterTest, OneSecondWithEventsEverywhereGives31Frames)
{
    const u64 end = kStart + 2000000;
    InMemoryRecording recording(kW, kH, kStart, end, InMemoryRecording::fromEvents(steadyEvents(kStart, end)));
    const std::string path = dir.file("second.mp4");
    ASSERT_TRUE(exportRange(recording, kStart, kStart + 1000000, path));
    EXPECT_NE(converter, nullptr); // kept until the next export
    const DemuxedVideo video = demuxVideo(path);
    EXPECT_EQ(video.width, kW);
    EXPECT_EQ(video.height, kH);
    EXPECT_EQ(video.ptsUs, frameTimes(31));
    EXPECT_EQ(av_cmp_q(video.avgFrameRate, AVRational{1000000, 33333}), 0);
}

TEST_F(EventVideoExporterTest, WindowsWithoutEventsGiveNoFrame)
{
    // Events only in the windows 0, 5 and 6 of the range.
    std::vector<Event2D> events;
    for (u64 window : {0, 5, 6}) {
        events.emplace_back(1, 1, 1, kStart + window * 33333 + 10);
    }
    const u64 end = kStart + 2000000;
    InMemoryRecording recording(kW, kH, kStart, end, InMemoryRecording::fromEvents(events));
    const std::string path = dir.file("sparse.mp4");
    ASSERT_TRUE(exportRange(recording, kStart, kStart + 1000000, path));
    // Windows 0, 5 and 6 give three frames at 0, 33,333 and 66,666, not at the windows' own times.
    EXPECT_EQ(demuxVideo(path).ptsUs, frameTimes(3));
}

// Polarity 1 draws white and 0 draws black. Of two events at one pixel, the later one decides.
// Pixels with no event stay at the grey background.
TEST_F(EventVideoExporterTest, EventsAreWhiteOrBlackOnGreyAndTheLastOneWins)
{
    const std::vector<Event2D> events = {
        {10, 10, 1, kStart + 1}, {20, 20, 0, kStart + 2}, {30, 30, 0, kStart + 3},
        {30, 30, 1, kStart + 4}, {40, 40, 1, kStart + 5}, {40, 40, 0, kStart + 6},
    };
    InMemoryRecording recording(kW, kH, kStart, kStart + 100000, InMemoryRecording::fromEvents(events));
    const std::string path = dir.file("colours.mp4");
    // All six events fall in window 0, so the range of one window yields exactly one frame.
    ASSERT_TRUE(exportRange(recording, kStart, kStart + 33333, path));
    const DecodedFrames decoded = decodeToBgr(path);
    ASSERT_EQ(decoded.frames.size(), 1u);
    const auto& bgr = decoded.frames[0];
    struct Pixel {
        int x, y, value;
    };
    for (const Pixel& p : {Pixel{10, 10, 255}, Pixel{20, 20, 0}, Pixel{30, 30, 255}, Pixel{40, 40, 0},
                           Pixel{0, 0, 112}, Pixel{50, 5, 112}, Pixel{63, 47, 112}}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        // Decoded frames are packed BGR, three bytes per pixel, row by row.
        const size_t at = (static_cast<size_t>(p.y) * kW + p.x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
            // The tolerance of 12 allows for lossy encoding around the 112 grey.
            EXPECT_NEAR(bgr[at + ch], p.value, 12);
        }
    }
}

TEST_F(EventVideoExporterTest, ARangeBeyondTheEndStopsAtTheEnd)
{
    const u64 end = kStart + 200000;
    InMemoryRecording recording(kW, kH, kStart, end, InMemoryRecording::fromEvents(steadyEvents(kStart, end)));
    const std::string path = dir.file("beyond.mp4");
    ASSERT_TRUE(exportRange(recording, kStart, kStart + 3600000000ULL, path));
    // Windows from the start up to and including the one that holds the end time.
    EXPECT_EQ(demuxVideo(path).ptsUs, frameTimes(7));
    // The export must stop reading at the recording's end rather than walk windows up to the range
    // end.
    EXPECT_LE(recording.windowsRead, 7);
}

// A step past the top of the time range wrapped to a small time: the export never ended.
TEST_F(EventVideoExporterTest, ARangeAtTheTopOfTheClockEnds)
{
    constexpr u64 top = std::numeric_limits<u64>::max();
    struct Case {
        const char* name;
        u64 end;
        u64 t1;
    };
    const Case cases[] = {
        {"ends at the last time", top, top},
        {"ends within a window of the last time", top - 10000, top - 10000},
        {"range beyond an end near the top", top - 40000, top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each recording spans 100,000 µs ending at the case's end. Window 3 starts at start +
        // 99,999 and holds the end, so 4 windows are read. For "ends at the last time", window 4
        // would start at start + 133,332, which is past the largest u64.
        const u64 start = c.end - 100000;
        std::vector<Event2D> events;
        for (u64 k = 0; k < 100; ++k) {
            events.emplace_back(static_cast<u16>(k % kW), 1, static_cast<u8>(k % 2), start + k * 1000);
        }
        // Without this event, window 3 would hold no event and give no frame.
        events.emplace_back(1, 2, 1, start + 99999); // the last window's first time
        InMemoryRecording recording(kW, kH, start, c.end, InMemoryRecording::fromEvents(events));
        const std::string path = dir.file("top.mp4");
        // The two-minute watchdog turns an export that never finishes into a test failure instead
        // of a hang.
        const bool exported =
            withinWatchdog(std::chrono::minutes(2), "an export at the top of the clock", [&] { return exportRange(recording, start, c.t1, path); });
        ASSERT_TRUE(exported);
        converter.reset();
        EXPECT_EQ(demuxVideo(path).ptsUs, frameTimes(4)); // windows at +0, +33333, +66666, +99999
        EXPECT_EQ(recording.windowsRead, 4);
    }
}

TEST_F(EventVideoExporterTest, FailuresLeaveNoFile)
{
    const u64 end = kStart + 200000;
    auto events = InMemoryRecording::fromEvents(steadyEvents(kStart, end));
    struct Case {
        const char* name;
        u16 width, height;
        u64 t0;
        std::string path;
        const char* message;
    };
    // Every case exports up to the recording's end. Only the start, the folder or the frame size
    // makes it fail, and each failure has its own log message.
    const Case cases[] = {
        {"start after the end", kW, kH, end + 1, dir.file("late.mp4"), "no event data at the start time"},
        {"start before the start", kW, kH, kStart - 1, dir.file("early.mp4"), "no event data at the start time"},
        {"missing folder", kW, kH, kStart, dir.file("no/such/dir/clip.mp4"), "Could not open output file"},
        {"unusable size", 0, 0, kStart, dir.file("empty.mp4"), "Video converter initialization failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryRecording recording(c.width, c.height, kStart, end, events);
        LogCapture log;
        EXPECT_FALSE(exportRange(recording, c.t0, end, c.path));
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_FALSE(fileExists(c.path));
        // A failed export must not leave a converter behind.
        EXPECT_EQ(converter, nullptr);
    }
}

// The video is written beside the target and renamed over it: a failed replacement keeps the old
// file, a good one replaces it, and no temporary file stays either way.
TEST_F(EventVideoExporterTest, ReplacesAnExistingTargetOnlyWithAFinishedVideo)
{
    const u64 end = kStart + 200000;
    auto events = InMemoryRecording::fromEvents(steadyEvents(kStart, end));
    const std::string target = dir.file("clip.mp4");
    tavrion::testing::writeFile(target, "old bytes");
    {
        InMemoryRecording recording(kW, kH, kStart, end, events);
        // A start past the end fails before any video exists, so the old bytes must stay.
        EXPECT_FALSE(exportRange(recording, end + 1, end, target));
        EXPECT_EQ(tavrion::testing::readFile(target), "old bytes");
    }
    {
        InMemoryRecording recording(kW, kH, kStart, end, events);
        ASSERT_TRUE(exportRange(recording, kStart, end, target));
        converter.reset();
        EXPECT_NE(tavrion::testing::readFile(target), "old bytes");
        EXPECT_GT(std::filesystem::file_size(target), 100u);
    }
    // After both exports, the folder must hold only the target, with no leftover temporary file
    // beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "clip.mp4");
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(EventsToRgbDataTest, DrawsEventsOverGrey)
{
    // With no events, a picture of 5 bytes is neither resized nor refilled.
    std::vector<u8> picture(5, 7);
    EventVideoExporter::eventsToRgbData({}, 4, 2, picture);
    EXPECT_EQ(picture, std::vector<u8>(5, 7)); // nothing to draw: left as it was

    const std::vector<Event2D> events = {
        {0, 0, 1, 1}, {3, 1, 0, 2}, {4, 0, 1, 3} /* outside */, {0, 2, 0, 4} /* outside */,
        {1, 1, 2, 5} /* any polarity but 0 is white */, {2, 0, 0, 6}, {2, 0, 1, 7},
    };
    // With events, the picture is resized to 4 × 2 × 3 = 24 bytes and refilled with the background
    // before drawing. Events at x = 4 or y = 2 fall outside and are ignored. Pixel (2,0) gets 0
    // then 1, so it ends white.
    EventVideoExporter::eventsToRgbData(events, 4, 2, picture);
    const u8 g = EventVideoExporter::kBackground;
    const std::vector<u8> expected = {
        255, 255, 255, g, g, g, 255, 255, 255, g, g, g, //
        g,   g,   g,   255, 255, 255, g, g, g, 0, 0, 0,
    };
    EXPECT_EQ(picture, expected);
}

} // namespace
