// The bookmark side file: its bytes, its checks, and rebuilding whenever it cannot be trusted.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include "CapturedStdout.h"
#include "FileReader/BookmarkFile.h"
#include "GoldenRecording.h"

using namespace tavrion;
using namespace tavrion::rawtest;
using tavrion::test::CapturedStdout;

namespace {

// Every case that refuses a side file must print this message before indexing the recording again.
constexpr const char* rebuildMessage = "Bookmark file check failed, re-initialize bookmarks.";

// Side files end in one CRC-8 byte over all the bytes before it; this helper builds that byte for
// forged bodies, so only their content checks can reject them.
std::vector<u8> withCrc(std::vector<u8> bytes)
{
    bytes.push_back(BookmarkFile::crc8(bytes.data(), bytes.size()));
    return bytes;
}

// Writes value little-endian into width bytes starting at at; .at() throws on a position past the
// end instead of writing there.
void setLE(std::vector<u8>& bytes, size_t at, u64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes.at(at + static_cast<size_t>(i)) = static_cast<u8>(value >> (8 * i));
    }
}

// "123456789" giving 0xF4 is the published check value of the CRC-8 with polynomial 0x07, and an
// empty input leaves the initial value 0.
TEST(BookmarkFileCrc, MatchesTheSmbusCheckValues)
{
    const std::string digits = "123456789";
    const std::string abc = "abc";
    EXPECT_EQ(BookmarkFile::crc8(reinterpret_cast<const u8*>(digits.data()), digits.size()), 0xF4);
    EXPECT_EQ(BookmarkFile::crc8(reinterpret_cast<const u8*>(abc.data()), abc.size()), 0x5F);
    EXPECT_EQ(BookmarkFile::crc8(nullptr, 0), 0x00);
    // In pieces, carrying the running value.
    const u8 first = BookmarkFile::crc8(reinterpret_cast<const u8*>(digits.data()), 4);
    // The third argument carries the running value, so four bytes and then five give the same
    // result as all nine at once.
    EXPECT_EQ(BookmarkFile::crc8(reinterpret_cast<const u8*>(digits.data()) + 4, 5, first), 0xF4);
}

TEST(BookmarkFileName, LastRawOfTheFileNameBecomesTheSideFileEnding)
{
    // Only the last ".raw" in the file name is replaced, even before another ending as in
    // "a.raw.bak", while one in a directory name is left as it is and ".trmark.tmp" is appended.
    const std::pair<std::string, std::string> cases[] = {
        {"d:/rec/a.raw", "d:/rec/a.trmark.tmp"},
        {"x/a.raw.raw", "x/a.raw.trmark.tmp"},
        {"rec.raw", "rec.trmark.tmp"},
        {"rec", "rec.trmark.tmp"},
        {"dir.raw/rec", "dir.raw/rec.trmark.tmp"},
        {"a.raw.bak", "a.trmark.tmp.bak"},
    };
    for (const auto& [path, side] : cases) {
        EXPECT_EQ(RawFileReader::sideFilePath(path), side) << path;
        // The side file never gets the recording's own path, so writing it cannot overwrite the
        // data.
        EXPECT_NE(RawFileReader::sideFilePath(path), path);
    }
}

TEST(BookmarkFileCounts, RestoresCountsBeyond32Bits)
{
    // stored holds the 32-bit counts a side file keeps, counts the full counts expected back, and
    // usable whether they can be restored from the offsets at all.
    struct Case {
        const char* name;
        std::vector<u64> offsets;
        std::vector<u32> stored;
        bool usable;
        std::vector<u64> counts;
    };
    // In "one wrap" the stored count drops from 4,000,000,000 to 100, so one 2^32 is added:
    // 4,294,967,396.
    const u64 big = 700'000'000; // a span that can hold more than 2^32 / 2 events
    const Case cases[] = {
        {"no wrap", {0, 100, 200}, {0, 50, 600}, true, {0, 50, 600}},
        {"one wrap", {0, big, 2 * big}, {0, 4'000'000'000u, 100}, true, {0, 4'000'000'000ull, (1ull << 32) + 100}},
        {"two wraps",
         {0, big, 2 * big, 3 * big, 4 * big},
         {0, 4'000'000'000u, 3'000'000'000u, 2'000'000'000u, 2'000'000'001u},
         true,
         {0, 4'000'000'000ull, (1ull << 32) + 3'000'000'000ull, (2ull << 32) + 2'000'000'000ull,
          (2ull << 32) + 2'000'000'001ull}},
        {"quiet spans", {0, 10, 20, 30}, {0, 0, 0, 7}, true, {0, 0, 0, 7}},
        {"largest span", {0, BookmarkFile::maxSpanBytes}, {0, 4'294'967'292u}, true, {0, 4'294'967'292ull}},
        {"span that could hold 2^32", {0, BookmarkFile::maxSpanBytes + 1}, {0, 5}, false, {}},
        {"more events than bytes allow", {0, 10}, {0, 61}, false, {}},
        {"offsets going back", {0, 20, 10}, {0, 1, 2}, false, {}},
    };
    // Each drop of a stored count adds another 2^32, while equal counts in quiet spans add
    // nothing; a span wide enough to hold 2^32 events makes the count ambiguous and is refused.
    for (const auto& c : cases) {
        std::vector<u64> counts;
        EXPECT_EQ(BookmarkFile::unwrapEventCounts(c.offsets, c.stored, counts), c.usable) << c.name;
        if (c.usable) {
            EXPECT_EQ(counts, c.counts) << c.name;
        }
    }
}

TEST(BookmarkFileCounts, RoundTripKeepsCountsAbove32Bits)
{
    BookmarkFileFacts facts;
    facts.dataStart = 100;
    facts.startTime = 5000;
    // 131072 * 5000 is 655,360,000 bytes, and each span here holds 3.9 * 10^9 events, more than 32
    // bits can keep.
    const u64 span = 131072ull * 5000; // 655 MB: up to 3.9 * 10^9 events
    // The closing mark sits at fileSize, 77 bytes after the second span, with 10 more events.
    facts.fileSize = facts.dataStart + 2 * span + 77;
    BookmarkFile::Bookmarks marks;
    const u64 counts[] = {0, 3'900'000'000ull, 7'800'000'000ull, 7'800'000'010ull};
    const u64 offsets[] = {facts.dataStart, facts.dataStart + span, facts.dataStart + 2 * span, facts.fileSize};
    const u64 keys[] = {5000, 9'000'000, 18'000'000, 18'000'001};
    for (int i = 0; i < 4; ++i) {
        RawFileReader::Bookmark mark;
        mark.filePos = offsets[i];
        mark.timestamp = keys[i];
        mark.eventNum = counts[i];
        if (i == 1) {
            // Triggers ride on one mark only, so the round trip also shows that a mark without
            // triggers stays empty.
            mark.triggers = {EventTriggerIn(3, 1, 9'000'001), EventTriggerIn(-2, 0, 9'500'000)};
        }
        marks.emplace(keys[i], mark);
    }
    const std::vector<u8> entries = BookmarkFile::encodeEntries(marks);
    std::istringstream in(std::string(entries.begin(), entries.end()));
    BookmarkFile::Bookmarks back;
    // readEntries gets the byte count and the recording's facts, so it can check the entries
    // against the file they describe.
    ASSERT_TRUE(BookmarkFile::readEntries(in, entries.size(), facts, back));
    EXPECT_EQ(back, marks);
}

// A side file with times no recording reaches would put the end near 2^64, where stepping through
// the times wraps.
TEST(BookmarkFileKeys, TimesBeyondAnyClockAreRefused)
{
    BookmarkFileFacts facts;
    facts.dataStart = 100;
    facts.startTime = 5000;
    // One span of 131072 bytes, then 50 bytes up to the end.
    facts.fileSize = facts.dataStart + 131072 + 50;
    // Builds three marks at the start, after one span, and at the end of the file, with counts 0,
    // 1 and 2, leaving only the last two keys free.
    const auto entries = [&](u64 second, u64 closing) {
        BookmarkFile::Bookmarks marks;
        const u64 keys[] = {5000, second, closing};
        const u64 offsets[] = {facts.dataStart, facts.dataStart + 131072, facts.fileSize};
        for (int i = 0; i < 3; ++i) {
            RawFileReader::Bookmark mark;
            mark.filePos = offsets[i];
            mark.timestamp = keys[i];
            mark.eventNum = static_cast<u64>(i);
            marks.emplace(keys[i], mark);
        }
        return BookmarkFile::encodeEntries(marks);
    };
    const auto reads = [&](const std::vector<u8>& bytes) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        BookmarkFile::Bookmarks back;
        return BookmarkFile::readEntries(in, bytes.size(), facts, back);
    };
    EXPECT_TRUE(reads(entries(9000, 9001)));
    // maxKey itself is still accepted as a closing time; one more is refused.
    EXPECT_TRUE(reads(entries(9000, BookmarkFile::maxKey)));
    EXPECT_FALSE(reads(entries(9000, BookmarkFile::maxKey + 1)));
    // Keys just below 2^64 are refused even though they are in order.
    EXPECT_FALSE(reads(entries(~u64{0} - 40000, ~u64{0} - 10000)));
}

TEST_F(GoldenRecording, FlippingAnyByteOfTheSideFileRebuildsIt)
{
    std::map<u64, RawFileReader::Bookmark> fresh;
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
        fresh = reader.getAllBookmarks();
    }
    const std::vector<u8> good = readBytes(sidePath());
    // Every single byte, header, entries and check byte alike, is corrupted in turn, and each time
    // the load must start from the intact file again.
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<u8> bad = good;
        // XOR with 0x5A changes four bits of one byte, and a CRC-8 catches any error confined to
        // eight bits, so the check byte always exposes it.
        bad[i] ^= 0x5A;
        writeBytes(sidePath(), bad);
        CapturedStdout out;
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()) << i;
        const std::string log = out.text();
        EXPECT_NE(log.find("The file has changed"), std::string::npos) << i;
        EXPECT_NE(log.find(rebuildMessage), std::string::npos) << i;
        EXPECT_EQ(reader.getAllBookmarks(), fresh) << i;
        // The rebuild writes the side file again, giving back the original bytes.
        EXPECT_EQ(readBytes(sidePath()), good) << i;
    }
}

// Side files whose check byte is right but whose content cannot describe this recording.
TEST_F(GoldenRecording, ForgedSideFilesAreRebuilt)
{
    const std::vector<u8> golden = goldenSideFile();
    // body drops the check byte, so each forgery is checked again under a new, correct CRC.
    const std::vector<u8> body(golden.begin(), golden.end() - 1);
    // The 8-byte bookmark count sits one byte after the header text, and the entries follow it.
    const size_t countAt = sideText().size() + 1;
    const size_t first = countAt + 8;              // first entry
    // Each entry is 37 bytes: key at +0, offset at +8, one byte at +16, time at +17, a 4-byte
    // event count at +25 and an 8-byte trigger count at +29, followed by 12 bytes for each
    // trigger.
    const size_t second = first + 37 + 12;         // second entry (after one trigger)
    const size_t closing = second + 37 + 12;       // closing entry
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> forge;
    };
    const Case cases[] = {
        {"count 2^40", [&](std::vector<u8>& b) { setLE(b, countAt, 1ull << 40, 8); }},
        {"count one too many", [&](std::vector<u8>& b) { setLE(b, countAt, 4, 8); }},
        {"trigger count past the end", [&](std::vector<u8>& b) { setLE(b, first + 29, 1ull << 50, 8); }},
        {"offset beyond the file", [&](std::vector<u8>& b) { setLE(b, second + 8, fileSize + 131072, 8); }},
        {"closing offset beyond the file", [&](std::vector<u8>& b) { setLE(b, closing + 8, fileSize + 2, 8); }},
        {"keys out of order",
         [&](std::vector<u8>& b) {
             // Key and time are changed together to 40000, below the first key 40960, so only the
             // order is wrong.
             setLE(b, second, 40000, 8);
             setLE(b, second + 17, 40000, 8);
         }},
        {"key differs from its time", [&](std::vector<u8>& b) { setLE(b, second + 17, 45057, 8); }},
        {"wrong total", [&](std::vector<u8>& b) { setLE(b, closing + 25, 7, 4); }},
        {"wrong end time",
         [&](std::vector<u8>& b) {
             // Key and time move together to 45155, one short of the recording's real end.
             setLE(b, closing, 45155, 8);
             setLE(b, closing + 17, 45155, 8);
         }},
        {"built with the closing key at the last span's start",
         [&](std::vector<u8>& b) {
             // Two bookmarks: the first span, then the end of the file keyed with 45056.
             b.resize(second);
             // The count is set to 2 to match the two entries that remain, so only the key of the
             // closing entry tells the forgery apart.
             setLE(b, countAt, 2, 8);
             std::vector<u8> last;
             putLE(last, 45056, 8);
             putLE(last, fileSize, 8);
             putLE(last, 0, 1);
             putLE(last, 45056, 8);
             putLE(last, 6, 4);
             putLE(last, 0, 8);
             b.insert(b.end(), last.begin(), last.end());
         }},
        {"trailing bytes", [&](std::vector<u8>& b) { b.push_back(0); }},
    };
    std::map<u64, RawFileReader::Bookmark> fresh;
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
        fresh = reader.getAllBookmarks();
    }
    for (const auto& c : cases) {
        // Each case starts again from the intact body, so only one forgery is tested at a time.
        std::vector<u8> forged = body;
        c.forge(forged);
        writeBytes(sidePath(), withCrc(forged));
        CapturedStdout out;
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()) << c.name;
        EXPECT_NE(out.text().find(rebuildMessage), std::string::npos) << c.name;
        EXPECT_EQ(reader.getAllBookmarks(), fresh) << c.name;
        EXPECT_EQ(readBytes(sidePath()), golden) << c.name;
    }
}

TEST_F(GoldenRecording, SideFileOfAnotherRecordingOfTheSameSizeIsRebuilt)
{
    // The same size, but the last word moves the time instead of giving an event.
    std::vector<u8> other = data;
    // Dropping two bytes removes the last word, and the time word put in its place keeps the size
    // the same.
    other.resize(other.size() - 2);
    evt3::put(other, evt3::timeLow(200));
    const std::string otherPath = dir.file("other.raw");
    writeRecording(otherPath, goldenStart, other);
    {
        RawFileReader reader(otherPath);
        // Loading the other recording leaves its own side file, other.trmark.tmp, which is then
        // copied over this recording's.
        ASSERT_TRUE(reader.loadFile());
    }
    std::filesystem::copy_file(dir.file("other.trmark.tmp"), sidePath());
    CapturedStdout out;
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_NE(out.text().find(rebuildMessage), std::string::npos);
    u64 end = 0;
    reader.getEndTimeStamp(end);
    // The end time and events must come from this recording's own data, not from the copied index.
    EXPECT_EQ(end, 45156u);
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(expected));
}

TEST_F(GoldenRecording, CheckMessagesComeInOrder)
{
    const std::vector<u8> golden = goldenSideFile();
    const std::string text = sideText();
    // entries holds the golden bytes between the header text and the check byte, so each case
    // changes only the header.
    const std::vector<u8> entries(golden.begin() + static_cast<std::ptrdiff_t>(text.size()), golden.end() - 1);
    const auto side = [&](const std::string& header) {
        std::vector<u8> bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), entries.begin(), entries.end());
        return withCrc(bytes);
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        const char* message;
    };
    const std::string size = std::to_string(fileSize);
    const Case cases[] = {
        {"empty", {}, "The file content is insufficient to perform CRC validation!"},
        {"newer version", side("version:1.0.1\nmax_byte:" + size + "\nsensor_width:1280\nsensor_height:720\n"),
         "Bookmark file version mismatch: expected 1.0.0, got 1.0.1"},
        {"no version", side("max_byte:" + size + "\nsensor_width:1280\nsensor_height:720\n"),
         "Bookmark file has no version information, need to regenerate"},
        {"other size", side("version:1.0.0\nmax_byte:" + std::to_string(fileSize + 1) + "\nsensor_width:1280\nsensor_height:720\n"),
         "The file has changed"},
        {"no size", side("version:1.0.0\nsensor_width:1280\nsensor_height:720\n"), "The file has changed"},
        {"other sensor", side("version:1.0.0\nmax_byte:" + size + "\nsensor_width:640\nsensor_height:720\n"),
         "The sensor resolution has been changed "},
        {"no fingerprint (as side files were written before they carried one)", side(sideFacts()),
         "The file has changed"},
        {"other fingerprint", side(sideFacts() + "fingerprint:0123456789abcdef\n"), "The file has changed"},
        {"empty fingerprint", side(sideFacts() + "fingerprint:\n"), "The file has changed"},
        {"triggers read in two bits", side(sideFacts() + "fingerprint:" + fingerprint() + "\ntrigger_bits:2\n"),
         "Bookmark file holds triggers read in another encoding"},
        {"trigger encoding not a number", side(sideFacts() + "fingerprint:" + fingerprint() + "\ntrigger_bits:one\n"),
         "Bookmark file holds triggers read in another encoding"},
    };
    for (const auto& c : cases) {
        writeBytes(sidePath(), c.bytes);
        CapturedStdout out;
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile()) << c.name;
        const std::string log = out.text();
        const auto message = log.find(c.message);
        EXPECT_NE(message, std::string::npos) << c.name << "\n" << log;
        // A missing message gives npos, the largest value, so this also fails when the expected
        // message never appears before the rebuild message.
        EXPECT_LT(message, log.find(rebuildMessage)) << c.name;
        // Whatever the cause, the rebuild writes the golden side file again.
        EXPECT_EQ(readBytes(sidePath()), golden) << c.name;
    }
}

TEST_F(GoldenRecording, GrowingTheRecordingRebuildsTheIndex)
{
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
    }
    // Appending one byte changes the recording's size after its side file was written.
    std::ofstream(path, std::ios::binary | std::ios::app).put(0x20);
    CapturedStdout out;
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    const std::string log = out.text();
    EXPECT_NE(log.find("The file has changed"), std::string::npos);
    EXPECT_NE(log.find(rebuildMessage), std::string::npos);
    u64 total = 0;
    reader.getMaxEvents(total);
    // The single byte appended is half of a 2-byte word, so it adds no event to the rebuilt index.
    EXPECT_EQ(total, 6u) << log; // half a word at the end is no event
}

TEST_F(GoldenRecording, ReplacedRecordingOfTheSameSizeIsRebuilt)
{
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
    }
    // The same size; the last event moves from x 7 to x 8. The replacement is newer than the index.
    std::vector<u8> other = data;
    // size() - 2 is the first byte of the last 2-byte word, which holds the x of the last event.
    other[other.size() - 2] = 8;
    writeRecording(path, goldenStart, other);
    const auto sideTime = std::filesystem::last_write_time(sidePath());
    // The recording's time is set after it is written, one second past the side file's time.
    std::filesystem::last_write_time(path, sideTime + std::chrono::seconds(1));

    CapturedStdout out;
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_NE(out.text().find(rebuildMessage), std::string::npos);
    std::vector<Event2D> replaced = expected;
    replaced.back().x = 8;
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(replaced));
    // A read from 45100 must also come from the new index, which holds the new x.
    EXPECT_EQ(tuples(*reader.getNTimeEventsGivenStartTimeStamp(45100, 100)), tuples(window(replaced, 45100, 45200)));
}

// An edited copy of the same size put in place of the recording, its first event taken out, with
// the old side file still the newer one: the side file's counts no longer fit the data.
TEST_F(GoldenRecording, EditedCopyOfTheSameSizeIsRebuiltWhateverTheFileTimes)
{
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
    }
    std::vector<u8> edited = readBytes(path);
    // dataStart + 4 is the third 2-byte word, since each word is two bytes.
    const size_t firstEvent = static_cast<size_t>(dataStart) + 4; // the third word: (100, 5, 1)
    // The high four bits of a word's second byte give its type, and this check confirms that the
    // word being edited is an event.
    ASSERT_EQ(edited[firstEvent + 1] >> 4, 0x2); // an ADDR_X word
    edited[firstEvent] = 0x00; // a TIME_LOW of 0: the same time, no event
    edited[firstEvent + 1] = 0x60;
    writeBytes(path, edited);
    const auto recordingTime = std::filesystem::last_write_time(path);
    // The side file is made one second newer than the edited recording, so its time alone does not
    // show the change.
    std::filesystem::last_write_time(sidePath(), recordingTime + std::chrono::seconds(1));

    CapturedStdout out;
    RawFileReader reader(path);
    ASSERT_TRUE(reader.loadFile());
    EXPECT_NE(out.text().find(rebuildMessage), std::string::npos) << out.text();
    u64 total = 0;
    reader.getMaxEvents(total);
    EXPECT_EQ(total, 5u);
    const std::vector<Event2D> left(expected.begin() + 1, expected.end());
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(left));
    ASSERT_TRUE(reader.seekNEvents(2));
    // The rebuilt bookmarks have to count five events, so seeking to event 2 lands on the third
    // event that is left.
    EXPECT_EQ(tuples(*reader.getNEvents(1)), tuples(std::vector<Event2D>{left[2]}));

    // The rebuilt side file is taken as it is at the next load.
    CapturedStdout again;
    RawFileReader next(path);
    ASSERT_TRUE(next.loadFile());
    EXPECT_EQ(again.text().find(rebuildMessage), std::string::npos) << again.text();
}

TEST_F(GoldenRecording, CopyKeepingTheTimesLoadsWithoutABuild)
{
    {
        RawFileReader reader(path);
        ASSERT_TRUE(reader.loadFile());
    }
    const std::string copy = dir.file("copy.raw");
    std::filesystem::copy_file(path, copy);
    std::filesystem::copy_file(sidePath(), dir.file("copy.trmark.tmp"));
    // Copying gives new file times, so both files get back those of their originals.
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(path));
    std::filesystem::last_write_time(dir.file("copy.trmark.tmp"), std::filesystem::last_write_time(sidePath()));
    CapturedStdout out;
    RawFileReader reader(copy);
    ASSERT_TRUE(reader.loadFile());
    // A copy with its own side file and the same file times loads without a rebuild.
    EXPECT_EQ(out.text().find(rebuildMessage), std::string::npos);
    EXPECT_EQ(tuples(*reader.getNEvents(6)), tuples(expected));
}

// Exits 0 when the recording loads and reads with every write of its side file failing.
[[noreturn]] void loadUnderFileSizeLimit(const std::string& path)
{
    // Without ignoring SIGXFSZ, a write past the limit would kill the process; ignored, the write
    // just fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // A 16-byte limit on file size makes the side file's writes fail, while reading the recording
    // is still allowed.
    limit.rlim_cur = 16;
    limit.rlim_max = 16;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RawFileReader reader(path);
    const bool loaded = reader.loadFile();
    const auto events = reader.getNEvents(6);
    // std::exit ends the child process here, and its exit code is the only result the parent sees.
    std::exit(loaded && events->size() == 6 ? 0 : 1);
}

TEST_F(GoldenRecording, IndexStaysInMemoryWhenTheSideFileCannotBeWritten)
{
    // A file size limit makes every write of the side file fail, whoever runs the test.
    EXPECT_EXIT(loadUnderFileSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(sidePath()));
    std::error_code ec;
    // Apart from the recording, the directory must hold no file at all, not even a partly written
    // side file.
    for (auto it = std::filesystem::directory_iterator(dir.path(), ec); !ec && it != std::filesystem::directory_iterator(); ++it) {
        EXPECT_EQ(it->path().filename().string(), "golden.raw");
    }
}

} // namespace
