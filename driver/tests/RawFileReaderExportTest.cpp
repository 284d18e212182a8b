/*
 * Tests a recording reader's video export and event cut. The export is checked on a generated
 * recording for the frame size and the frame timestamps, on a range that runs past the recording's
 * end and on one that starts after it, and on an odd-sized sensor whose video is padded to even
 * sizes. The cut and the export are checked for refusing outputs they may not write or that are
 * the recording itself. CreationWatch uses inotify to prove that a refused output made no file in
 * the watched folders, and writeSmallRecording supplies a short generated recording for those
 * tests.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VideoTestSupport.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/RawFileReader.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// A generated recording read back through the raw reader and rendered at its header's size.
TEST(RawFileReaderExportTest, ExportsTheRangeOfAGeneratedRecording)
{
    TempDir dir;
    SyntheticStreamOptions options;
    options.seed = 3;
    options.startTime = 2000000;
    // With 1,500,000 µs generated, the recording is long enough for the one-second export below.
    options.eventRate = 200000; // thousands of events in every window
    SyntheticEventGenerator generator(options);
    const SyntheticStretch stretch = generator.next(1500000);
    DvsFileInfo info;
    info.dvs_start_timestamp = options.startTime;
    info.serial_number = "EXPORT";
    const std::string recording = dir.file("rec.raw");
    ASSERT_TRUE(RawRecordingWriter::writeFile(recording, info, stretch.bytes));

    RawFileReader reader(recording);
    ASSERT_TRUE(reader.loadFile());
    u64 start = 0;
    u64 end = 0;
    reader.getStartTimeStamp(start);
    reader.getEndTimeStamp(end);
    // Guarantees that a full second lies inside the recording before the one-second export is
    // checked.
    ASSERT_GT(end, start + 1000000);

    const std::string second = dir.file("second.mp4");
    ASSERT_TRUE(reader.exportEventDataToVideo(start, start + 1000000, second));
    const DemuxedVideo video = demuxVideo(second);
    EXPECT_EQ(video.width, reader.getWidth());
    EXPECT_EQ(video.height, reader.getHeight());
    // Frames start every 33333 µs from start. The starts at 0, 33333, ..., 30 * 33333 = 999990 all
    // fall before 1,000,000, so there are 31 frames and the last one has pts 999990.
    ASSERT_EQ(video.ptsUs.size(), 31u);
    EXPECT_EQ(video.ptsUs.back(), 30 * 33333);

    // Past the end: the frames up to the end, then the export stops.
    const std::string beyond = dir.file("beyond.mp4");
    ASSERT_TRUE(reader.exportEventDataToVideo(start, end + 3600000000ULL, beyond));
    // One frame for each window that begins at or before end. For example, end - start = 1,400,000
    // gives 1,400,000 / 33333 = 42 and 43 frames.
    const size_t windows = (end - start) / 33333 + 1;
    EXPECT_EQ(demuxVideo(beyond).ptsUs.size(), windows);

    const std::string late = dir.file("late.mp4");
    // A range that starts after the recording's end fails and leaves no output file.
    EXPECT_FALSE(reader.exportEventDataToVideo(end + 1, end + 100000, late));
    EXPECT_FALSE(fileExists(late));
}

// A sensor of odd size: the video is one column and one row larger, and shows the recording whole.
TEST(RawFileReaderExportTest, AnOddSizedRecordingIsPaddedToEvenSizes)
{
    TempDir dir;
    const u64 start = 1000;
    std::vector<Event2D> events;
    // Both pixels fire every 500 µs for 100 ms, 200 times each, with opposite polarities.
    for (u64 t = start; t < start + 100000; t += 500) {
        events.emplace_back(640, 480, 1, t); // the last pixel of the recording
        events.emplace_back(0, 0, 0, t);
    }
    std::vector<u8> data;
    Evt3Encoder().encodeEvents(events, data);
    const std::string recording = dir.file("odd.raw");
    {
        std::ofstream out(recording, std::ios::binary);
        // The header is written by hand so that the geometry can be odd.
        out << "% evt 3.0\n% geometry 641x481\n% dvs_start_timestamp " << start << "\n% end\n";
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    RawFileReader reader(recording);
    ASSERT_TRUE(reader.loadFile());
    ASSERT_EQ(reader.getWidth(), 641);
    ASSERT_EQ(reader.getHeight(), 481);

    const std::string video = dir.file("odd.mp4");
    // A range of 66666 µs holds two windows, starting at 0 and 33333, which matches the two
    // decoded frames.
    ASSERT_TRUE(reader.exportEventDataToVideo(start, start + 66666, video));
    const DecodedFrames decoded = decodeToBgr(video);
    // Each odd dimension is rounded up by one: 641 x 481 becomes 642 x 482.
    ASSERT_EQ(decoded.width, 642);
    ASSERT_EQ(decoded.height, 482);
    ASSERT_EQ(decoded.frames.size(), 2u);
    // Reads the first byte (blue) of a pixel in frame 0; rows are 642 * 3 bytes long.
    const auto pixel = [&](int x, int y) { return decoded.frames[0][(static_cast<size_t>(y) * 642 + x) * 3]; };
    EXPECT_NEAR(pixel(640, 480), 255, 12);
    EXPECT_NEAR(pixel(0, 0), 0, 12);
    EXPECT_NEAR(pixel(641, 481), 112, 12); // the margin is background
    EXPECT_NEAR(pixel(320, 240), 112, 12);
}

// Files made in a folder while it lives.
class CreationWatch {
public:
    // Non-blocking, so created() returns once the queue is empty instead of waiting for another
    // event.
    explicit CreationWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        // IN_MOVED_TO is watched as well, so a file renamed into the folder counts as made too.
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    // Copying is deleted because two copies would close the same descriptor.
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    // Drains every queued event. read returns -1 (EAGAIN) when nothing is left, which ends the
    // loop.
    std::vector<std::string> created()
    {
        std::vector<std::string> names;
        // Aligned so the cast to inotify_event below reads an aligned header.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events without a name are recorded as an empty string, so they still fail the
                // empty-list checks.
                names.emplace_back(event->len > 0 ? event->name : "");
                // Each record is a fixed header followed by len bytes of padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// 200 ms at 100,000 events per second from 1000 µs on.
bool writeSmallRecording(const std::string& path)
{
    // 200 ms at 100,000 events per second, about 20,000 events.
    SyntheticStreamOptions options;
    options.startTime = 1000;
    options.eventRate = 100000;
    SyntheticEventGenerator generator(options);
    DvsFileInfo info;
    info.dvs_start_timestamp = options.startTime;
    return RawRecordingWriter::writeFile(path, info, generator.next(200000).bytes);
}

// An output the cut may not write is refused before any file is made, in its folder or in the
// process's current one.
TEST(RawFileReaderExportTest, ARefusedCutOutputMakesNoFile)
{
    TempDir dir;
    TempDir elsewhere;
    const std::string recording = dir.file("rec.raw");
    ASSERT_TRUE(writeSmallRecording(recording));
    RawFileReader reader(recording);
    ASSERT_TRUE(reader.loadFile());
    u64 start = 0;
    ASSERT_TRUE(reader.getStartTimeStamp(start));

    std::filesystem::create_directory(dir.file("out"));
    // An existing folder cannot be opened as an output file.
    std::vector<std::string> refused = {dir.file("out")}; // a folder
    const std::string readOnly = dir.file("read-only.raw");
    std::ofstream(readOnly) << "keep";
    ::chmod(readOnly.c_str(), 0444);
    // The read-only case is added only when the mode really stops writing.
    if (::access(readOnly.c_str(), W_OK) != 0) {
        refused.push_back(readOnly); // not for a privileged user, whom the mode does not stop
    }
    const auto before = std::filesystem::current_path();
    // The working folder is switched to an empty one, so a file opened by a relative path would
    // show up in the second watch; it is restored after the loop, which contains only non-fatal
    // checks.
    std::filesystem::current_path(elsewhere.path());
    for (const auto& output : refused) {
        // Fresh watches for each output, so each case sees only the files its own call made.
        CreationWatch beside(dir.path());
        CreationWatch current(elsewhere.path());
        LogCapture log;
        EXPECT_FALSE(reader.extractEventData(start, start + 100000, output)) << output;
        // The log must name the exact output, with the trailing full stop.
        EXPECT_NE(log.text().find("Failed to open output file: " + output + "."), std::string::npos) << output;
        EXPECT_EQ(beside.created(), std::vector<std::string>{}) << output;
        EXPECT_EQ(current.created(), std::vector<std::string>{}) << output;
    }
    std::filesystem::current_path(before);
    // The refused folder is still a folder and was not replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out")));
}

// The video export refuses its own recording, also through a link, as the cut does.
TEST(RawFileReaderExportTest, RefusesToExportOverItsOwnRecording)
{
    TempDir dir;
    const std::string recording = dir.file("rec.raw");
    ASSERT_TRUE(writeSmallRecording(recording));
    const auto size = std::filesystem::file_size(recording);
    // A link with a video name that resolves to the recording.
    std::filesystem::create_symlink(recording, dir.file("link.mp4"));
    RawFileReader reader(recording);
    ASSERT_TRUE(reader.loadFile());
    u64 start = 0;
    ASSERT_TRUE(reader.getStartTimeStamp(start));
    // Three spellings of the same file: the path itself, the link, and a path with a "./"
    // component.
    for (const std::string& output : {recording, dir.file("link.mp4"), dir.path() + "/./rec.raw"}) {
        LogCapture log;
        EXPECT_FALSE(reader.exportEventDataToVideo(start, start + 100000, output)) << output;
        EXPECT_NE(log.text().find("The output file is the recording itself"), std::string::npos) << output;
    }
    // The recording keeps its size and the link is still a link, so neither was written through or
    // replaced.
    EXPECT_EQ(std::filesystem::file_size(recording), size);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.mp4")));
}

} // namespace
