// Generated recordings (vectors, triggers, a 24-bit wrap, quiet stretches) read, sought and cut,
// compared with the events the generator says a decoder must deliver.
#include <gtest/gtest.h>

#include <random>

#include "RawRecordingSupport.h"
#include "tavrion/RawRecordingWriter.h"
#include "tavrion/SyntheticEventGenerator.h"

using namespace tavrion;
using namespace tavrion::rawtest;

namespace {

// A generated recording: its file, the raw event bytes, and the events and triggers that the
// generator says a decoder must deliver, with the start time written in the header.
struct Recording {
    std::string path;
    std::vector<u8> data;
    std::vector<Event2D> events;
    std::vector<EventTriggerIn> triggers;
    u64 startTime = 0;
};

// EXPECT rather than ASSERT for the write, because this function returns a value; a failed write
// shows up again when the file is loaded.
Recording generate(const TempDir& dir, const std::string& name, SyntheticStreamOptions options, u64 duration)
{
    SyntheticEventGenerator generator(options);
    SyntheticStretch stretch;
    // Generates in steps of 50,000 µs with a shorter last step: 400,000 gives 8 full steps, and
    // 1,500 gives a single step of 1,500.
    for (u64 done = 0; done < duration; done += 50000) {
        stretch.append(generator.next(std::min<u64>(50000, duration - done)));
    }
    Recording r;
    r.path = dir.file(name);
    r.data = std::move(stretch.bytes);
    r.events = std::move(stretch.events);
    r.triggers = std::move(stretch.triggers);
    r.startTime = options.startTime;
    DvsFileInfo info;
    info.dvs_start_timestamp = options.startTime;
    info.serial_number = "GEN";
    EXPECT_TRUE(RawRecordingWriter::writeFile(r.path, info, r.data));
    return r;
}

// Four hundred milliseconds at three million events per second across a 24-bit wrap, with
// trigger edges every 10 ms and 30 ms of quiet in every 100 ms.
Recording wrapping(const TempDir& dir)
{
    SyntheticStreamOptions options;
    options.seed = 7;
    // 2^24 - 150,000 = 16,627,216, so the timestamp crosses 16,777,216 150 ms into the 400 ms run.
    options.startTime = (1ull << 24) - 150000;
    options.eventRate = 3'000'000;
    options.triggerPeriod = 10000;
    options.quietEvery = 100000;
    options.quietLength = 30000;
    return generate(dir, "wrapping.raw", options, 400000);
}

// Clamps both bounds, so a start past the end gives an empty result and the count is cut short;
// for example, size 10, from 8, count 5 gives 2 events.
std::vector<Event2D> slice(const std::vector<Event2D>& events, u64 from, u64 count)
{
    from = std::min<u64>(from, events.size());
    count = std::min<u64>(count, events.size() - from);
    return {events.begin() + static_cast<std::ptrdiff_t>(from), events.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

class GeneratedRecording : public ::testing::Test {
protected:
    // The recording is built once and shared by all tests of the fixture. It is created before any
    // fixture object, whose reader reads its path, and the objects are deleted in the reverse
    // order of their creation.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        recording = new Recording(wrapping(*dir));
    }
    static void TearDownTestSuite()
    {
        delete recording;
        delete dir;
    }

    // Each test gets a fresh reader on the shared file, and a failed load stops the test before
    // its body runs.
    void SetUp() override { ASSERT_TRUE(reader.loadFile()); }

    static TempDir* dir;
    static Recording* recording;
    RawFileReader reader{recording->path};
};

TempDir* GeneratedRecording::dir = nullptr;
Recording* GeneratedRecording::recording = nullptr;

TEST_F(GeneratedRecording, IndexSpansTheWholeRecording)
{
    const auto& marks = reader.getAllBookmarks();
    ASSERT_GE(marks.size(), 10u);
    u64 total = 0;
    reader.getMaxEvents(total);
    EXPECT_EQ(total, recording->events.size());
    u64 end = 0;
    reader.getEndTimeStamp(end);
    // The end time is the time the stream reached, quiet tail included.
    EXPECT_GE(end, recording->events.back().timestamp);
    // The end time lies before the last generated microsecond.
    EXPECT_LT(end, recording->startTime + 400000);
    EXPECT_EQ(tuples(reader.getTriggerList()), tuples(recording->triggers));
    // Each bookmark counts the events one pass delivers before its offset.
    for (const auto& [key, mark] : marks) {
        EXPECT_EQ(key, mark.timestamp);
        // Each bookmark's key lies between the timestamp of the event just before its event count
        // and the timestamp of the event at it; the bounds are checked only where those events
        // exist.
        if (mark.eventNum < recording->events.size()) {
            EXPECT_LE(key, recording->events[mark.eventNum].timestamp);
        }
        if (mark.eventNum > 0) {
            EXPECT_GE(key, recording->events[mark.eventNum - 1].timestamp);
        }
    }
}

TEST_F(GeneratedRecording, TimeWindowsConcatenateToEveryEvent)
{
    // Windows of one microsecond, of one frame, and one larger than the whole 400 ms recording.
    for (u64 dt : {1ull, 33333ull, 10'000'000ull}) {
        EXPECT_EQ(tuples(readAllByTime(reader, dt)), tuples(recording->events)) << "windows of " << dt;
    }
    ASSERT_TRUE(reader.seekNEvents(0));
    std::vector<Event2D> byCount;
    // Reads by count from event 0 until an empty part marks the end.
    for (auto part = reader.getNEvents(100000); !part->empty(); part = reader.getNEvents(100000)) {
        byCount.insert(byCount.end(), part->begin(), part->end());
    }
    EXPECT_EQ(tuples(byCount), tuples(recording->events));
}

TEST_F(GeneratedRecording, SeekToEveryKeyThenWindowEqualsThatWindow)
{
    const auto& marks = reader.getAllBookmarks();
    const u64 dt = 5000;
    // The first and last bookmarks are skipped; only the inner keys are sought.
    for (auto it = std::next(marks.begin()); it != std::prev(marks.end()); ++it) {
        const u64 key = it->first;
        EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(key, dt)), tuples(window(recording->events, key, key + dt)))
            << "key " << key;
    }
    std::mt19937_64 random(3);
    const u64 first = marks.begin()->first;
    const u64 last = marks.rbegin()->first;
    for (int i = 0; i < 60; ++i) {
        // Random start times in [first, last), with a fixed seed so that failures repeat.
        const u64 t = first + random() % (last - first);
        EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(t, dt)), tuples(window(recording->events, t, t + dt)))
            << "time " << t;
        // After a window, the reader stands at its end time.
        EXPECT_EQ(reader.getCurrentPosTimeStamp(), t + dt);
    }
}

TEST_F(GeneratedRecording, SeekByCountLandsOnTheEvent)
{
    const auto& events = recording->events;
    const u64 total = events.size();
    const auto& marks = reader.getAllBookmarks();
    // The event count at the middle bookmark; this count and the one after it test a seek that
    // lands exactly on a bookmark and one just past it.
    const u64 bookmarkCount = std::next(marks.begin(), static_cast<std::ptrdiff_t>(marks.size() / 2))->second.eventNum;
    u64 insideVector = 0;
    // Looks for an event that continues its predecessor's row, one column right at the same time,
    // as vector words produce; the search starts a third of the way in.
    for (u64 i = total / 3; i + 1 < total; ++i) {
        if (events[i].timestamp == events[i - 1].timestamp && events[i].y == events[i - 1].y &&
            events[i].x == events[i - 1].x + 1) {
            insideVector = i;
            break;
        }
    }
    ASSERT_GT(insideVector, 0u);
    // Each seek is repeated after reading to the end, so a seek must work from any position.
    for (const bool afterReadingToTheEnd : {false, true}) {
        // A count of total is a seek to the very end, after which the reads return nothing.
        for (const u64 n : {u64{0}, bookmarkCount, bookmarkCount + 1, insideVector, total - 1, total}) {
            if (afterReadingToTheEnd) {
                readAllByTime(reader, 10'000'000);
            }
            ASSERT_TRUE(reader.seekNEvents(n)) << n;
            EXPECT_EQ(reader.getCurrentPosEventNum(), n);
            if (n < total) {
                EXPECT_EQ(reader.getCurrentPosTimeStamp(), events[n].timestamp) << n;
            }
            EXPECT_EQ(tuples(*reader.getNEvents(5)), tuples(slice(events, n, 5))) << n;
            EXPECT_EQ(tuples(*reader.getNEventsGivenStartEvent(n, 3)), tuples(slice(events, n, 3))) << n;
        }
    }
    // Seeking past the last position is refused.
    EXPECT_FALSE(reader.seekNEvents(total + 1));
}

TEST_F(GeneratedRecording, CutsReadBackAsTheSourceRange)
{
    const auto& marks = reader.getAllBookmarks();
    const u64 keyA = std::next(marks.begin(), 3)->first;
    const u64 keyB = std::next(marks.begin(), 7)->first;
    u64 start = 0;
    u64 end = 0;
    reader.getStartTimeStamp(start);
    reader.getEndTimeStamp(end);
    struct Range {
        u64 t0;
        u64 t1;
    };
    // Ranges from key to key, off-key inside them, from just after the start, and up to the end.
    const Range ranges[] = {{keyA, keyB}, {keyA + 777, keyB - 1234}, {start + 1, keyA}, {keyB + 5, end}};
    for (const auto& r : ranges) {
        const std::string cut = dir->file("cut.raw");
        ASSERT_TRUE(reader.extractEventData(r.t0, r.t1, cut)) << r.t0 << ".." << r.t1;
        RawFileReader back(cut);
        ASSERT_TRUE(back.loadFile());
        // When the cut runs to the end time, events stamped exactly at end are expected too, so
        // the comparison's upper bound becomes end + 1.
        const u64 upTo = r.t1 == end ? end + 1 : r.t1;
        EXPECT_EQ(tuples(readAllByTime(back, 33333)), tuples(window(recording->events, r.t0, upTo))) << r.t0 << ".." << r.t1;
        // The reader stands at the cut's start afterwards.
        EXPECT_EQ(tuples(*reader.getNTimeEvents(1000)), tuples(window(recording->events, r.t0, r.t0 + 1000)));
    }
    const std::string whole = dir->file("whole.raw");
    ASSERT_TRUE(reader.extractEventData(start, end, whole));
    // A cut of the whole recording ends with the original event bytes unchanged; only what comes
    // before them may differ, so the size is checked with >=.
    const auto bytes = readBytes(whole);
    ASSERT_GE(bytes.size(), recording->data.size());
    EXPECT_TRUE(std::equal(recording->data.begin(), recording->data.end(),
                           bytes.end() - static_cast<std::ptrdiff_t>(recording->data.size())));
}

TEST_F(GeneratedRecording, TriggersAreListedOnceAndCalledOncePerPass)
{
    const auto loaded = tuples(reader.getTriggerList());
    ASSERT_FALSE(loaded.empty());
    u64 start = 0;
    u64 end = 0;
    reader.getStartTimeStamp(start);
    reader.getEndTimeStamp(end);
    for (int pass = 0; pass < 2; ++pass) {
        // Two full passes of time windows; the trigger list must stay the same and not collect the
        // triggers again.
        for (u64 t = start; t <= end; t += 33333) {
            reader.getNTimeEventsGivenStartTimeStamp(t, 33333);
        }
    }
    EXPECT_EQ(tuples(reader.getTriggerList()), loaded);

    std::vector<EventTriggerIn> seen;
    // A registered callback receives each trigger once in one pass, and after removal a further
    // pass calls it no more.
    const u32 id = reader.addTriggerInCallback([&seen](EventTriggerIn t) { seen.push_back(t); });
    readAllByTime(reader, 33333);
    EXPECT_EQ(tuples(seen), tuples(recording->triggers));
    EXPECT_TRUE(reader.removeTriggerInCallback(id));
    seen.clear();
    readAllByTime(reader, 33333);
    EXPECT_TRUE(seen.empty());
}

TEST_F(GeneratedRecording, SideFileLoadEqualsTheBuild)
{
    // A second reader of the same file must give equal bookmarks and triggers and seek to the same
    // events.
    RawFileReader again(recording->path);
    ASSERT_TRUE(again.loadFile());
    EXPECT_EQ(again.getAllBookmarks(), reader.getAllBookmarks());
    EXPECT_EQ(tuples(again.getTriggerList()), tuples(reader.getTriggerList()));
    for (const u64 n : {u64{1}, u64{12345}, u64{recording->events.size() / 2}}) {
        ASSERT_TRUE(again.seekNEvents(n));
        EXPECT_EQ(tuples(*again.getNEvents(4)), tuples(slice(recording->events, n, 4)));
    }
}

// Short recordings: less than one bookmark period, and one whose time never moves.
TEST(ShortRecording, EveryEventComesBackByTime)
{
    TempDir dir;
    std::vector<Recording> recordings;
    SyntheticStreamOptions options;
    options.startTime = 5'000'000;
    options.eventRate = 2'000'000;
    // 1000 µs at 2 million events per second, about 2000 events.
    recordings.push_back(generate(dir, "short.raw", options, 1000));

    Recording still;
    still.path = dir.file("still.raw");
    // Every event is stamped 3 * 4096 = 12288, matching the time word written first.
    still.startTime = 3 * 4096;
    evt3::put(still.data, evt3::timeHigh(3));
    // One y word and one x word per event until the data reaches 3 * 131072 = 393,216 bytes; event
    // i is at (i % 1280, i % 720) with polarity i % 2.
    for (u16 i = 0; still.data.size() < 3 * 131072; ++i) {
        evt3::put(still.data, evt3::addrY(i % 720));
        evt3::put(still.data, evt3::addrX(i % 1280, i % 2));
        still.events.emplace_back(i % 1280, i % 720, i % 2, 3 * 4096);
    }
    writeRecording(still.path, still.startTime, still.data);
    recordings.push_back(still);

    for (const auto& r : recordings) {
        RawFileReader reader(r.path);
        ASSERT_TRUE(reader.loadFile()) << r.path;
        u64 total = 0;
        reader.getMaxEvents(total);
        EXPECT_EQ(total, r.events.size()) << r.path;
        for (u64 dt : {1ull, 33333ull, 10'000'000ull}) {
            EXPECT_EQ(tuples(readAllByTime(reader, dt)), tuples(r.events)) << r.path << " windows of " << dt;
        }
        // A seek by count into the middle must deliver the matching events in both recordings.
        ASSERT_TRUE(reader.seekNEvents(total / 2));
        EXPECT_EQ(tuples(*reader.getNEvents(3)), tuples(slice(r.events, total / 2, 3)));
    }
}

} // namespace

namespace {

// Without vector words the last VECT_BASE_X lies far back, and rows may too; seeks still land
// with the state one pass would have.
TEST(SparseRecording, SeeksAndCutsMatchOnePass)
{
    TempDir dir;
    SyntheticStreamOptions options;
    options.seed = 21;
    options.startTime = 1'000'000;
    options.eventRate = 200'000;
    // Vectors are off, so every event is encoded on its own.
    options.encoder.vectors = false;
    options.quietEvery = 50000;
    options.quietLength = 20000;
    const Recording r = generate(dir, "sparse.raw", options, 600000);
    RawFileReader reader(r.path);
    ASSERT_TRUE(reader.loadFile());
    const auto& marks = reader.getAllBookmarks();
    ASSERT_GE(marks.size(), 3u);
    for (auto it = std::next(marks.begin()); it != std::prev(marks.end()); ++it) {
        // Seeks land one microsecond past each inner bookmark rather than on it.
        const u64 t = it->first + 1;
        EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(t, 20000)), tuples(window(r.events, t, t + 20000))) << t;
    }
    // The cut runs from just after the second bookmark to the second-last one.
    const u64 t0 = std::next(marks.begin())->first + 3;
    const u64 t1 = std::prev(marks.end(), 2)->first;
    ASSERT_TRUE(reader.extractEventData(t0, t1, dir.file("cut.raw")));
    RawFileReader back(dir.file("cut.raw"));
    ASSERT_TRUE(back.loadFile());
    EXPECT_EQ(tuples(readAllByTime(back, 33333)), tuples(window(r.events, t0, t1)));
}

} // namespace

namespace {

// Seeks at and past the end of recordings: the events at the end time are in the window that
// starts there, as one pass gives them.
TEST(RecordingEnd, SeeksToTheEndTimeAgreeWithOnePass)
{
    TempDir dir;
    std::vector<Recording> recordings;
    SyntheticStreamOptions defaults; // what "rawrecording write" makes
    recordings.push_back(generate(dir, "defaults.raw", defaults, 300000));
    SyntheticStreamOptions quietTail;
    quietTail.seed = 5;
    quietTail.eventRate = 500'000;
    quietTail.triggerPeriod = 7000;
    quietTail.quietEvery = 100000;
    quietTail.quietLength = 40000; // the stream's time runs on past the last event
    recordings.push_back(generate(dir, "quiet-tail.raw", quietTail, 200000));
    SyntheticStreamOptions shortOne;
    shortOne.startTime = 77'000;
    shortOne.eventRate = 2'000'000;
    recordings.push_back(generate(dir, "short.raw", shortOne, 1500));

    for (const auto& r : recordings) {
        SCOPED_TRACE(r.path);
        RawFileReader reader(r.path);
        ASSERT_TRUE(reader.loadFile());
        u64 end = 0;
        reader.getEndTimeStamp(end);
        const u64 lastEvent = r.events.back().timestamp;
        // Windows are started at the end time, at the last event's time and one microsecond before
        // it.
        for (const u64 t : {end, lastEvent, lastEvent - 1}) {
            SCOPED_TRACE(t);
            // Everything from t up to and including the end time.
            const auto expected = window(r.events, t, end + 1);
            ASSERT_TRUE(reader.seekTime(t));
            // After the seek, the event number equals the count of events before t.
            EXPECT_EQ(reader.getCurrentPosEventNum(), r.events.size() - expected.size());
            // A window of end + 1 - t microseconds reaches exactly to the end time.
            EXPECT_EQ(tuples(*reader.getNTimeEvents(end + 1 - t)), tuples(expected));
            ASSERT_TRUE(reader.seekTime(t));
            // Asking for 5 more events than remain returns only those that remain.
            EXPECT_EQ(tuples(*reader.getNEvents(expected.size() + 5)), tuples(expected));
        }
        // A seek past the end is refused, the reader reports that it reached the end, and a window
        // there is empty.
        EXPECT_FALSE(reader.seekTime(end + 1));
        EXPECT_TRUE(reader.reachedEndOfEvents());
        EXPECT_TRUE(reader.getNTimeEventsGivenStartTimeStamp(end + 1, 1000)->empty());
    }
}

// One event at t = 5 and no header: the seek to 5 finds it.
TEST(RecordingEnd, OneEventAtTheEndTimeIsFoundByItsTime)
{
    TempDir dir;
    const std::string path = dir.file("one.raw");
    writeBytes(path, {0x00, 0x80, 0x01, 0x00, 0x05, 0x60, 0x02, 0x20});
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    u64 end = 0;
    reader.getEndTimeStamp(end);
    EXPECT_EQ(end, 5u);
    const std::vector<EventTuple> one = {{5, 2, 1, 0}};
    // Start times before the event and at its time both give the single event, by time window and
    // by count.
    for (const u64 t : {u64{0}, u64{4}, u64{5}}) {
        EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(t, 10)), one) << t;
        EXPECT_EQ(tuples(*reader.getNEventsGivenStartTimeStamp(t, 10)), one) << t;
    }
}

} // namespace
