// A recording written word by word, so that every offset, time and count of its index is known.
#include <gtest/gtest.h>

#include "CapturedStdout.h"
#include "FileReader/BookmarkFile.h"
#include "RawRecordingSupport.h"

using namespace tavrion;
using namespace tavrion::test;

namespace {

constexpr u64 chunk = 131072;
constexpr u64 start = 40960; // TIME_HIGH 10

void putLE(std::vector<u8>& out, u64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<u8>(value >> (8 * i)));
    }
}

// Chunk one sets the row and the vector base, then only time words up to its last word, a
// TIME_HIGH step that closes the first span. Chunk two's first events rely on that row and base.
class GoldenRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<u8> data;
        evt3::put(data, evt3::timeHigh(10));
        evt3::put(data, evt3::addrY(5));
        evt3::put(data, evt3::addrX(100, 1));  // (100, 5, 1) at 40960
        evt3::put(data, evt3::trigger(0, 1));   // rising edge, channel 0, at 40960
        evt3::put(data, evt3::timeLow(500));    // 41460
        evt3::put(data, evt3::baseX(200, 0));
        evt3::put(data, evt3::vect12(0b101));   // (200, 5, 0), (202, 5, 0) at 41460; base 212
        while (data.size() < chunk - 2) {
            evt3::put(data, evt3::timeLow(500));
        }
        evt3::put(data, evt3::timeHigh(11));    // 45056, the last word of chunk one
        evt3::put(data, evt3::vect8(0b11));     // (212, 5, 0), (213, 5, 0) at 45056
        evt3::put(data, evt3::trigger(2, 0));   // falling edge, channel 2, at 45056
        evt3::put(data, evt3::timeLow(100));    // 45156
        evt3::put(data, evt3::addrX(7, 1));     // (7, 5, 1) at 45156
        path = dir.file("golden.raw");
        dataStart = writeRecording(path, start, data);
        fileSize = dataStart + data.size();
        expected = {{100, 5, 1, 40960}, {200, 5, 0, 41460}, {202, 5, 0, 41460},
                    {212, 5, 0, 45056}, {213, 5, 0, 45056}, {7, 5, 1, 45156}};
    }

    std::vector<u8> goldenSideFile() const
    {
        const std::string text = "version:1.0.0\nmax_byte:" + std::to_string(fileSize) +
                                 "\nsensor_width:1280\nsensor_height:720\n";
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        putLE(bytes, 3, 8);
        const auto entry = [&bytes](u64 key, u64 pos, u64 count, std::vector<std::tuple<i16, i16, u64>> triggers) {
            putLE(bytes, key, 8);
            putLE(bytes, pos, 8);
            putLE(bytes, 0, 1);
            putLE(bytes, key, 8);
            putLE(bytes, count, 4);
            putLE(bytes, triggers.size(), 8);
            for (const auto& [id, polarity, t] : triggers) {
                putLE(bytes, static_cast<u16>(id), 2);
                putLE(bytes, static_cast<u16>(polarity), 2);
                putLE(bytes, t, 8);
            }
        };
        entry(40960, dataStart, 0, {{0, 1, 40960}});
        entry(45056, dataStart + chunk, 3, {{2, 0, 45056}});
        entry(45156, fileSize, 6, {});
        bytes.push_back(BookmarkFile::crc8(bytes.data(), bytes.size()));
        return bytes;
    }

    TempDir dir;
    std::string path;
    u64 dataStart = 0;
    u64 fileSize = 0;
    std::vector<Event2D> expected;
};

TEST_F(GoldenRecording, SideFileHoldsTheIndexByteForByte)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_EQ(readBytes(dir.file("golden.trmark.tmp")), goldenSideFile());

    u64 t = 0;
    u64 n = 0;
    EXPECT_TRUE(reader.getStartTimeStamp(t));
    EXPECT_EQ(t, 40960u);
    EXPECT_TRUE(reader.getEndTimeStamp(t));
    EXPECT_EQ(t, 45156u);
    EXPECT_TRUE(reader.getMaxEvents(n));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(tuples(reader.getTriggerList()),
              (std::vector<TriggerTuple>{{40960, 0, 1}, {45056, 2, 0}}));
    EXPECT_EQ(tuples(reader.getTriggerListForBookmark(45056)), (std::vector<TriggerTuple>{{45056, 2, 0}}));
    EXPECT_TRUE(reader.getTriggerListForBookmark(45057).empty());
}

TEST_F(GoldenRecording, SecondLoadUsesTheSideFile)
{
    {
        RawFileReader first(path);
        ASSERT_TRUE(first.loadFile());
    }
    const auto side = readBytes(dir.file("golden.trmark.tmp"));
    CapturedStdout out;
    RawFileReader second(path);
    ASSERT_TRUE(second.loadFile());
    const std::string log = out.text();
    EXPECT_EQ(log.find("Bookmark file check failed"), std::string::npos) << log;
    EXPECT_EQ(second.getAllBookmarks().size(), 3u);
    EXPECT_EQ(readBytes(dir.file("golden.trmark.tmp")), side);
}

TEST_F(GoldenRecording, ReadsGiveTheWordsEvents)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(expected));
    for (u64 dt : {1ull, 100ull, 4096ull, 100000ull}) {
        EXPECT_EQ(tuples(readAllByTime(reader, dt)), tuples(expected)) << "windows of " << dt;
    }
}

TEST_F(GoldenRecording, SeeksKeepTheRowAndBaseSetBeforeTheBookmark)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    // 45056 is the middle key: its first events lie after it, stamped with its time.
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(45056, 100)), tuples(window(expected, 45056, 45156)));
    EXPECT_EQ(reader.getCurrentPosEventNum(), 5u);
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(45100, 1000)), tuples(window(expected, 45100, 46100)));
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(41000, 4056)), tuples(window(expected, 41000, 45056)));
    for (u64 n = 0; n <= 6; ++n) {
        ASSERT_TRUE(reader.seekNEvents(n)) << n;
        EXPECT_EQ(reader.getCurrentPosEventNum(), n);
        const auto events = reader.getNEvents(6 - n);
        EXPECT_EQ(tuples(*events), tuples(std::vector<Event2D>(expected.begin() + static_cast<std::ptrdiff_t>(n), expected.end())))
            << n;
    }
    // Event 4 is the second of a VECT_8 word: the word's time is the position's.
    ASSERT_TRUE(reader.seekNEvents(4));
    EXPECT_EQ(reader.getCurrentPosTimeStamp(), 45056u);
    EXPECT_FALSE(reader.seekNEvents(7));
}

TEST_F(GoldenRecording, CutKeepsPixelsAndTimes)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    struct Range {
        u64 t0;
        u64 t1;
    };
    for (const Range r : {Range{45056, 45156}, Range{41000, 45100}, Range{45000, 45156}, Range{40960, 45156}}) {
        const std::string cut = dir.file("cut.raw");
        ASSERT_TRUE(reader.extractEventData(r.t0, r.t1, cut)) << r.t0 << ".." << r.t1;
        RawFileReader back(cut);
        ASSERT_TRUE(back.loadFile());
        u64 end = r.t1;
        if (r.t1 == 45156) {
            end = 45157; // the end time itself belongs to a cut up to the end
        }
        EXPECT_EQ(tuples(readAllByTime(back, 33333)), tuples(window(expected, r.t0, end))) << r.t0 << ".." << r.t1;
    }
}

} // namespace
