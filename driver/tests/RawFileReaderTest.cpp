// Loading, bad input, argument limits, triggers and cutting, on recordings written word by word.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <limits>

#include "CapturedStdout.h"
#include "ScopedTimeZone.h"
#include "GoldenRecording.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/FuncUtils.h"

using namespace tavrion;
using namespace tavrion::rawtest;
using tavrion::test::CapturedStdout;

namespace {

// Tests the raw-file reader against recordings built from hand-written EVT 3.0 words. Malformed
// headers must fail loadFile without throwing, unloaded readers must answer empty, and extreme
// counts or times must not wrap. Most tests write bytes into a TempDir, construct a RawFileReader
// on the path, and call loadFile before any seek or read. The GoldenRecording fixture supplies a
// path, its expected events and its start time for the tests of cuts made with extractEventData,
// of the trigger list kept from load, and of trigger callbacks fired during sequential reads.
// Loading writes a side file ending in .trmark.tmp next to the recording, and a later load of the
// same path reads it back. maxU64 is the largest count or time an argument can carry.
constexpr u64 maxU64 = std::numeric_limits<u64>::max();

// Builds three words: a TIME_HIGH, a row address of 3 and one column event at x 4 with polarity 1.
// After an accepted header they decode to exactly one event, which the size tests read back.
std::vector<u8> fewWords()
{
    std::vector<u8> data;
    evt3::put(data, evt3::timeHigh(1));
    evt3::put(data, evt3::addrY(3));
    evt3::put(data, evt3::addrX(4, 1));
    return data;
}

// Each bad header is followed by the same three data words, so any load failure comes from the
// header alone.
TEST(RawFileReaderHeader, BadHeadersFailTheLoadWithoutThrowing)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string header;
    };
    // The last case is a single line of about ten mebibytes of percent signs with no line end, so
    // the header never closes.
    const Case cases[] = {
        {"width not a number", "% geometry widex720\n% end\n"},
        {"negative width", "% geometry -1x720\n% end\n"},
        {"size beyond the addresses", "% geometry 65535x65535\n% end\n"},
        {"width above 2048", "% format EVT3;width=2049;height=720\n% end\n"},
        {"no x in the geometry", "% geometry 640\n% end\n"},
        {"bad date", "% date yesterday\n% end\n"},
        {"date the clock cannot hold", "% date 4-1-51:5:1\n% end\n"},
        {"start time not a number", "% dvs_start_timestamp soon\n% end\n"},
        {"negative start time", "% dvs_start_timestamp -1\n% end\n"},
        {"negative frame start time", "% aps_start_timestamp -40\n% end\n"},
        {"start time beyond any clock", "% dvs_start_timestamp 4611686018427387905\n% end\n"},
        {"start time at the top of the range", "% dvs_start_timestamp 18446744073709551615\n% end\n"},
        {"other encoding", "% evt 2.0\n% end\n"},
        {"other format", "% format EVT2\n% end\n"},
        {"endless line", "%" + std::string(10 * 1024 * 1024, '%')},
    };
    for (const auto& c : cases) {
        // Every case writes to the same path; writeBytes truncates, so each case replaces the
        // previous file.
        const std::string path = dir.file("bad.raw");
        std::vector<u8> bytes(c.header.begin(), c.header.end());
        const auto data = fewWords();
        bytes.insert(bytes.end(), data.begin(), data.end());
        writeBytes(path, bytes);
        // The capture starts before the reader exists, so it collects everything loadFile prints.
        CapturedStdout out;
        RawFileReader reader(path);
        // Starts true so that EXPECT_FALSE also fails when loadFile throws and the assignment
        // never happens.
        bool loaded = true;
        EXPECT_NO_THROW(loaded = reader.loadFile()) << c.name;
        EXPECT_FALSE(loaded) << c.name;
        const std::string log = out.text();
        // A file of another encoding or format only has to fail the load; every other case must
        // also print an error.
        if (std::string(c.name) != "other encoding" && std::string(c.name) != "other format") {
            EXPECT_NE(log.find("[error]"), std::string::npos) << c.name << "\n" << log.substr(0, 400);
        }
        // A reader whose load failed must refuse seeks and still return a non-null list, since the
        // result is dereferenced.
        EXPECT_FALSE(reader.seekTime(0)) << c.name;
        EXPECT_TRUE(reader.getNEvents(10)->empty()) << c.name;
    }
    // The same date as the whole file, without a line end.
    const std::string path = dir.file("date.raw");
    // Written character by character, so no line end or data follows and the date parser meets the
    // end of the file.
    writeBytes(path, {'%', ' ', 'd', 'a', 't', 'e', ' ', '4', '-', '1', '-', '5', '1', ':', '5', ':', '1'});
    RawFileReader reader(path);
    bool loaded = true;
    EXPECT_NO_THROW(loaded = reader.loadFile());
    EXPECT_FALSE(loaded);
}

// Found by trying hostile files: a 27-byte file whose start time -1 read as 2^64 - 1 gave
// 0 events from 0 to 2^64 - 1 for its one event, and reading it by time never reached the end.
TEST(RawFileReaderHeader, ANegativeStartTimeIsRefusedWithAClearError)
{
    TempDir dir;
    const std::string path = dir.file("negative.raw");
    // The 25-character header line is followed by two data bytes, one word; the size assertion
    // guards the literal's length.
    const std::string text = "% dvs_start_timestamp -1\n\x02\x20";
    ASSERT_EQ(text.size(), 27u);
    writeBytes(path, std::vector<u8>(text.begin(), text.end()));
    CapturedStdout out;
    RawFileReader reader(path);
    bool loaded = true;
    EXPECT_NO_THROW(loaded = reader.loadFile());
    EXPECT_FALSE(loaded);
    const std::string log = out.text();
    EXPECT_NE(log.find("[error]"), std::string::npos) << log;
    EXPECT_NE(log.find("negative start time"), std::string::npos) << log;
    // After the refused load there is no end time, and reachedEndOfEvents is true, so a
    // read-by-time loop ends at once instead of running forever.
    u64 end = 0;
    EXPECT_FALSE(reader.getEndTimeStamp(end));
    EXPECT_TRUE(reader.reachedEndOfEvents());
}

// Other makers' cameras write "% Date" and no start time: the recording keeps its own date.
TEST(RawFileReaderHeader, ACapitalDateLineGivesTheRecordingsDate)
{
    // The host's time zone is pinned to UTC so the date reads back as the same text on any
    // machine.
    const tavrion::test::ScopedTimeZone zone("UTC0");
    TempDir dir;
    const std::string path = dir.file("other-maker.raw");
    const std::string header = "% Date 2020-09-25 07:48:29\n% evt 3.0\n% format EVT3;height=720;width=1280\n% end\n";
    std::vector<u8> bytes(header.begin(), header.end());
    const auto data = fewWords();
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeBytes(path, bytes);
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    DvsFileInfo info;
    ASSERT_TRUE(reader.getFileInfo(info));
    EXPECT_EQ(timePointToString(info.date), "2020-09-25 07:48:29.000000");
    // The header has no start-time line, so the start time stays 0.
    EXPECT_EQ(info.dvs_start_timestamp, 0u);
}

// A later geometry or format line overrides an earlier one. Spaces around keys and values are
// accepted, and a file with no size line gets 1280 by 720.
TEST(RawFileReaderHeader, SizesComeFromTheLastSizeLine)
{
    TempDir dir;
    struct Case {
        std::string header;
        u16 width;
        u16 height;
    };
    const Case cases[] = {
        {headerFor(4096), 1280, 720},
        {"% geometry 640x480\n% end\n", 640, 480},
        {"% geometry 640x480\n% format EVT3;width=320;height=320\n% end\n", 320, 320},
        {"% format EVT3;height=480;width=640\n% end\n", 640, 480},
        {"% format EVT3; height = 480; width = 640\n% end\n", 640, 480},
        {"% format EVT3 ;width=320; height=240 \n% end\n", 320, 240},
        {"% format EVT3; width = 320; height = 240\n% geometry 640x480\n% end\n", 640, 480},
        {"% geometry 2048x1\n% end\n", 2048, 1},
        {"", 1280, 720}, // no header at all: the data begin at byte 0
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("sizes.raw");
        std::vector<u8> bytes(c.header.begin(), c.header.end());
        const auto data = fewWords();
        bytes.insert(bytes.end(), data.begin(), data.end());
        writeBytes(path, bytes);
        // Removes the side file left by the previous case, so each load builds its own instead of
        // meeting another recording's.
        std::filesystem::remove(dir.file("sizes.trmark.tmp"));
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()) << c.header;
        EXPECT_EQ(reader.getWidth(), c.width) << c.header;
        EXPECT_EQ(reader.getHeight(), c.height) << c.header;
        EXPECT_EQ(reader.getNEvents(1)->size(), 1u) << c.header;
    }
}

// writeRecording with no data leaves only the header, so start and end are both the header's start
// time and the count is 0.
TEST(RawFileReaderLoad, HeaderWithoutDataLoadsWithStartEqualToEnd)
{
    TempDir dir;
    const std::string path = dir.file("empty.raw");
    writeRecording(path, 123456, {});
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    u64 start = 0;
    // End and total start at 1 so the checks prove the getters actually wrote 0 and the start
    // value.
    u64 end = 1;
    u64 total = 1;
    EXPECT_TRUE(reader.getStartTimeStamp(start));
    EXPECT_TRUE(reader.getEndTimeStamp(end));
    EXPECT_TRUE(reader.getMaxEvents(total));
    EXPECT_EQ(start, 123456u);
    EXPECT_EQ(end, start);
    EXPECT_EQ(total, 0u);
    EXPECT_TRUE(reader.getNTimeEvents(1000)->empty());
    EXPECT_TRUE(reader.reachedEndOfEvents());
    // The side file of an empty recording loads as well.
    RawFileReader again(path);
    // The second reader loads the side file written by the first one.
    EXPECT_TRUE(again.loadFile());
}

TEST(RawFileReaderLoad, UnloadedReaderAnswersEmpty)
{
    TempDir dir;
    // A missing file, a directory and an empty path. loadFile is called here only for the missing
    // file, so the other two are queried without ever being loaded.
    for (const std::string& path : {dir.file("missing.raw"), dir.path().string(), std::string()}) {
        RawFileReader reader(path);
        if (!path.empty() && path != dir.path().string()) {
            EXPECT_FALSE(reader.loadFile());
        }
        // 77 is a sentinel; failing getters must leave their output untouched.
        u64 value = 77;
        EXPECT_FALSE(reader.getStartTimeStamp(value));
        EXPECT_FALSE(reader.getEndTimeStamp(value));
        EXPECT_FALSE(reader.getMaxEvents(value));
        EXPECT_EQ(value, 77u);
        EXPECT_TRUE(reader.reachedEndOfEvents());
        EXPECT_FALSE(reader.seekTime(0));
        EXPECT_FALSE(reader.seekNEvents(0));
        EXPECT_TRUE(reader.getNEvents(maxU64)->empty());
        EXPECT_TRUE(reader.getNTimeEvents(maxU64)->empty());
        EXPECT_TRUE(reader.getNTimeEventsGivenStartTimeStamp(0, 10)->empty());
        EXPECT_TRUE(reader.getNEventsGivenStartEvent(0, 10)->empty());
        EXPECT_FALSE(reader.extractEventData(0, 10, dir.file("cut.raw")));
        DvsFileInfo info;
        EXPECT_FALSE(reader.getFileInfo(info));
        EXPECT_TRUE(reader.getTriggerList().empty());
    }
    // Loading a directory must fail on its own, and no earlier call may have created the cut file.
    RawFileReader directory(dir.path().string());
    EXPECT_FALSE(directory.loadFile());
    EXPECT_FALSE(std::filesystem::exists(dir.file("cut.raw")));
}

// The factory picks the reader from the path, and the base-class interface must expose the
// fixture's header, serial and two triggers.
TEST_F(GoldenRecording, FactoryMakesThisReaderForRawPaths)
{
    auto reader = DvsFileReader::createFileReader(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->loadFile());
    EXPECT_EQ(reader->getNEvents(6)->size(), 6u);
    DvsFileInfo info;
    ASSERT_TRUE(reader->getFileInfo(info));
    EXPECT_EQ(info.serial_number, "TESTSERIAL");
    EXPECT_EQ(info.dvs_start_timestamp, goldenStart);
    EXPECT_EQ(reader->getTriggerList().size(), 2u);
}

TEST_F(GoldenRecording, AbsurdArgumentsNeitherWrapNorCrash)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    // A maximal count returns all six events and leaves the position at 6 instead of overflowing;
    // the next read returns nothing.
    EXPECT_EQ(tuples(*reader.getNEvents(maxU64)), tuples(expected));
    EXPECT_EQ(reader.getCurrentPosEventNum(), 6u);
    EXPECT_TRUE(reader.getNEvents(maxU64)->empty());

    ASSERT_TRUE(reader.seekTime(goldenStart));
    EXPECT_EQ(tuples(*reader.getNTimeEvents(maxU64)), tuples(expected));
    EXPECT_TRUE(reader.reachedEndOfEvents());
    EXPECT_TRUE(reader.getNTimeEvents(maxU64)->empty());
    EXPECT_EQ(reader.getCurrentPosEventNum(), 6u);

    EXPECT_FALSE(reader.seekNEvents(maxU64));
    // With six events, seeking to event 7 or to maxU64 fails.
    EXPECT_FALSE(reader.seekNEvents(7));
    EXPECT_TRUE(reader.getNEventsGivenStartEvent(maxU64, 3)->empty());
    EXPECT_FALSE(reader.seekTime(0));
    // A failed seek below the start leaves the position time one below the recording's start.
    EXPECT_EQ(reader.getCurrentPosTimeStamp(), goldenStart - 1);
    EXPECT_FALSE(reader.seekTime(maxU64));
    EXPECT_TRUE(reader.reachedEndOfEvents());
    EXPECT_TRUE(reader.getNTimeEventsGivenStartTimeStamp(maxU64, maxU64)->empty());

    // Reading on after the failed seeks starts where the last good one left.
    ASSERT_TRUE(reader.seekNEvents(2));
    // This failed time seek sits between two good count seeks to check that it does not disturb
    // the following read.
    EXPECT_FALSE(reader.seekTime(maxU64));
    ASSERT_TRUE(reader.seekNEvents(2));
    EXPECT_EQ(tuples(*reader.getNEvents(2)), tuples({expected[2], expected[3]}));
}

// From event 4 of six, a request for 10 returns the remaining 2 and prints a warning rather than
// failing.
TEST_F(GoldenRecording, RequestsPastTheEndWarnAndReturnWhatIsLeft)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    ASSERT_TRUE(reader.seekNEvents(4));
    CapturedStdout out;
    EXPECT_EQ(reader.getNEvents(10)->size(), 2u);
    EXPECT_NE(out.text().find("Requested number of events exceeds total number of events."), std::string::npos);

    CapturedStdout before;
    EXPECT_TRUE(reader.seekTime(goldenStart));
    reader.getNEvents(1);
    // A time seek before the start fails; either this call or the empty-window read that follows
    // prints the "before start" message.
    EXPECT_FALSE(reader.seekTime(goldenStart - 10));
    EXPECT_TRUE(reader.getNTimeEvents(0)->empty());
    EXPECT_NE(before.text().find("Requested interval is before start timestamp."), std::string::npos);
}

TEST_F(GoldenRecording, TriggerListStaysAsLoadedWhateverIsRead)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    // The trigger list is built at load; reading must never append to it or reorder it.
    const auto loaded = tuples(reader.getTriggerList());
    ASSERT_EQ(loaded.size(), 2u);
    // The viewer's per-frame seek and read, over the whole recording, twice.
    for (int pass = 0; pass < 2; ++pass) {
        // Windows of 33 time units from the start, stepping until past 45156, the end time the
        // other tests cut up to.
        for (u64 t = goldenStart; t <= 45156; t += 33) {
            reader.getNTimeEventsGivenStartTimeStamp(t, 33);
        }
    }
    EXPECT_EQ(tuples(reader.getTriggerList()), loaded);
    // clearTriggerList is the only call here that empties the list.
    reader.clearTriggerList();
    EXPECT_TRUE(reader.getTriggerList().empty());
}

TEST_F(GoldenRecording, TriggerCallbacksSeeEachTriggerOfASequentialPassOnce)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    std::vector<EventTriggerIn> seen;
    // Two callbacks receive distinct ids, and each one is called once per trigger met while
    // reading in time order.
    const u32 id = reader.addTriggerInCallback([&seen](EventTriggerIn t) { seen.push_back(t); });
    u32 otherCalls = 0;
    const u32 other = reader.addTriggerInCallback([&otherCalls](EventTriggerIn) { ++otherCalls; });
    EXPECT_NE(id, other);
    // One sequential pass in windows of 10 shows each of the two triggers once, in list order, so
    // the second callback counts 2.
    readAllByTime(reader, 10);
    EXPECT_EQ(tuples(seen), tuples(reader.getTriggerList()));
    EXPECT_EQ(otherCalls, 2u);

    EXPECT_TRUE(reader.removeTriggerInCallback(id));
    // Removing an id a second time returns false.
    EXPECT_FALSE(reader.removeTriggerInCallback(id));
    seen.clear();
    // After removal only the remaining callback fires, taking its count from 2 to 4 with the
    // second pass.
    readAllByTime(reader, 1000);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(otherCalls, 4u);
    // Counting seeks decode no trigger for the callbacks.
    reader.seekNEvents(5);
    reader.seekTime(45100);
    EXPECT_EQ(otherCalls, 4u);
}

// Each case must fail with its message, leave no cut.raw behind and leave the source byte for byte
// as it was.
TEST_F(GoldenRecording, CutArgumentsOutsideTheRecordingFail)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    struct Case {
        u64 t0;
        u64 t1;
        std::string output;
        const char* message;
    };
    // The cases are: a start after the end, an empty interval, an end past the recording, a start
    // before it, an output folder that does not exist, and the source itself under three spellings
    // of its path.
    const Case cases[] = {
        {45100, 41000, dir.file("cut.raw"), "Start time must be less than or equal to end time."},
        {45056, 45056, dir.file("cut.raw"), "There is no data in the interval."},
        {41000, 50000, dir.file("cut.raw"), "No end timestamp found."},
        {100, 45000, dir.file("cut.raw"), "No start timestamp found."},
        {41000, 45100, dir.file("missing/cut.raw"), "Failed to open output file: "},
        {41000, 45100, path, "The output file is the recording itself"},
        {41000, 45100, dir.path().string() + "/./golden.raw", "The output file is the recording itself"},
        {41000, 45100, dir.path().string() + "//golden.raw", "The output file is the recording itself"},
    };
    const auto source = readBytes(path);
    for (const auto& c : cases) {
        CapturedStdout out;
        EXPECT_FALSE(reader.extractEventData(c.t0, c.t1, c.output)) << c.message;
        const std::string log = out.text();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.message << "\n" << log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("cut.raw"))) << c.message;
    }
    EXPECT_EQ(readBytes(path), source);
    // After all the failed cuts the reader still returns every event from the start.
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(goldenStart, 10000)), tuples(expected));
}

TEST_F(GoldenRecording, CutOntoTheSourceThroughLinksIsRefused)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    const auto source = readBytes(path);
    // A symbolic link and a hard link both name the source's file, so writing a cut to either must
    // be refused.
    std::filesystem::create_symlink(path, dir.file("link.raw"));
    std::filesystem::create_hard_link(path, dir.file("hard.raw"));
    for (const std::string& output : {dir.file("link.raw"), dir.file("hard.raw")}) {
        EXPECT_FALSE(reader.extractEventData(41000, 45100, output)) << output;
    }
    EXPECT_EQ(readBytes(path), source);
    // A fresh reader confirms that the source still loads and holds its six events.
    RawFileReader again(path);
    ASSERT_TRUE(again.loadFile());
    EXPECT_EQ(tuples(*again.getNEvents(6)), tuples(expected));
}

TEST_F(GoldenRecording, CutOfTheWholeRecordingHoldsTheSameData)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    const std::string cut = dir.file("whole.raw");
    // Cuts from the start to 45156, which covers every event of the fixture.
    ASSERT_TRUE(reader.extractEventData(goldenStart, 45156, cut));
    const auto bytes = readBytes(cut);
    ASSERT_GE(bytes.size(), data.size());
    // The cut holds a header and then exactly the fixture's data bytes at its end.
    EXPECT_EQ(std::vector<u8>(bytes.end() - static_cast<std::ptrdiff_t>(data.size()), bytes.end()), data);
    RawFileReader back(cut);
    ASSERT_TRUE(back.loadFile());
    DvsFileInfo info;
    back.getFileInfo(info);
    EXPECT_EQ(info.dvs_start_timestamp, goldenStart);
    EXPECT_EQ(info.serial_number, "TESTSERIAL");
    EXPECT_EQ(tuples(*back.getNEvents(10)), tuples(expected));
    // The reader stands at the cut's start again.
    EXPECT_EQ(reader.getCurrentPosTimeStamp(), goldenStart);
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(expected));
}

TEST_F(GoldenRecording, CutOfASourceThatShrankFailsCleanly)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    // The file is shortened after loading, so the loaded index points past its end.
    std::filesystem::resize_file(path, dataStart + 1000);
    EXPECT_FALSE(reader.extractEventData(goldenStart, 45156, dir.file("cut.raw")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("cut.raw")));
    // No partly written file may remain, including any name that contains cut.raw.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("cut.raw"), std::string::npos) << entry.path();
    }
}

// Exits 0 when a cut onto a device that takes no more bytes fails and leaves nothing behind.
[[noreturn]] void cutUnderFileSizeLimit(const std::string& path, const std::string& output, u64 limitBytes)
{
    RawFileReader reader(path);
    if (!reader.loadFile()) {
        std::exit(2);
    }
    // SIGXFSZ is ignored, so a write past the size limit returns an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Both the soft and the hard limit are set to the given size, so the process cannot raise the
    // limit again.
    limit.rlim_cur = limitBytes;
    limit.rlim_max = limitBytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool cut = reader.extractEventData(goldenStart, 45156, output);
    // Exits 0 only when the cut reported failure and no output file exists.
    std::exit(!cut && !std::filesystem::exists(output) ? 0 : 1);
}

TEST_F(GoldenRecording, CutOntoAFullDeviceFailsCleanly)
{
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()); // the side file exists before the limit
    }
    // EXPECT_EXIT runs the function in a child process, so the 4096-byte file-size limit never
    // reaches the test process.
    EXPECT_EXIT(cutUnderFileSizeLimit(path, dir.file("cut.raw"), 4096), ::testing::ExitedWithCode(0), "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("cut.raw"), std::string::npos) << entry.path();
    }
}

TEST_F(GoldenRecording, CutReplacesAnOlderOutput)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    const std::string cut = dir.file("cut.raw");
    // Puts a three-byte file at the output path first; a successful cut must replace it
    // completely.
    writeBytes(cut, {1, 2, 3});
    ASSERT_TRUE(reader.extractEventData(41000, 45100, cut));
    RawFileReader back(cut);
    ASSERT_TRUE(back.loadFile());
    // The cut of [41000, 45100) reads back as exactly the fixture's events in that half-open
    // window.
    EXPECT_EQ(tuples(*back.getNEvents(10)), tuples(window(expected, 41000, 45100)));
}

} // namespace

namespace {

// The trigger list and the callback table serve other threads while one thread reads.
TEST_F(GoldenRecording, TriggerTablesServeOtherThreadsDuringReads)
{
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    std::atomic<bool> reading{true};
    std::atomic<u64> calls{0};
    // This thread keeps adding a callback, reading the trigger list and removing the callback
    // while the main thread reads, exercising both tables from two threads at once.
    std::thread other([&] {
        while (reading.load()) {
            const u32 id = reader.addTriggerInCallback([&calls](EventTriggerIn) { calls.fetch_add(1); });
            EXPECT_EQ(reader.getTriggerList().size(), 2u);
            EXPECT_TRUE(reader.removeTriggerInCallback(id));
        }
    });
    for (int pass = 0; pass < 200; ++pass) {
        readAllByTime(reader, 2000);
    }
    // Stops the loop and joins the thread before the final check, so no add or remove is still
    // running.
    reading = false;
    other.join();
    EXPECT_EQ(reader.getTriggerList().size(), 2u);
}

} // namespace

namespace {

// A stream whose time steps back before its first event: reading from event 0 gives the times
// of reading from the start.
TEST(RawFileReaderSeek, FromEventZeroReadsAsFromTheStart)
{
    TempDir dir;
    const std::string path = dir.file("back.raw");
    // The second TIME_HIGH is lower than the first, so its TIME_LOW would give 0x387020, below the
    // first period's 0x787000. Both events are expected at 0x787000, and reading by count from
    // event 0 must agree with reading by time.
    std::vector<u8> data;
    for (u16 word : {evt3::timeHigh(0x787), evt3::timeHigh(0x387), evt3::addrY(1), evt3::addrX(5, 0),
                     evt3::timeLow(0x020), evt3::addrX(6, 1)}) {
        evt3::put(data, word);
    }
    writeRecording(path, 0, data);
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    const auto fromStart = tuples(readAllByTime(reader, 1'000'000));
    const std::vector<EventTuple> expected = {{0x787000, 5, 1, 0}, {0x787000, 6, 1, 1}};
    EXPECT_EQ(fromStart, expected);
    ASSERT_TRUE(reader.seekNEvents(0));
    EXPECT_EQ(reader.getCurrentPosEventNum(), 0u);
    EXPECT_EQ(tuples(*reader.getNEvents(10)), expected);
}

} // namespace

namespace {

// A recording that begins mid-stream: a TIME_LOW and an event of the period before the first
// TIME_HIGH. Whatever its header claims, it reads back as the stream gave it, from a start at or
// below its first event, by time and by count alike.
TEST(RawFileReaderStart, ARecordingBegunMidStreamReadsAsTheStreamGaveIt)
{
    struct Case {
        const char* name;
        u64 header;
        u64 start;
    };
    // The start is the header's time when it is nonzero and at or below the first event; otherwise
    // it is the first event's time. So 0x100E00 is kept, while 0 and 0x101800 both give 0x100F00.
    const Case cases[] = {
        {"header at 0", 0, 0x100F00},
        {"header after the first events", 0x101800, 0x100F00},
        {"header just before them", 0x100E00, 0x100E00},
    };
    std::vector<u8> data;
    // The first event sits in the period below the first TIME_HIGH: (0x101 - 1) shifted left by 12
    // bits is 0x100000, and TIME_LOW 0xF00 makes it 0x100F00. The TIME_HIGH then gives 0x101000,
    // and TIME_LOW 0x010 gives 0x101010.
    for (u16 word : {evt3::timeLow(0xF00), evt3::addrY(3), evt3::addrX(1, 0), evt3::timeHigh(0x101), evt3::addrX(2, 1),
                     evt3::timeLow(0x010), evt3::addrX(3, 0)}) {
        evt3::put(data, word);
    }
    const std::vector<EventTuple> expected = {{0x100F00, 1, 3, 0}, {0x101000, 2, 3, 1}, {0x101010, 3, 3, 0}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("mid.raw");
        writeRecording(path, c.header, data);
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()) << c.name;
        u64 start = 0;
        ASSERT_TRUE(reader.getStartTimeStamp(start)) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(tuples(readAllByTime(reader, 1'000'000)), expected) << c.name;
        ASSERT_TRUE(reader.seekNEvents(0)) << c.name;
        EXPECT_EQ(tuples(*reader.getNEvents(10)), expected) << c.name;
        ASSERT_TRUE(reader.seekTime(start)) << c.name;
        EXPECT_EQ(tuples(*reader.getNEvents(10)), expected) << c.name;
    }
}

} // namespace

// The combined camera writes its trigger edges in two bits (1 rising, 0 falling, 2 its sync); its
// recordings carry "% aps_start_timestamp". An event camera's edge value is bit 0 alone.
namespace {

// Writes three channel-0 triggers with values 1, 0 and 2 at 0x100010, 0x100020 and 0x100030,
// between two pixel events. A nonzero aps_start_timestamp marks the recording as combined in the
// generated header.
void writeTriggerRecording(const std::string& path, bool combined)
{
    std::vector<u8> data;
    for (u16 word : {evt3::timeHigh(0x100), evt3::timeLow(0x010), evt3::trigger(0, 1), evt3::addrY(3),
                     evt3::addrX(1, 0), evt3::timeLow(0x020), evt3::trigger(0, 0), evt3::timeLow(0x030),
                     evt3::trigger(0, 2), evt3::addrX(2, 1)}) {
        evt3::put(data, word);
    }
    DvsFileInfo info;
    info.dvs_start_timestamp = 0x100000;
    info.serial_number = "TESTSERIAL";
    info.aps_start_timestamp = combined ? 0x100040 : 0;
    const std::string header = generateDvsFileHeader(info);
    std::vector<u8> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeBytes(path, bytes);
}

std::vector<TriggerTuple> recordedTriggers(bool combined)
{
    // An event camera keeps only bit 0 of each edge value, so the value 2 reads back as 0; a
    // combined recording keeps 2.
    return {{0x100010, 0, 1}, {0x100020, 0, 0}, {0x100030, 0, combined ? 2 : 0}};
}

TEST(RawFileReaderTriggers, ACombinedRecordingsSyncsKeepTheirEdgeValue)
{
    for (const bool combined : {false, true}) {
        SCOPED_TRACE(combined);
        TempDir dir;
        const std::string path = dir.file("rec.raw");
        writeTriggerRecording(path, combined);
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
        EXPECT_EQ(tuples(reader.getTriggerList()), recordedTriggers(combined));
    }
}

// A side file written while every recording's triggers were read in one bit: its text has no
// trigger encoding, and a combined recording's syncs stand in it as falling edges. The combined
// recording's is rebuilt once; an event camera's is still good and kept.
TEST(RawFileReaderTriggers, ASideFileOfOneBitTriggersIsRebuiltForACombinedRecording)
{
    for (const bool combined : {false, true}) {
        SCOPED_TRACE(combined);
        TempDir dir;
        const std::string path = dir.file("rec.raw");
        const std::string side = dir.file("rec.trmark.tmp");
        writeTriggerRecording(path, combined);
        std::map<u64, RawFileReader::Bookmark> marks;
        {
            RawFileReader reader(path);
            ASSERT_TRUE(reader.loadFile());
            marks = reader.getAllBookmarks();
        }
        // The side file exactly as a current load writes it, kept for comparison after the
        // rebuild.
        const std::vector<u8> fresh = readBytes(side);
        // The text part ends at the first zero byte; the binary entries follow it.
        std::string text(fresh.begin(), std::find(fresh.begin(), fresh.end(), u8{0}));
        // Dropping the trigger_bits line makes the text look like a side file from before trigger
        // encodings were recorded.
        if (const auto line = text.find("trigger_bits:"); line != std::string::npos) {
            text.erase(line, text.find('\n', line) + 1 - line);
        }
        // Keeps only bit 0 of each stored edge value, as a one-bit reading would have stored it.
        for (auto& [key, mark] : marks) {
            for (auto& trigger : mark.triggers) {
                trigger.polarity = static_cast<i16>(trigger.polarity & 1);
            }
        }
        // Reassembles the layout: text, a zero byte, the encoded entries, then a crc8 over every
        // byte before it, so the checksum itself still passes.
        std::vector<u8> old(text.begin(), text.end());
        old.push_back(0);
        const std::vector<u8> entries = BookmarkFile::encodeEntries(marks);
        old.insert(old.end(), entries.begin(), entries.end());
        old.push_back(BookmarkFile::crc8(old.data(), old.size()));
        writeBytes(side, old);

        CapturedStdout out;
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
        // A rebuild shows up only through this printed message.
        const bool rebuilt = out.text().find("Bookmark file check failed, re-initialize bookmarks.") != std::string::npos;
        EXPECT_EQ(rebuilt, combined) << out.text();
        EXPECT_EQ(tuples(reader.getTriggerList()), recordedTriggers(combined));
        // The combined recording's side file is rewritten to match the fresh one; the event
        // camera's older file is kept unchanged.
        EXPECT_EQ(readBytes(side), combined ? fresh : old);
    }
}

} // namespace
