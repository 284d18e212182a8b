#include <atomic>
#include <thread>

#include "RecorderFixture.h"

namespace tavrion::recorder_test {
namespace {

constexpr u64 kT0 = 10000000;
constexpr u64 kHalfSecond = 500000;
constexpr u64 kSecondUs = 1000000;

// ---- direct mode ----

struct PieceCase {
    const char* name;
    std::size_t piece;
    int count;
};

class DirectRecording : public RecorderTest, public testing::WithParamInterface<PieceCase> {};

TEST_P(DirectRecording, FileIsHeaderAndEveryByteInOrder)
{
    const PieceCase c = GetParam();
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 777);
    ASSERT_TRUE(rec->startRecording(path, info));
    EXPECT_TRUE(rec->isWorking());
    for (int i = 0; i < c.count; ++i) {
        rec->writeData(stream.next(c.piece));
    }
    // The stop comes right after the last piece.
    ASSERT_TRUE(rec->stopRecording());
    EXPECT_FALSE(rec->isWorking());

    const Recording r = readRecording(path);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.info.serial_number, kSerial);
    EXPECT_EQ(r.info.dvs_start_timestamp, 777u);
    ASSERT_EQ(r.data.size(), stream.offset());
    EXPECT_TRUE(r.data == streamBytes(0, stream.offset()));
    EXPECT_EQ(rec->statistics().dropped_bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pieces, DirectRecording,
    testing::Values(PieceCase{"Pieces128KiB", 131072, 40}, PieceCase{"OddPieces", 12345, 300},
        PieceCase{"SingleBytes", 1, 3000}, PieceCase{"OnePieceOf8MiB", 8 * 1048576, 1},
        PieceCase{"ExactlyTheHandOverSize", DvsFileRecorder::kHandOverSize, 3}, PieceCase{"Nothing", 1, 0}),
    [](const testing::TestParamInfo<PieceCase>& p) { return p.param.name; });

TEST_F(RecorderTest, DirectRecordingLogsStartAndStopTimes)
{
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 4711);
    now = 98765;
    LogCapture log;
    ASSERT_TRUE(rec->startRecording(path, info));
    ASSERT_TRUE(rec->stopRecording());
    EXPECT_EQ(countOf(log.text(), "Start recording file ts: 4711"), 1u) << log.text();
    EXPECT_EQ(countOf(log.text(), "Stop recording file ts: 98765"), 1u) << log.text();
}

TEST_F(RecorderTest, DataOutsideARecordingIsNotKept)
{
    rec->writeData(stream.next(kFullPiece)); // idle: nobody takes it
    rec->writeData({});
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    const u64 from = stream.offset();
    rec->writeData(stream.next(1000));
    rec->writeData({});
    ASSERT_TRUE(rec->stopRecording());
    rec->writeData(stream.next(kFullPiece)); // after the stop

    const Recording r = readRecording(path);
    EXPECT_TRUE(r.data == streamBytes(from, 1000));
}

TEST_F(RecorderTest, StopWithoutStartChangesNothing)
{
    EXPECT_TRUE(rec->stopRecording());
    EXPECT_FALSE(rec->isWorking());

    // With the cache on, the history survives such a stop.
    rec->setFileCacheTime(3, cacheDir());
    cacheAt(kT0);
    EXPECT_TRUE(rec->stopRecording());
    EXPECT_TRUE(rec->isWorking());
    const Recording r = saveHistory(tmp.file("out.raw"), 5);
    EXPECT_EQ(r.data.size(), kFullPiece);
    EXPECT_EQ(r.info.dvs_start_timestamp, kT0);
}

// ---- cache mode ----

TEST_F(RecorderTest, CacheKeepsARingOfFilesAndTheStopJoinsThemBehindAHeader)
{
    rec->setFileCacheTime(3, cacheDir());
    EXPECT_TRUE(rec->isWorking());

    // Half a second per buffer: a file holds two buffers, the second second's data starts the next.
    auto log = std::make_unique<LogCapture>();
    const std::set<std::string> ring = {cacheFileName(0), cacheFileName(1), cacheFileName(2)};
    u64 oldestKeptOffset = 0;
    for (int i = 0; i <= 9; ++i) {
        if (i == 4) {
            oldestKeptOffset = stream.offset();
        }
        cacheAt(kT0 + static_cast<u64>(i) * kHalfSecond);
        const auto present = cacheFiles();
        EXPECT_LE(present.size(), 3u);
        for (const auto& name : present) {
            EXPECT_TRUE(ring.count(name)) << name;
        }
    }
    // Files so far: _0 (b0, b1, dropped), _1 (b2, b3, dropped), _2 (b4, b5), _0 (b6, b7), _1 (b8, b9).
    EXPECT_EQ(countOf(log->text(), "Delete unused buffer: "), 2u);
    log = std::make_unique<LogCapture>();

    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    for (int i = 10; i < 20; ++i) {
        cacheAt(kT0 + static_cast<u64>(i) * kHalfSecond);
    }
    ASSERT_TRUE(rec->stopRecording());
    ASSERT_TRUE(waitSaved(path));
    const std::string text = log->text();
    EXPECT_EQ(countOf(text, "Save cache file num: 5"), 1u) << text;
    EXPECT_EQ(countOf(text, "Delete unused buffer: "), 0u) << "nothing is dropped during a recording";
    EXPECT_EQ(countOf(text, "app file: "), 8u); // _2, _0, _1, _5, _6, _7, _8, _9

    const Recording r = readRecording(path);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.info.dvs_start_timestamp, kT0 + 4 * kHalfSecond); // the first byte of the oldest kept file
    EXPECT_EQ(r.info.serial_number, kSerial);
    ASSERT_EQ(r.data.size(), stream.offset() - oldestKeptOffset);
    EXPECT_TRUE(r.data == streamBytes(oldestKeptOffset, r.data.size())) << "a gap or a reordering";

    // Caching goes on with a new cycle; none of the old files is left.
    ASSERT_TRUE(waitFor([&] { return rec->isWorking(); }));
    EXPECT_TRUE(waitFor([&] { return cacheFiles().empty(); }));
    now = kT0 + 30 * kHalfSecond;
    rec->writeData(stream.next(kFullPiece));
    EXPECT_TRUE(waitFor([&] { return cacheFiles() == std::set<std::string>{cacheFileName(0)}; }));
}

// A stop that lands while the cache is changing files: the cache must not open the next file
// under the number of one the save is about to read.
TEST_F(RecorderTest, AStopWhileTheCacheChangesFilesKeepsEveryListedFileIntact)
{
    rec->setFileCacheTime(2, cacheDir());
    for (int i = 0; i < 3; ++i) {
        cacheAt(1000000 + static_cast<u64>(i) * 1000000); // _0 (b0), _1 (b1), then _0 again (b2)
    }
    disk->shutGate();
    // The buffer that ends the file of second 3: its first byte comes at 3.5 s, its last at 4 s.
    now = 3500000;
    rec->writeData(stream.next(1000));
    now = 4000000;
    rec->writeData(stream.next(kFullPiece));
    ASSERT_TRUE(waitFor([&] { return disk->waiting() > 0; }));
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    // The stop waits for the cache thread, which waits for the disk: open it once the stop is seen.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] { stopped = rec->stopRecording(); });
    const bool seen = waitFor([&] { return !rec->isWorking(); });
    disk->openGate();
    stopper.join();
    ASSERT_TRUE(seen);
    ASSERT_TRUE(stopped.load());
    ASSERT_TRUE(waitSaved(path));
    const Recording r = readRecording(path);
    ASSERT_TRUE(r.parsed);
    // The two kept files, whole: b1 of second 2, then b2 and b3 in the file of second 3.
    EXPECT_EQ(r.info.dvs_start_timestamp, 2000000u);
    ASSERT_EQ(r.data.size(), 3 * kFullPiece + 1000);
    EXPECT_TRUE(r.data == streamBytes(kFullPiece, r.data.size())) << "a gap or a reordering";
}

// A crash during a cached recording leaves cache files no later cycle reaches: the next start of
// the cache removes this serial's, and only those.
TEST_F(RecorderTest, StartingTheCacheRemovesThisSerialsStaleCacheFiles)
{
    fs::create_directories(cacheDir());
    const std::vector<std::string> stale = {cacheFileName(0), cacheFileName(3), cacheFileName(17)};
    const std::vector<std::string> others = {"OTHER_3tavrion.raw.tmp", std::string(kSerial) + "4_3tavrion.raw.tmp",
        std::string(kSerial) + "_xtavrion.raw.tmp", std::string(kSerial) + "_3tavrion.raw", "notes.txt",
        std::string(kSerial) + "_tavrion.raw.tmp"};
    for (const auto& name : stale) {
        std::ofstream(cacheDir() + "/" + name) << "old";
    }
    for (const auto& name : others) {
        std::ofstream(cacheDir() + "/" + name) << "keep";
    }
    fs::create_directory(cacheDir() + "/" + cacheFileName(5)); // not a file: left alone
    LogCapture log;
    rec->setFileCacheTime(3, cacheDir());
    const auto left = filesIn(cacheDir());
    for (const auto& name : stale) {
        EXPECT_EQ(left.count(name), 0u) << name;
        EXPECT_NE(log.text().find(name), std::string::npos) << log.text();
    }
    for (const auto& name : others) {
        EXPECT_EQ(left.count(name), 1u) << name;
    }
    EXPECT_EQ(left.count(cacheFileName(5)), 1u);
    EXPECT_NE(log.text().find("[info]"), std::string::npos);
}

// At a low rate a buffer takes many seconds to fill: the files still change every second, so the
// history before a recording is about count - 1 to count seconds.
TEST_F(RecorderTest, FilesRotateEverySecondAtALowRate)
{
    rec->setFileCacheTime(3, cacheDir());
    constexpr u64 kPiece = 100; // bytes per 10 ms
    u64 firstKeptTime = 0;
    for (u64 t = kT0; t < kT0 + 6 * kSecondUs; t += 10000) {
        now = t;
        rec->writeData(stream.next(kPiece));
    }
    now = kT0 + 6 * kSecondUs;
    // Buffers still queued at a stop go into the open file: let the cache catch up first (the
    // buffer being filled holds at most a second and a piece).
    ASSERT_TRUE(waitFor([&] { return disk->bytesMatching("tavrion.raw.tmp") + 101 * kPiece >= stream.offset(); }));
    const Recording r = saveHistory(tmp.file("out.raw"));
    ASSERT_TRUE(r.parsed);
    firstKeptTime = r.info.dvs_start_timestamp;
    const u64 history = now - firstKeptTime;
    EXPECT_GE(history, 2 * kSecondUs);
    EXPECT_LE(history, 3 * kSecondUs + kSecondUs / 10);
    // The data are the stream's last bytes from the kept file's start on, without a gap.
    const u64 from = stream.offset() - r.data.size();
    EXPECT_EQ(from, (firstKeptTime - kT0) / 10000 * kPiece);
    EXPECT_TRUE(r.data == streamBytes(from, r.data.size()));
}

TEST_F(RecorderTest, EmptyCachedRecordingStillHasItsHeader)
{
    rec->setFileCacheTime(3, cacheDir());
    const Recording r = saveHistory(tmp.file("out.raw"), 4242);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.info.dvs_start_timestamp, 4242u);
    EXPECT_TRUE(r.data.empty());
    EXPECT_NE(r.header.find("% end\n"), std::string::npos);
}

TEST_F(RecorderTest, TimeSteppingBackStartsOneNewFile)
{
    rec->setFileCacheTime(3, cacheDir());
    LogCapture log;
    cacheAt(kT0);
    cacheAt(kT0 + kHalfSecond);
    // The source jumps back by eight seconds: one new file, then ordinary counting from its start.
    const u64 back = kT0 - 8000000;
    cacheAt(back);
    cacheAt(back + kHalfSecond);
    cacheAt(back + 2 * kHalfSecond - 1);
    EXPECT_EQ(countOf(log.text(), "A frame of cache file was saved: "), 1u);
    EXPECT_EQ(disk->bytes(cacheDir() + "/" + cacheFileName(0)), 3 * kFullPiece);
    EXPECT_EQ(disk->bytes(cacheDir() + "/" + cacheFileName(1)), 2 * kFullPiece);

    // The history is still about `count` seconds, not `count` buffers.
    const Recording r = saveHistory(tmp.file("out.raw"));
    EXPECT_EQ(r.data.size(), 5 * kFullPiece);
    EXPECT_EQ(r.info.dvs_start_timestamp, kT0);
}

struct CountCase {
    const char* name;
    u16 count;
    std::set<int> numbersOnDisk; // after six one-second files
};

class CacheCount : public RecorderTest, public testing::WithParamInterface<CountCase> {};

TEST_P(CacheCount, RingHoldsCountFiles)
{
    const CountCase c = GetParam();
    rec->setFileCacheTime(c.count, cacheDir());
    for (int i = 0; i < 6; ++i) {
        cacheAt(kT0 + static_cast<u64>(i) * 1000000);
    }
    std::set<std::string> expected;
    for (int n : c.numbersOnDisk) {
        expected.insert(cacheFileName(n));
    }
    EXPECT_EQ(cacheFiles(), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, CacheCount,
    testing::Values(CountCase{"One", 1, {0}}, CountCase{"Three", 3, {0, 1, 2}},
        CountCase{"Largest", 65535, {0, 1, 2, 3, 4, 5}}),
    [](const testing::TestParamInfo<CountCase>& p) { return p.param.name; });

TEST_F(RecorderTest, CacheOffAndOnWhileIdle)
{
    rec->setFileCacheTime(3, cacheDir());
    cacheAt(kT0);
    rec->setFileCacheTime(3, tmp.file("other")); // already caching: nothing changes
    EXPECT_FALSE(fs::exists(tmp.file("other")));
    rec->setFileCacheTime(0, ".");
    EXPECT_FALSE(rec->isWorking());
    // Off leaves the files listed; the next start of the cache removes them.
    EXPECT_EQ(cacheFiles().size(), 1u);
    rec->setFileCacheTime(2, cacheDir());
    EXPECT_TRUE(rec->isWorking());
    EXPECT_TRUE(waitFor([&] { return cacheFiles().empty(); }));

    // With the cache off, a recording is direct again.
    rec->setFileCacheTime(0, ".");
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    EXPECT_TRUE(readRecording(path).parsed) << "the direct header is written at start";
    EXPECT_TRUE(rec->stopRecording());
}

TEST_F(RecorderTest, CacheCreatesAMissingFolder)
{
    const std::string dir = tmp.file("a/b/c");
    rec->setFileCacheTime(3, dir);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(rec->isWorking());
}

// ---- refusals ----

class BothModes : public RecorderTest, public testing::WithParamInterface<bool> {};

TEST_P(BothModes, SecondStartIsRefusedAndTheFirstRecordingStaysWhole)
{
    const bool cacheMode = GetParam();
    if (cacheMode) {
        rec->setFileCacheTime(3, cacheDir());
    }
    const std::string first = tmp.file("first.raw");
    const std::string second = tmp.file("second.raw");
    DvsFileInfo info = infoFor(kSerial, 10);
    ASSERT_TRUE(rec->startRecording(first, info));
    rec->writeData(stream.next(3 * kFullPiece));
    {
        LogCapture log;
        DvsFileInfo other = infoFor("OTHER", 20);
        EXPECT_FALSE(rec->startRecording(second, other));
        EXPECT_NE(log.text().find("[warning]"), std::string::npos) << log.text();
    }
    EXPECT_FALSE(fs::exists(second));
    rec->writeData(stream.next(1000));
    ASSERT_TRUE(rec->stopRecording());
    if (cacheMode) {
        ASSERT_TRUE(waitSaved(first));
    }
    const Recording r = readRecording(first);
    EXPECT_EQ(r.info.serial_number, kSerial);
    ASSERT_EQ(r.data.size(), stream.offset());
    EXPECT_TRUE(r.data == streamBytes(0, stream.offset()));
}

INSTANTIATE_TEST_SUITE_P(Modes, BothModes, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& p) { return p.param ? "Cached" : "Direct"; });

TEST_F(RecorderTest, StartAndStopDuringASaveAreRefused)
{
    const std::string path = tmp.file("out.raw");
    holdSave(path);
    DvsFileInfo info = infoFor(kSerial, 1);

    const std::string other = tmp.file("other.raw");
    EXPECT_FALSE(rec->startRecording(other, info));
    EXPECT_FALSE(rec->stopRecording());
    EXPECT_FALSE(fs::exists(other));

    disk->openGate();
    ASSERT_TRUE(waitSaved(path));
    EXPECT_EQ(readRecording(path).data.size(), kFullPiece);
    EXPECT_TRUE(startWhenFree(other, info));
    EXPECT_TRUE(rec->stopRecording());
}

// ---- cache changes while a recording runs ----

TEST_F(RecorderTest, CacheOffDuringACachedRecordingIsAppliedAfterTheSave)
{
    rec->setFileCacheTime(3, cacheDir());
    cacheAt(kT0);
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    cacheAt(kT0 + kHalfSecond);
    {
        LogCapture log;
        rec->setFileCacheTime(0, "."); // returns at once
        EXPECT_EQ(countOf(log.text(), "applied once the recording has been written"), 1u) << log.text();
    }
    EXPECT_TRUE(rec->isWorking()) << "the running recording is left alone";
    cacheAt(kT0 + 2 * kHalfSecond + 1);
    ASSERT_TRUE(rec->stopRecording());
    ASSERT_TRUE(waitSaved(path));
    const Recording r = readRecording(path);
    ASSERT_EQ(r.data.size(), stream.offset());
    EXPECT_TRUE(r.data == streamBytes(0, stream.offset()));

    // Afterwards the cache is off: the next recording is direct.
    const std::string next = tmp.file("next.raw");
    ASSERT_TRUE(startWhenFree(next, info));
    EXPECT_TRUE(readRecording(next).parsed);
    rec->writeData(stream.next(10));
    EXPECT_TRUE(rec->stopRecording());
    EXPECT_EQ(readRecording(next).data.size(), 10u);
    EXPECT_FALSE(rec->isWorking());
}

TEST_F(RecorderTest, CacheOnDuringADirectRecordingIsAppliedAfterTheStop)
{
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    rec->writeData(stream.next(2 * kFullPiece));
    rec->setFileCacheTime(3, cacheDir());
    rec->writeData(stream.next(kFullPiece + 5));
    EXPECT_TRUE(cacheFiles().empty());
    ASSERT_TRUE(rec->stopRecording());
    const Recording r = readRecording(path);
    ASSERT_EQ(r.data.size(), stream.offset());
    EXPECT_TRUE(r.data == streamBytes(0, stream.offset()));

    // The cache runs now, and the next recording is a cached one.
    EXPECT_TRUE(rec->isWorking());
    cacheAt(kT0);
    const std::string second = tmp.file("second.raw");
    ASSERT_TRUE(rec->startRecording(second, info));
    cacheAt(kT0 + kHalfSecond);
    ASSERT_TRUE(rec->stopRecording());
    ASSERT_TRUE(waitSaved(second));
    EXPECT_EQ(readRecording(second).data.size(), 2 * kFullPiece);
}

TEST_F(RecorderTest, CacheChangesDuringASaveAreAppliedInOrderAfterIt)
{
    const std::string path = tmp.file("out.raw");
    holdSave(path);
    const std::string newDir = tmp.file("new-cache");
    rec->setFileCacheTime(0, ".");
    rec->setFileCacheTime(2, newDir);
    disk->openGate();
    ASSERT_TRUE(waitSaved(path));

    // The new settings are in force: files go to the new folder.
    ASSERT_TRUE(waitFor([&] { return rec->isWorking(); }));
    rec->writeData(stream.next(kFullPiece));
    EXPECT_TRUE(waitFor([&] { return fs::exists(newDir + "/" + cacheFileName(0)); }));
}

} // namespace
} // namespace tavrion::recorder_test
