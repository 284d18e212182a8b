#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VideoTestSupport.h"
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
    ASSERT_GT(end, start + 1000000);

    const std::string second = dir.file("second.mp4");
    ASSERT_TRUE(reader.exportEventDataToVideo(start, start + 1000000, second));
    const DemuxedVideo video = demuxVideo(second);
    EXPECT_EQ(video.width, reader.getWidth());
    EXPECT_EQ(video.height, reader.getHeight());
    ASSERT_EQ(video.ptsUs.size(), 31u);
    EXPECT_EQ(video.ptsUs.back(), 30 * 33333);

    // Past the end: the frames up to the end, then the export stops.
    const std::string beyond = dir.file("beyond.mp4");
    ASSERT_TRUE(reader.exportEventDataToVideo(start, end + 3600000000ULL, beyond));
    const size_t windows = (end - start) / 33333 + 1;
    EXPECT_EQ(demuxVideo(beyond).ptsUs.size(), windows);

    const std::string late = dir.file("late.mp4");
    EXPECT_FALSE(reader.exportEventDataToVideo(end + 1, end + 100000, late));
    EXPECT_FALSE(fileExists(late));
}

} // namespace
