/*
 * Checks Mp4FileReader against small videos written into a temporary directory, either by
 * DataToVideoConverter, by TestVideoWriter with chosen codecs and encoder options, or as
 * byte-patched copies of such files. Each test loads a reader and takes its list of frame times.
 * It then compares getNextFrame, getFrameGivenTimeStamp, getNFrame and seekTime with the time
 * ladder from steps() and with the grey level greyOf() painted into each frame. Further checks
 * cover sharing of the reader's frame buffer, file descriptors counted in /proc/self/fd,
 * byte-exact agreement with decodeToBgr, logged refusal of broken files, and resident memory read
 * from /proc/self/statm. Frames are read only after loadFile succeeds; after a failed load, every
 * read is expected to return false.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileText.h"
#include "TestVideoWriter.h"
#include "VideoTestSupport.h"
#include "tavrion/ApsFileReader.h"
#include "tavrion/DataToVideoConverter.h"
#include "tavrion/Mp4FileReader.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

// Size of most test videos; after a successful loadFile the reader is expected to report exactly
// these dimensions.
constexpr int kW = 64;
constexpr int kH = 48;

// Grey level of frame k, rising by 8 per frame and wrapping at 256: k = 3 gives 24, and k = 32
// gives 0 again. Checks always pair a level with its own index, so the repeats in longer videos do
// no harm.
u8 greyOf(size_t k)
{
    return static_cast<u8>((k * 8) % 256);
}

// A video of the converter: frame k is grey (8 k), stamped start + k steps.
void writeVideo(const std::string& path, size_t frames, i64 start = 0)
{
    DataToVideoConverter converter;
    // solidBgr pictures are 3 bytes per pixel, which matches the BGR24 input format given here.
    converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
    converter.setConverterFrameSize(kH, kW, kH, kW);
    // An ASSERT inside this void helper returns only from the helper, so the calling test goes on
    // and fails later, for example at loadFile.
    ASSERT_EQ(converter.initVideoConverter(), 0);
    ASSERT_EQ(converter.setOutputFile(path), 0);
    for (size_t k = 0; k < frames; ++k) {
        const auto picture = solidBgr(kW, kH, greyOf(k), greyOf(k), greyOf(k));
        // Stamp of frame k is start + k * 33333: with start 100000, frame 2 gets 166666, the same
        // value steps() lists for index 2.
        ASSERT_EQ(converter.rgbToVideo(picture.data(), start + static_cast<i64>(k) * 33333), 0);
    }
    ASSERT_EQ(converter.flushAndCloseVideo(), 0);
}

// Expected frame times matching writeVideo's stamps, for example steps(3, 100000) = {100000,
// 133333, 166666}.
std::vector<u64> steps(size_t count, u64 start = 0)
{
    std::vector<u64> times;
    for (size_t k = 0; k < count; ++k) {
        times.push_back(start + k * 33333);
    }
    return times;
}

void expectGrey(const ApsFrame& frame, int grey)
{
    ASSERT_GT(frame.getDataSize(), 0u);
    // Samples the centre pixel at 3 bytes per pixel: for 64 x 48 that is row 24, column 32, byte
    // offset (24 * 64 + 32) * 3 = 4704. The tolerance of 6 allows for lossy encoding.
    const u8* p = frame.data() + (static_cast<size_t>(frame.height() / 2) * frame.width() + frame.width() / 2) * 3;
    EXPECT_NEAR(p[0], grey, 6);
    EXPECT_NEAR(p[1], grey, 6);
    EXPECT_NEAR(p[2], grey, 6);
}

// Loads the reader and gives its frame times (empty when it did not load).
std::vector<u64> loadTimes(Mp4FileReader& reader)
{
    std::vector<u64> times;
    // EXPECT rather than ASSERT, so a failed load still returns the list and the caller's
    // comparison of times reports the mismatch.
    EXPECT_TRUE(reader.loadFile());
    reader.getTimeStamps(times);
    return times;
}

// Reads on to the end: frame k at times[k] and grey (8 k), then nothing more.
void expectEveryFrameInOrder(Mp4FileReader& reader, const std::vector<u64>& times)
{
    // An empty frame that the reader fills on each read.
    ApsFrame frame(0, 0);
    for (size_t k = 0; k < times.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(reader.getNextFrame(frame));
        // A frame is a single instant: its begin and end stamps both equal the listed time.
        EXPECT_EQ(frame.beginTimestamp, times[k]);
        EXPECT_EQ(frame.endTimestamp, times[k]);
        EXPECT_EQ(frame.width(), reader.getWidth());
        EXPECT_EQ(frame.height(), reader.getHeight());
        expectGrey(frame, greyOf(k));
    }
    // The second call checks that the end state holds, so reading past the end does not wrap back
    // to the first frame.
    EXPECT_FALSE(reader.getNextFrame(frame));
    EXPECT_FALSE(reader.getNextFrame(frame));
}

std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tavrion::testing::readRestAs<std::vector<char>>(in);
}

void writeAll(const std::string& path, const std::vector<char>& bytes)
{
    // trunc matters because tests write different byte sets to the same path, and a shorter file
    // must not keep the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Offset of the first box type (or other four-character code) from `from` on, or npos.
size_t findBox(const std::vector<char>& bytes, const char* type, size_t from = 0)
{
    // A plain substring search over the whole file, not a walk through the box tree, so callers
    // narrow it by starting after a parent code. When from is npos because the parent was not
    // found, find returns npos as well.
    const std::string_view all(bytes.data(), bytes.size());
    return all.find(type, from);
}

size_t openDescriptors()
{
    size_t count = 0;
    // Linux only. The iterator's own open directory appears in every count, so two counts taken
    // this way can be compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Each test gets its own TempDir and builds file paths with dir.file(name).
class Mp4FileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(Mp4FileReaderTest, ListsAndReturnsTheWritersFramesInOrder)
{
    const std::string path = dir.file("thirty.mp4");
    writeVideo(path, 30);
    Mp4FileReader reader(path);
    // Before loadFile the reader reports 3840 rather than the file's width; only a successful load
    // sets it to kW.
    EXPECT_EQ(reader.getWidth(), 3840);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_EQ(reader.getWidth(), kW);
    EXPECT_EQ(reader.getHeight(), kH);
    std::vector<u64> times;
    ASSERT_TRUE(reader.getTimeStamps(times));
    EXPECT_EQ(times, steps(30));
    expectEveryFrameInOrder(reader, times);
}

TEST_F(Mp4FileReaderTest, FindsTheFrameAtOrBeforeATime)
{
    const std::string path = dir.file("late.mp4");
    const u64 start = 100000;
    writeVideo(path, 30, static_cast<i64>(start));
    Mp4FileReader reader(path);
    const std::vector<u64> times = loadTimes(reader);
    ASSERT_EQ(times, steps(30, start));

    ApsFrame frame(0, 0);
    struct Case {
        u64 t;
        int frame; // -1: none
    };
    // The lookup returns the last frame at or before t. A time below the first stamp gives none, a
    // time between frames 5 and 6 gives 5, and any time past the end gives 29. The final case,
    // times[3], follows a lookup at the end and so checks a backward jump.
    const Case cases[] = {
        {0, -1},
        {start - 1, -1},
        {start, 0},
        {times[5] + 100, 5},
        {times[6] - 1, 5},
        {times[29], 29},
        {times[29] + 10000000, 29},
        {times[3], 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Cases marked -1 expect no frame at all.
        if (c.frame < 0) {
            EXPECT_FALSE(reader.getFrameGivenTimeStamp(c.t, frame));
            continue;
        }
        ASSERT_TRUE(reader.getFrameGivenTimeStamp(c.t, frame));
        EXPECT_EQ(frame.beginTimestamp, times[c.frame]);
        expectGrey(frame, greyOf(c.frame));
        // Reading on continues after the frame found.
        if (c.frame + 1 < 30) {
            ASSERT_TRUE(reader.getNextFrame(frame));
            EXPECT_EQ(frame.beginTimestamp, times[c.frame + 1]);
        }
    }

    // Valid indices run from 0 to 29, so -1 and 30 are both refused.
    EXPECT_FALSE(reader.getNFrame(-1, frame));
    EXPECT_FALSE(reader.getNFrame(30, frame));
    ASSERT_TRUE(reader.getNFrame(29, frame));
    EXPECT_EQ(frame.beginTimestamp, times[29]);
    ASSERT_TRUE(reader.getNFrame(0, frame));
    EXPECT_EQ(frame.beginTimestamp, times[0]);

    // Unlike the lookup, seekTime fails at the last frame's time and beyond. seekTime(0), before
    // the first stamp of 100000, succeeds, and the next read then gives frame 0.
    EXPECT_FALSE(reader.seekTime(times[29]));
    EXPECT_FALSE(reader.seekTime(times[29] + 1));
    EXPECT_TRUE(reader.seekTime(0));
    ASSERT_TRUE(reader.getNextFrame(frame));
    EXPECT_EQ(frame.beginTimestamp, times[0]);
}

TEST_F(Mp4FileReaderTest, EveryExactFrameTimeSeeksToItsFrame)
{
    const std::string path = dir.file("exact.mp4");
    writeVideo(path, 130);
    Mp4FileReader reader(path);
    const std::vector<u64> times = loadTimes(reader);
    ASSERT_EQ(times, steps(130));
    ApsFrame frame(0, 0);
    // Stops one short of the last frame, because seeking to the last time is expected to fail, as
    // the final line checks.
    for (size_t k = 0; k + 1 < times.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(reader.seekTime(times[k]));
        ASSERT_TRUE(reader.getNextFrame(frame));
        EXPECT_EQ(frame.beginTimestamp, times[k]);
    }
    EXPECT_FALSE(reader.seekTime(times.back()));
}

TEST_F(Mp4FileReaderTest, AFrameRefersToTheReadersBufferAndItsCloneDoesNot)
{
    const std::string path = dir.file("reuse.mp4");
    writeVideo(path, 3);
    Mp4FileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    ApsFrame first(0, 0);
    ASSERT_TRUE(reader.getNextFrame(first));
    // clone() copies the pixels, so kept still shows frame 0 after the reader overwrites its
    // buffer.
    const ApsFrame kept = first.clone();
    ApsFrame second(0, 0);
    ASSERT_TRUE(reader.getNextFrame(second));
    // first now shows frame 1's grey: a frame from getNextFrame points into the reader's buffer
    // and stays valid only until the next read.
    expectGrey(first, greyOf(1));
    expectGrey(kept, greyOf(0));
    EXPECT_EQ(first.data(), second.data());
}

TEST_F(Mp4FileReaderTest, DestructionThroughTheInterfaceReleasesTheFileAndDecoder)
{
    const std::string path = dir.file("owned.mp4");
    writeVideo(path, 3);
    // Counted after writeVideo has closed its output, so the rise below comes from the reader
    // alone.
    const size_t before = openDescriptors();
    // Obtained through the ApsFileReader interface, so reset() destroys it through the base
    // pointer.
    std::unique_ptr<ApsFileReader> reader = ApsFileReader::createFileReader(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->loadFile());
    ApsFrame frame(0, 0);
    ASSERT_TRUE(reader->getNextFrame(frame));
    EXPECT_GT(openDescriptors(), before);
    reader.reset();
    // The count returns to its earlier value only if destruction through the interface closes both
    // the file and the decoder.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Mp4FileReaderTest, ReadsTheLastVideoStreamPastAnotherInterleavedOne)
{
    const std::string path = dir.file("two.mp4");
    {
        // Stream 0 is 32 x 24 MJPEG held at grey 250, and stream 1 is the kW x kH H.264 stream. A
        // frame taken from the wrong stream therefore fails both the width and the grey checks.
        TestVideoWriter writer(path, {{"mjpeg", 32, 24, ""}, {"libx264", kW, kH, ""}});
        ASSERT_TRUE(writer.ok());
        for (size_t k = 0; k < 10; ++k) {
            const i64 pts = static_cast<i64>(k) * 33333;
            ASSERT_TRUE(writer.add(0, solidBgr(32, 24, 250, 250, 250), 32, 24, pts));
            ASSERT_TRUE(writer.add(1, solidBgr(kW, kH, greyOf(k), greyOf(k), greyOf(k)), kW, kH, pts));
        }
        ASSERT_TRUE(writer.finish());
    }
    Mp4FileReader reader(path);
    const std::vector<u64> times = loadTimes(reader);
    EXPECT_EQ(reader.getWidth(), kW);
    ASSERT_EQ(times, steps(10));
    expectEveryFrameInOrder(reader, times);
}

TEST_F(Mp4FileReaderTest, ADecoderThatHoldsFramesBackGivesEveryFrameInOrder)
{
    const std::string path = dir.file("bframes.mp4");
    const size_t count = 20;
    {
        // B-frames make the decoder return pictures later than it takes packets. Key frames come
        // every 10 frames, and scenecut=0 stops the encoder from adding others.
        TestVideoWriter writer(path, {{"libx264", kW, kH, "bframes=3:keyint=10:min-keyint=1:scenecut=0"}});
        ASSERT_TRUE(writer.ok());
        for (size_t k = 0; k < count; ++k) {
            ASSERT_TRUE(writer.add(0, solidBgr(kW, kH, greyOf(k), greyOf(k), greyOf(k)), kW, kH,
                                   static_cast<i64>(k) * 33333));
        }
        ASSERT_TRUE(writer.finish());
    }
    Mp4FileReader reader(path);
    const std::vector<u64> times = loadTimes(reader);
    ASSERT_EQ(times, steps(count));
    expectEveryFrameInOrder(reader, times);
    ApsFrame frame(0, 0);
    // These lookups go backwards from the end to frames 0, 7, 13 and 19, most of which are not key
    // frames.
    for (size_t k : {size_t{0}, size_t{7}, size_t{13}, count - 1}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(reader.getFrameGivenTimeStamp(times[k], frame));
        EXPECT_EQ(frame.beginTimestamp, times[k]);
        expectGrey(frame, greyOf(k));
    }
}

TEST_F(Mp4FileReaderTest, FramesOfAnotherSizeAreScaledToTheVideosSize)
{
    const std::string path = dir.file("sizes.mp4");
    {
        TestVideoWriter writer(path, {{"mjpeg", kW, kH, ""}});
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer.add(0, solidBgr(kW, kH, 40, 40, 40), kW, kH, 0));
        // The second and third frames differ in size from the stream's kW x kH, yet each is
        // expected back at kW x kH.
        ASSERT_TRUE(writer.add(0, solidBgr(32, 24, 200, 200, 200), 32, 24, 33333));
        ASSERT_TRUE(writer.add(0, solidBgr(128, 96, 120, 120, 120), 128, 96, 66666));
        ASSERT_TRUE(writer.finish());
    }
    Mp4FileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    ApsFrame frame(0, 0);
    for (int grey : {40, 200, 120}) {
        SCOPED_TRACE(grey);
        ASSERT_TRUE(reader.getNextFrame(frame));
        EXPECT_EQ(frame.width(), kW);
        EXPECT_EQ(frame.height(), kH);
        expectGrey(frame, grey);
    }
}

// A picture in which every row and column differs, so a row converted from the wrong source rows
// or chroma row shows.
std::vector<u8> patternBgr(int width, int height, size_t k)
{
    // The u8 casts wrap modulo 256. For frame 1, the pixel at x = 2, y = 1 is blue 5, green 5, red
    // (2 ^ 1) + 40 = 43.
    std::vector<u8> picture(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            u8* px = picture.data() + (static_cast<size_t>(y) * width + x) * 3;
            px[0] = static_cast<u8>(x + 3 * k);
            px[1] = static_cast<u8>(y * 5);
            px[2] = static_cast<u8>((x ^ y) + 40 * k);
        }
    }
    return picture;
}

// Where two pictures first differ, or npos when they are the same bytes.
size_t firstDifference(const ApsFrame& frame, const std::vector<u8>& want)
{
    // A size mismatch returns 0, which is not npos, so the test fails and reports byte 0.
    if (frame.getDataSize() != want.size()) {
        return 0;
    }
    // Sizes are checked equal first, so reading want.size() bytes from frame.data() stays within
    // the frame.
    const auto at = std::mismatch(want.begin(), want.end(), frame.data());
    return at.first == want.end() ? std::string::npos : static_cast<size_t>(at.first - want.begin());
}

// The reader decodes two frames at once and converts a 4:2:0 picture in two parts; what it hands
// out, read on or after a seek, is byte for byte what one decoding thread and one conversion of the
// whole picture give.
TEST_F(Mp4FileReaderTest, PicturesAreTheBytesOfAWholeConversionOnOneThread)
{
    struct Case {
        const char* name;
        bool mjpeg;
        int width;
        int height;
        size_t frames;
    };
    // With height 362, each of the two parts is 181 rows, an odd count.
    const Case cases[] = {
        {"the camera's 4K frames", false, 3840, 2160, 3},
        {"parts of odd height", false, 640, 362, 5},
        {"rows off the scaler's blocks, converted whole", false, 1918, 270, 3},
        {"full-range frames, converted whole", true, 320, 240, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".mp4");
        if (c.mjpeg) {
            TestVideoWriter writer(path, {{"mjpeg", c.width, c.height, ""}});
            ASSERT_TRUE(writer.ok());
            for (size_t k = 0; k < c.frames; ++k) {
                ASSERT_TRUE(writer.add(0, patternBgr(c.width, c.height, k), c.width, c.height, static_cast<i64>(k) * 33333));
            }
            ASSERT_TRUE(writer.finish());
        } else {
            DataToVideoConverter converter;
            converter.setConverterFmt(AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
            converter.setConverterFrameSize(c.height, c.width, c.height, c.width);
            ASSERT_EQ(converter.initVideoConverter(), 0);
            ASSERT_EQ(converter.setOutputFile(path), 0);
            for (size_t k = 0; k < c.frames; ++k) {
                ASSERT_EQ(converter.rgbToVideo(patternBgr(c.width, c.height, k).data(), static_cast<i64>(k) * 33333), 0);
            }
            ASSERT_EQ(converter.flushAndCloseVideo(), 0);
        }
        // The reference decode uses bicubic scaling, and the comparison is byte-exact, so any
        // difference in conversion shows.
        const DecodedFrames want = decodeToBgr(path, SWS_BICUBIC);
        ASSERT_EQ(want.frames.size(), c.frames);

        Mp4FileReader reader(path);
        const std::vector<u64> times = loadTimes(reader);
        ASSERT_EQ(times, steps(c.frames));
        ApsFrame frame(0, 0);
        for (size_t k = 0; k < c.frames; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(reader.getNextFrame(frame));
            EXPECT_EQ(firstDifference(frame, want.frames[k]), std::string::npos);
        }
        EXPECT_FALSE(reader.getNextFrame(frame));
        // Seeks back, to the end and forward, each followed by the frame after it.
        for (size_t k : {size_t{0}, c.frames - 1, c.frames / 2, size_t{1}}) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(reader.getFrameGivenTimeStamp(times[k], frame));
            EXPECT_EQ(frame.beginTimestamp, times[k]);
            EXPECT_EQ(firstDifference(frame, want.frames[k]), std::string::npos);
            if (k + 1 < c.frames) {
                ASSERT_TRUE(reader.getNextFrame(frame));
                EXPECT_EQ(frame.beginTimestamp, times[k + 1]);
                EXPECT_EQ(firstDifference(frame, want.frames[k + 1]), std::string::npos);
            } else {
                EXPECT_FALSE(reader.getNextFrame(frame));
            }
        }
    }
}

TEST_F(Mp4FileReaderTest, NamesWithNonAsciiCharactersRead)
{
    // The name contains a space and bytes beyond ASCII, and the reader must open it by the path
    // exactly as given.
    const std::string path = dir.file("bild \xC3\xA4\xE6\x97\xA5.mp4");
    writeVideo(path, 2);
    Mp4FileReader reader(path);
    EXPECT_EQ(loadTimes(reader).size(), 2u);
}

TEST_F(Mp4FileReaderTest, FilesThatAreNoUsableVideoDoNotLoad)
{
    const std::string good = dir.file("good.mp4");
    writeVideo(good, 30);
    const std::vector<char> video = readAll(good);

    const std::string indexFirst = dir.file("front.mp4");
    {
        // The last argument gives a file whose index comes before its sample data; the ASSERT_GT
        // on the box offsets below confirms that order.
        TestVideoWriter writer(indexFirst, {{"libx264", kW, kH, ""}}, true);
        for (size_t k = 0; k < 30; ++k) {
            ASSERT_TRUE(writer.add(0, solidBgr(kW, kH, greyOf(k), 0, 0), kW, kH, static_cast<i64>(k) * 33333));
        }
        ASSERT_TRUE(writer.finish());
    }
    const std::vector<char> front = readAll(indexFirst);
    const size_t mdat = findBox(front, "mdat");
    ASSERT_NE(mdat, std::string::npos);
    ASSERT_GT(mdat, findBox(front, "moov"));

    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(11);
    std::vector<char> noise(4096);
    for (auto& b : noise) {
        b = static_cast<char>(random());
    }
    struct Patch {
        const char* after; // the box in which the code is looked for
        const char* from;
        const char* to;
        size_t skip; // bytes from the code found to the bytes replaced
    };
    // Each patch copies nothing from the original except the good video's bytes. It finds the
    // after code, then the from code after it, and overwrites the four bytes at skip past it with
    // to.
    auto patched = [&](std::initializer_list<Patch> patches) {
        std::vector<char> bytes = video;
        for (const Patch& p : patches) {
            const size_t at = findBox(bytes, p.from, findBox(bytes, p.after));
            EXPECT_NE(at, std::string::npos) << p.from;
            if (at != std::string::npos) {
                std::copy(p.to, p.to + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at + p.skip));
            }
        }
        return bytes;
    };

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* message; // empty: nothing logged
    };
    const std::string text = "not a video\n";
    // Cases with an empty message check only that the load fails; the others also look for the
    // message in the captured log.
    const Case cases[] = {
        {"text", std::vector<char>(text.begin(), text.end()), ""},
        {"random bytes", noise, ""},
        {"empty", {}, ""},
        {"index cut off", std::vector<char>(video.begin(), video.begin() + video.size() / 2), ""},
        // The track turned into timed text: the handler type (after "hdlr", version, flags and a
        // reserved word) and the sample entry's code.
        {"no video stream", patched({{"mdia", "hdlr", "text", 12}, {"stsd", "avc1", "tx3g", 0}}),
         "No video stream found!"},
        {"unknown codec", patched({{"stsd", "avc1", "zzzz", 0}}), "No decoder found for the video stream."},
        {"samples missing", std::vector<char>(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(mdat + 8)),
         "No frame could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.mp4");
        writeAll(path, c.bytes);
        Mp4FileReader reader(path);
        LogCapture log;
        EXPECT_FALSE(reader.loadFile());
        // A failed load leaves the width at the value it had before loading.
        EXPECT_EQ(reader.getWidth(), 3840);
        if (*c.message != '\0') {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        }
        ApsFrame frame(0, 0);
        EXPECT_FALSE(reader.getNextFrame(frame));
        EXPECT_FALSE(reader.getFrameGivenTimeStamp(0, frame));
        EXPECT_FALSE(reader.seekTime(0));
    }

    Mp4FileReader missing(dir.file("missing.mp4"));
    LogCapture log;
    // A missing file fails to load and logs nothing.
    EXPECT_FALSE(missing.loadFile());
    EXPECT_EQ(log.text(), "");
}

TEST_F(Mp4FileReaderTest, SamplesCutShortGiveTheFramesThatDecode)
{
    const std::string full = dir.file("front.mp4");
    {
        // keyint=1 makes every frame a key frame, so the frames before the cut still decode on
        // their own.
        TestVideoWriter writer(full, {{"libx264", kW, kH, "keyint=1"}}, true);
        for (size_t k = 0; k < 30; ++k) {
            ASSERT_TRUE(
                writer.add(0, solidBgr(kW, kH, greyOf(k), greyOf(k), greyOf(k)), kW, kH, static_cast<i64>(k) * 33333));
        }
        ASSERT_TRUE(writer.finish());
    }
    const std::vector<char> bytes = readAll(full);
    const size_t mdat = findBox(bytes, "mdat");
    const std::string cut = dir.file("cut.mp4");
    // Keeps the header and index and cuts the sample data halfway through the bytes that follow
    // the mdat code.
    writeAll(cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mdat + (bytes.size() - mdat) / 2)));

    Mp4FileReader reader(cut);
    const std::vector<u64> times = loadTimes(reader);
    ASSERT_GT(times.size(), 0u);
    // The reader lists only the frames that decode, so the count must lie between 1 and 29.
    ASSERT_LT(times.size(), 30u);
    ApsFrame frame(0, 0);
    for (size_t k = 0; k < times.size(); ++k) {
        ASSERT_TRUE(reader.getNextFrame(frame));
        EXPECT_EQ(frame.beginTimestamp, times[k]);
    }
    EXPECT_FALSE(reader.getNextFrame(frame));
    // getNFrame's range shrinks with the list: the index equal to the count fails, and the one
    // below it succeeds.
    EXPECT_FALSE(reader.getNFrame(static_cast<int>(times.size()), frame));
    EXPECT_TRUE(reader.getNFrame(static_cast<int>(times.size()) - 1, frame));
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    // statm's second field counts resident pages; multiplying by the page size gives bytes.
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Frames whose headers claim a size far beyond any camera's: the reader refuses them without
// allocating for that size, and what a load took is given back when it fails or the reader closes.
TEST_F(Mp4FileReaderTest, DeclaredFrameSizesAllocateNothingBeforeTheyDecode)
{
    const std::string small = dir.file("small.mjpeg.mp4");
    {
        TestVideoWriter writer(small, {{"mjpeg", kW, kH, ""}});
        ASSERT_TRUE(writer.ok());
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(writer.add(0, solidBgr(kW, kH, 90, 90, 90), kW, kH, static_cast<i64>(k) * 33333));
        }
        ASSERT_TRUE(writer.finish());
    }
    // Each frame's start-of-frame segment (baseline, 3 components): height and width to 16000.
    std::vector<char> bytes = readAll(small);
    const char claimed[4] = {0x3E, static_cast<char>(0x80), 0x3E, static_cast<char>(0x80)};
    const std::string sof("\xFF\xC0\x00\x11\x08", 5);
    size_t patched = 0;
    // Every start-of-frame match is patched, and exactly three are expected, one per frame
    // written.
    for (size_t at = findBox(bytes, sof.c_str()); at != std::string::npos; at = findBox(bytes, sof.c_str(), at + 1)) {
        std::copy(claimed, claimed + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at + 5));
        ++patched;
    }
    ASSERT_EQ(patched, 3u);
    // The same with the track's sample entry declaring the size too (its width and height follow
    // the entry's type, six reserved bytes, the data reference and 16 bytes of reserved fields).
    std::vector<char> declared = bytes;
    const size_t entry = findBox(declared, "mp4v", findBox(declared, "stsd"));
    ASSERT_NE(entry, std::string::npos);
    // Offset 28 past the entry code is 4 bytes of type plus 6 + 2 + 16 = 24 bytes, which is where
    // the width and height begin.
    std::copy(claimed, claimed + 4, declared.begin() + static_cast<std::ptrdiff_t>(entry + 4 + 24));

    for (const auto& video : {bytes, declared}) {
        const std::string huge = dir.file("huge.mp4");
        writeAll(huge, video);
        const size_t before = residentBytes();
        Mp4FileReader reader(huge);
        LogCapture log;
        EXPECT_FALSE(reader.loadFile());
        EXPECT_NE(log.text().find("[error]"), std::string::npos) << log.text();
        // A single 16000 x 16000 BGR frame would take 16000 * 16000 * 3 = 768,000,000 bytes, far
        // beyond the 50 MiB growth allowed here.
        EXPECT_LT(residentBytes(), before + 50 * 1024 * 1024);
        EXPECT_EQ(reader.getWidth(), 3840);
        ApsFrame frame(0, 0);
        EXPECT_FALSE(reader.getNextFrame(frame));
        EXPECT_FALSE(reader.getFrameGivenTimeStamp(0, frame));
    }
    // The unpatched video still reads at its own size.
    Mp4FileReader reader(small);
    EXPECT_EQ(loadTimes(reader).size(), 3u);
    EXPECT_EQ(reader.getWidth(), kW);
    EXPECT_EQ(reader.getHeight(), kH);
}

} // namespace
