// A recording written word by word, so that every offset, time and count of its index is known.
#include <gtest/gtest.h>

#include "CapturedStdout.h"
#include "GoldenRecording.h"

using namespace tavrion;
using namespace tavrion::rawtest;
using tavrion::test::CapturedStdout;

namespace {

TEST_F(GoldenRecording, SideFileHoldsTheIndexByteForByte)
{
    // loadFile indexes the recording and leaves the index beside it as golden.trmark.tmp, which
    // must match the expected bytes exactly; every value checked below comes from that index.
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_EQ(readBytes(dir.file("golden.trmark.tmp")), goldenSideFile());

    // The times span 40960 to 45156, a span of 4196, and the six events are the whole recording.
    u64 t = 0;
    u64 n = 0;
    EXPECT_TRUE(reader.getStartTimeStamp(t));
    EXPECT_EQ(t, 40960u);
    EXPECT_TRUE(reader.getEndTimeStamp(t));
    EXPECT_EQ(t, 45156u);
    EXPECT_TRUE(reader.getMaxEvents(n));
    EXPECT_EQ(n, 6u);
    // Each bookmark carries its own triggers, one each here, so the list for key 45056 holds only
    // its own, and 45057, which is no bookmark key, gives none.
    EXPECT_EQ(tuples(reader.getTriggerList()),
              (std::vector<TriggerTuple>{{40960, 0, 1}, {45056, 2, 0}}));
    EXPECT_EQ(tuples(reader.getTriggerListForBookmark(45056)), (std::vector<TriggerTuple>{{45056, 2, 0}}));
    EXPECT_TRUE(reader.getTriggerListForBookmark(45057).empty());
}

TEST_F(GoldenRecording, SecondLoadUsesTheSideFile)
{
    {
        // The first reader lives in its own scope so that it is gone, with its side file written,
        // before the second load starts.
        RawFileReader first(path);
        ASSERT_TRUE(first.loadFile());
    }
    const auto side = readBytes(dir.file("golden.trmark.tmp"));
    // Capturing starts before the second reader exists so that everything its load prints is in
    // the log.
    CapturedStdout out;
    RawFileReader second(path);
    ASSERT_TRUE(second.loadFile());
    const std::string log = out.text();
    EXPECT_EQ(log.find("Bookmark file check failed"), std::string::npos) << log;
    // Three bookmarks are read back from the side file: 40960, 45056 and the closing one.
    EXPECT_EQ(second.getAllBookmarks().size(), 3u);
    // A load that accepts the side file leaves its bytes untouched.
    EXPECT_EQ(readBytes(dir.file("golden.trmark.tmp")), side);
}

TEST_F(GoldenRecording, ReadsGiveTheWordsEvents)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(expected));
    // Windows from 1 up to 100000, which is wider than the whole 4196 span, must all join into the
    // same six events.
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
    // The window is half-open, so the event at 45156 is left unread and the position stops at
    // event 5 of 6.
    EXPECT_EQ(reader.getCurrentPosEventNum(), 5u);
    // 45100 lies inside the last span, so the read starts between bookmarks.
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(45100, 1000)), tuples(window(expected, 45100, 46100)));
    // This window starts inside the first span and ends at the middle key, crossing into the next
    // span.
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(41000, 4056)), tuples(window(expected, 41000, 45056)));
    // n runs up to 6, the end of the recording, where 6 - n asks for nothing.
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
    // There are only six events, so seeking to a seventh fails.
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
    // The ranges are: the last span, a range across the middle key, one starting just before it,
    // and the whole recording.
    for (const Range r : {Range{45056, 45156}, Range{41000, 45100}, Range{45000, 45156}, Range{40960, 45156}}) {
        const std::string cut = dir.file("cut.raw");
        // The cut is written to the same path each time and loaded by a fresh reader of its own,
        // so it is indexed anew.
        ASSERT_TRUE(reader.extractEventData(r.t0, r.t1, cut)) << r.t0 << ".." << r.t1;
        RawFileReader back(cut);
        ASSERT_TRUE(back.loadFile());
        u64 end = r.t1;
        // Windows are half-open, so the expected range needs one more than 45156 to take in the
        // last event.
        if (r.t1 == 45156) {
            end = 45157; // the end time itself belongs to a cut up to the end
        }
        EXPECT_EQ(tuples(readAllByTime(back, 33333)), tuples(window(expected, r.t0, end))) << r.t0 << ".." << r.t1;
    }
}

} // namespace
