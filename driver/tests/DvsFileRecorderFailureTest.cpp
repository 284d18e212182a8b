/*
 * Runs the recorder through failures and checks what it reports: outputs that cannot be opened,
 * writes and closes that fail part way, cache folders that cannot be made or read, a stalled disk
 * that makes the bounded queue shed buffers, the loss each recording is told of, and destruction
 * in every state. Faults come from the fixture's disk, which fails writes into paths containing
 * failMatch after failAfter bytes, fails closes, or holds writes behind a gate. RecorderFailure's
 * helpers share the fixture's clock `now`, the stream and a running `cached` byte total. Results
 * are read from statistics() counters (dropped_bytes, failed_bytes, queued_bytes), the captured
 * log and the files left behind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "ReaddirFault.h"
#include "RecorderFixture.h"

namespace tavrion::recorder_test {
namespace {

// Times handed to cacheAt are kT0 plus multiples of kSecond: kT0 + kSecond / 2 stays in the first
// cache file, while kT0 + kSecond starts the next one.
constexpr u64 kT0 = 10000000;
constexpr u64 kSecond = 1000000;

// Adds the multi-step setups that several tests share, all driving the inherited rec, disk, stream
// and clock.
class RecorderFailure : public RecorderTest {
public:
    // Two seconds in the cache; a save into a path containing `target` fails after 1500000 bytes.
    void cacheForASaveThatFails(const std::string& target)
    {
        // Any write into a matching path fails once that file holds 1500000 bytes, so the saved
        // file keeps exactly that many.
        disk->failMatch = target;
        disk->failAfter = 1500000;
        rec->setFileCacheTime(3, cacheDir());
        for (int i = 0; i < 4; ++i) {
            // For i = 0..3 this caches at kT0, kT0 + 500000, kT0 + 1000000 and kT0 + 1500000: two
            // seconds of the three the cache keeps.
            cacheAt(kT0 + static_cast<u64>(i) * kSecond / 2);
        }
    }

    // A small bound, so that a stalled disk sheds after two buffers.
    static constexpr std::size_t kQueueLimit = 2 * kFullPiece;

    // With the disk stalled, hands over buffers at the current time until the queue at its bound
    // has shed two of them; then the disk writes what was queued.
    void shedAtTheBound()
    {
        // Lowering the bound lets two buffers' worth of drops happen quickly, without filling the
        // default limit first.
        rec->setQueueLimit(kQueueLimit);
        // Taken as a baseline, so drops from earlier steps do not end the loop early.
        const u64 before = rec->statistics().dropped_bytes;
        // With the gate shut nothing reaches the disk, so every writeData adds to the queue until
        // the bound forces shedding.
        disk->shutGate();
        const auto piece = stream.next(kFullPiece);
        // The same piece is handed over again and again. The loop ends once at least two more full
        // buffers have been dropped.
        while (rec->statistics().dropped_bytes < before + 2 * kFullPiece) {
            rec->writeData(piece);
        }
        disk->openGate();
        // Waits until the queue has drained, so the byte count read next is final.
        ASSERT_TRUE(waitFor([&] { return rec->statistics().queued_bytes == 0; }));
        // Restarts `cached` from what actually reached the cache files, so lossyCacheAt's later
        // totals leave out the shed bytes.
        cached = disk->bytesMatching("tavrion.raw.tmp");
    }

    // A stop that finds the queue at its bound: its last, partial buffer is shed.
    bool stopShedding()
    {
        rec->setQueueLimit(kQueueLimit);
        disk->shutGate();
        // Fills the stalled queue up to its bound with full pieces.
        while (rec->statistics().queued_bytes < kQueueLimit) {
            rec->writeData(stream.next(kFullPiece));
        }
        // A 100-byte piece arrives with the queue already at its bound. The stop that follows is
        // expected to shed it.
        rec->writeData(stream.next(100));
        const u64 before = rec->statistics().dropped_bytes;
        // The stop waits for the disk: it may write once the stop has shed the buffer.
        std::thread opener([&] {
            // The gate opens only after a drop is counted. If the disk resumed earlier, the queue
            // could drain and the buffer might not be shed at all.
            waitFor([&] { return rec->statistics().dropped_bytes > before; });
            disk->openGate();
        });
        // Blocks until the disk can write, which the opener thread allows only after the shed.
        const bool stopped = rec->stopRecording();
        // Joined before returning, because the thread's lambda refers to this frame's `before`.
        opener.join();
        return stopped;
    }

    // Hands a buffer to the cache and waits until it was written, dropped or failed.
    void lossyCacheAt(u64 t)
    {
        // Moves the fixture's clock, so the buffer is filed under time t.
        now = t;
        rec->writeData(stream.next(kFullPiece));
        cached += kFullPiece;
        // Each byte handed over must end up in a cache file, or be counted as dropped or failed.
        // Waiting for their sum to reach `cached` keeps this from returning too early.
        ASSERT_TRUE(waitFor([&] {
            const auto s = rec->statistics();
            return disk->bytesMatching("tavrion.raw.tmp") + s.dropped_bytes + s.failed_bytes >= cached;
        }));
    }
};

// ---- outputs that cannot be opened ----

struct OpenCase {
    const char* name;
    // Builds the output path inside the test's temporary folder. It may also create the folder it
    // needs.
    std::function<std::string(TempDir&)> path;
    // Permission bits do not stop root, so these cases are skipped when run as root.
    bool needsNonRoot;
};

// Each path case runs twice: once direct and once with the cache running (the bool).
class UnopenableOutput : public RecorderFailure, public testing::WithParamInterface<std::tuple<OpenCase, bool>> {};

TEST_P(UnopenableOutput, StartFailsWithAnErrorAndNothingStarts)
{
    const auto& [c, cacheMode] = GetParam();
    if (c.needsNonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    const std::string path = c.path(tmp);
    if (cacheMode) {
        // In cache mode the cache already runs before the start, so the failed start must leave it
        // running.
        rec->setFileCacheTime(3, cacheDir());
    }
    DvsFileInfo info = infoFor(kSerial, 1);
    {
        // Scoped so the checks see only what the failed start logged: an error line naming the
        // path.
        LogCapture log;
        EXPECT_FALSE(rec->startRecording(path, info));
        EXPECT_NE(log.text().find("[error]"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(path), std::string::npos) << log.text();
    }
    EXPECT_EQ(rec->isWorking(), cacheMode) << "the cache keeps running, nothing else starts";
    // A stop after a failed start still succeeds, since there is no recording whose loss it could
    // report.
    EXPECT_TRUE(rec->stopRecording());

    // A good path works afterwards.
    const std::string good = tmp.file("good.raw");
    // The failed start must leave nothing behind that blocks a later, valid recording.
    ASSERT_TRUE(rec->startRecording(good, info));
    rec->writeData(stream.next(100));
    ASSERT_TRUE(rec->stopRecording());
    if (cacheMode) {
        // A cached recording is written by its save after the stop, so the test waits before
        // reading the file.
        ASSERT_TRUE(waitSaved(good));
    }
    EXPECT_EQ(readRecording(good).data.size(), 100u);
}

// Four paths times two modes give eight tests, named like "MissingFolderCached" or "EmptyDirect".
INSTANTIATE_TEST_SUITE_P(Paths, UnopenableOutput,
    testing::Combine(testing::Values(OpenCase{"MissingFolder", [](TempDir& t) { return t.file("missing/out.raw"); }, false},
                         OpenCase{"ReadOnlyFolder",
                             [](TempDir& t) {
                                 fs::create_directory(t.file("ro"));
                                 ::chmod(t.file("ro").c_str(), 0555);
                                 return t.file("ro/out.raw");
                             },
                             true},
                         OpenCase{"PathIsAFolder",
                             [](TempDir& t) {
                                 fs::create_directory(t.file("dir.raw"));
                                 // The output path names an existing directory, which cannot be
                                 // opened as a file.
                                 return t.file("dir.raw");
                             },
                             false},
                         OpenCase{"Empty", [](TempDir&) { return std::string(); }, false}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<OpenCase, bool>>& p) {
        return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) ? "Cached" : "Direct");
    });

// Opening /dev/full succeeds, but writes to it fail with ENOSPC. The start must fail, and the log
// must carry the system's error text.
TEST(RecorderFullDisk, DirectStartOnDevFullFails)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    DvsFileRecorder recorder;
    DvsFileInfo info = infoFor("SN", 1);
    LogCapture log;
    EXPECT_FALSE(recorder.startRecording("/dev/full", info));
    EXPECT_FALSE(recorder.isWorking());
    EXPECT_NE(log.text().find("/dev/full: No space left on device"), std::string::npos) << log.text();
}

// A cached start does not yet write to the output, so it succeeds on /dev/full. The failure shows
// up only in the save, which must log it once.
TEST(RecorderFullDisk, CachedRecordingOnDevFullReportsTheFailedSaveOnce)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    TempDir tmp;
    DvsFileRecorder recorder;
    // A fixed clock keeps all data in one cache second.
    recorder.setTimeStampCallback([] { return u64{5}; });
    recorder.setFileInfo(infoFor("SN", 0));
    recorder.setFileCacheTime(2, tmp.path());
    DvsFileInfo info = infoFor("SN", 1);
    LogCapture log;
    ASSERT_TRUE(recorder.startRecording("/dev/full", info));
    recorder.writeData(streamBytes(0, 3 * kFullPiece));
    ASSERT_TRUE(recorder.stopRecording());
    // The cache comes back once the save has given up.
    ASSERT_TRUE(waitFor([&] { return recorder.isWorking(); }));
    EXPECT_EQ(countOf(log.text(), "Cannot write recording /dev/full"), 1u) << log.text();
    EXPECT_TRUE(waitFor([&] { return filesIn(tmp.path()).empty(); })) << "the cache files are removed all the same";
    // The failed save must not remove or replace the device node it wrote to.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Writes into a file whose folder is gone all succeed: the recording must still be told as failed.
TEST(RecorderRemovedFolder, ARecordingWhoseFolderIsRemovedIsReportedAsFailed)
{
    // Runs the same scenario direct and cached, each with fresh folders and a fresh recorder.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "direct");
        TempDir tmp;
        TempDir cache;
        DvsFileRecorder recorder;
        recorder.setTimeStampCallback([] { return u64{5}; });
        recorder.setFileInfo(infoFor("SN", 0));
        if (cached) {
            recorder.setFileCacheTime(2, cache.path());
        }
        const fs::path folder = fs::path(tmp.path()) / "recordings";
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string path = (folder / "out.raw").string();
        LogCapture log;
        DvsFileInfo info = infoFor("SN", 1);
        ASSERT_TRUE(recorder.startRecording(path, info));
        recorder.writeData(streamBytes(0, kFullPiece));
        // Once the folder is removed, writes to the still-open file keep succeeding. The recorder
        // must notice the removal itself and count the loss.
        fs::remove_all(folder);
        recorder.writeData(streamBytes(kFullPiece, kFullPiece));
        if (cached) {
            // A cached stop only hands the recording to its save. The failure is counted by the
            // save, so the test waits until it ends.
            ASSERT_TRUE(recorder.stopRecording()); // hands the recording to its save
            ASSERT_TRUE(waitFor([&] { return !recorder.isSaving(); }));
        } else {
            // A direct stop reports the loss itself.
            EXPECT_FALSE(recorder.stopRecording());
        }
        EXPECT_GT(recorder.statistics().failed_bytes, 0u);
        EXPECT_NE(log.text().find("the file was removed while it was written"), std::string::npos) << log.text();
        // Nothing may appear at the old path, since its folder no longer exists.
        EXPECT_FALSE(fs::exists(path));
    }
}

// ---- writes that fail in the middle ----

TEST_F(RecorderFailure, DirectWriteFailureKeepsWhatWasWrittenAndReportsTheLoss)
{
    const std::string path = tmp.file("out.raw");
    disk->failMatch = "out.raw";
    // Writes into out.raw fail once the file holds 2000000 bytes. Eight full pieces are handed
    // over.
    disk->failAfter = 2000000;
    DvsFileInfo info = infoFor(kSerial, 1);
    LogCapture log;
    ASSERT_TRUE(rec->startRecording(path, info));
    for (int i = 0; i < 8; ++i) {
        rec->writeData(stream.next(kFullPiece));
    }
    EXPECT_FALSE(rec->stopRecording());
    // The error is logged once, not once per buffer that fails after it.
    EXPECT_EQ(countOf(log.text(), "Cannot write recording " + path + ": No space left on device"), 1u)
        << log.text();

    EXPECT_EQ(fs::file_size(path), 2000000u);
    const Recording r = readRecording(path);
    ASSERT_TRUE(r.parsed);
    // The kept bytes are exactly the start of the stream: the failure truncates the file but does
    // not corrupt what was written.
    EXPECT_TRUE(r.data == streamBytes(0, r.data.size()));
    EXPECT_GT(rec->statistics().failed_bytes, 0u);

    // The next recording is unaffected once the disk has room again.
    disk->failAfter = -1;
    const std::string next = tmp.file("next.raw");
    ASSERT_TRUE(rec->startRecording(next, info));
    rec->writeData(stream.next(10));
    EXPECT_TRUE(rec->stopRecording());
}

TEST_F(RecorderFailure, CacheFileWriteFailureLosesOnlyThatFile)
{
    // Only the first cache file is made to fail, partway through its second piece.
    disk->failMatch = cacheFileName(0);
    disk->failAfter = 1500000;
    rec->setFileCacheTime(3, cacheDir());
    LogCapture log;
    lossyCacheAt(kT0);
    lossyCacheAt(kT0 + kSecond / 2); // fails part way
    lossyCacheAt(kT0 + kSecond); // the next second starts the next file
    lossyCacheAt(kT0 + kSecond + kSecond / 2);
    EXPECT_EQ(countOf(log.text(), "Cannot write cache file"), 1u) << log.text();
    // The second file keeps both of its pieces, so the failure stays within the file it hit.
    EXPECT_EQ(disk->bytes(cacheDir() + "/" + cacheFileName(1)), 2 * kFullPiece);

    const Recording r = saveHistory(tmp.file("out.raw"));
    // What reached the failing file, then the next file whole.
    ASSERT_EQ(r.data.size(), 1500000u + 2 * kFullPiece);
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.begin() + 1500000, streamBytes(0, 1500000).begin()));
    EXPECT_TRUE(std::equal(r.data.begin() + 1500000, r.data.end(), streamBytes(2 * kFullPiece, 2 * kFullPiece).begin()));
}

TEST_F(RecorderFailure, SaveWriteFailureIsLoggedOnceAndCachingResumes)
{
    const std::string path = tmp.file("out.raw");
    // Sets up a save into out.raw that fails part way.
    cacheForASaveThatFails("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    LogCapture log;
    ASSERT_TRUE(rec->startRecording(path, info));
    // The stop hands the recording to the save. Caching resumes only after the save ends, failure
    // included.
    ASSERT_TRUE(rec->stopRecording());
    ASSERT_TRUE(waitFor([&] { return rec->isWorking(); }));
    EXPECT_EQ(countOf(log.text(), "Cannot write recording " + path), 1u) << log.text();
    EXPECT_EQ(fs::file_size(path), 1500000u);
    // The cache files are removed even though the save failed.
    EXPECT_TRUE(waitFor([&] { return cacheFiles().empty(); }));
}

// A caller waits for isSaving() to end and then reads the statistics to tell how the save went:
// by then every failure of the save must be counted, and only a save counts as saving.
TEST_F(RecorderFailure, SavingLastsUntilTheSaveHasCountedItsFailures)
{
    const std::string path = tmp.file("out.raw");
    cacheForASaveThatFails("out.raw");
    // Before the start, the recorder is only caching, which does not count as saving.
    EXPECT_FALSE(rec->isSaving()) << "caching is not saving";
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    EXPECT_FALSE(rec->isSaving()) << "a running recording is not saving";
    // Stalling the disk before the stop catches the save in the middle of its writes.
    disk->shutGate();
    ASSERT_TRUE(rec->stopRecording());
    // Waits until a write is blocked at the gate, so the save is certainly in progress.
    ASSERT_TRUE(waitFor([&] { return disk->waiting() > 0; }));
    EXPECT_TRUE(rec->isSaving());
    // While the save is still in progress, no failure has been counted yet.
    EXPECT_EQ(rec->statistics().failed_bytes, 0u) << "nothing has failed yet";
    disk->openGate();
    // Once isSaving() turns false, the save's failure must already be counted.
    ASSERT_TRUE(waitFor([&] { return !rec->isSaving(); }));
    EXPECT_GT(rec->statistics().failed_bytes, 0u);
}

TEST_F(RecorderFailure, ADirectRecordingIsNeverSaving)
{
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    rec->writeData(stream.next(kFullPiece));
    // Only a cached recording has a save, so a direct one never reports saving.
    EXPECT_FALSE(rec->isSaving());
    EXPECT_TRUE(rec->stopRecording());
    EXPECT_FALSE(rec->isSaving());
}

// ---- a close that fails: the disk took the bytes and could not keep them ----

TEST_F(RecorderFailure, DirectCloseFailureMakesTheStopReportTheLoss)
{
    const std::string path = tmp.file("out.raw");
    // Every write into out.raw succeeds, but closing it fails with EIO.
    disk->failCloseMatch = "out.raw";
    disk->failClose = true;
    DvsFileInfo info = infoFor(kSerial, 1);
    LogCapture log;
    ASSERT_TRUE(rec->startRecording(path, info));
    rec->writeData(stream.next(kFullPiece));
    // The stop reports the failed close as a loss, even though every write went through.
    EXPECT_FALSE(rec->stopRecording());
    EXPECT_EQ(countOf(log.text(), "Cannot close recording " + path + ": Input/output error"), 1u) << log.text();
    // At least the buffer written before the close is counted as failed.
    EXPECT_GE(rec->statistics().failed_bytes, kFullPiece);

    // The next recording, with closes working again, must stop cleanly.
    disk->failClose = false;
    ASSERT_TRUE(rec->startRecording(tmp.file("next.raw"), info));
    rec->writeData(stream.next(10));
    EXPECT_TRUE(rec->stopRecording());
}

TEST_F(RecorderFailure, CachedCloseFailuresCountIntoTheFailedBytes)
{
    // Two cases: the close that fails is either the saved recording's own or the first cache
    // file's.
    struct Case {
        const char* name;
        std::string match; // whose close fails
        const char* message;
        const char* output;
    } cases[] = {
        {"the saved recording", "saved.raw", "Cannot close recording ", "saved.raw"},
        {"a cache file", cacheFileName(0), "Cannot close cache file ", "other.raw"},
    };
    for (const auto& c : cases) {
        // Each case starts again from what SetUp builds. The recorder is reset at the end of each
        // pass.
        SetUp();
        disk->failCloseMatch = c.match;
        disk->failClose = true;
        rec->setFileCacheTime(3, cacheDir());
        LogCapture log;
        cacheAt(kT0);
        // Caching into the next second closes the first cache file, which is where the second
        // case's close fails.
        cacheAt(kT0 + kSecond); // closes the first file
        // The second case saves to other.raw, so that its save's own close does not match.
        saveHistory(tmp.file(c.output));
        EXPECT_EQ(countOf(log.text(), c.message), 1u) << c.name << "\n" << log.text();
        EXPECT_GE(rec->statistics().failed_bytes, kFullPiece) << c.name;
        rec.reset();
    }
}

TEST_F(RecorderFailure, CacheFolderThatCannotBeCreatedDropsAndRetriesEachFile)
{
    // A regular file named "file" makes the cache folder "file/sub" impossible to create.
    std::ofstream(tmp.file("file")) << "x";
    const std::string dir = tmp.file("file/sub");
    LogCapture log;
    // The cache still switches on, even though its folder cannot be made.
    rec->setFileCacheTime(3, dir);
    EXPECT_TRUE(rec->isWorking());
    // Times kT0, kT0 + 1 s and kT0 + 2 s fall in three different seconds. Each one tries to open a
    // new cache file and fails.
    for (int i = 0; i < 3; ++i) {
        lossyCacheAt(kT0 + static_cast<u64>(i) * kSecond);
    }
    lossyCacheAt(kT0 + 2 * kSecond + kSecond / 2); // counted only after the third file was tried
    // All four buffers are counted as dropped.
    EXPECT_EQ(rec->statistics().dropped_bytes, 4 * kFullPiece);
    // The folder error is logged once, but each of the three failed file opens is logged.
    EXPECT_EQ(countOf(log.text(), "Cannot create cache folder " + dir), 1u) << log.text();
    EXPECT_EQ(countOf(log.text(), "Cannot open cache file " + dir), 3u) << log.text();

    // Once the folder can be made, the next rotation succeeds.
    fs::remove(tmp.file("file"));
    // At kT0 + 3.5 s a new second begins. Its rotation creates the folder, and cache file 0
    // appears.
    lossyCacheAt(kT0 + 3 * kSecond + kSecond / 2);
    EXPECT_TRUE(waitFor([&] { return fs::exists(dir + "/" + cacheFileName(0)); }));
}

TEST_F(RecorderFailure, EmptyCacheFolderIsRefused)
{
    LogCapture log;
    // An empty folder name is refused with an error, and the cache does not start.
    rec->setFileCacheTime(3, "");
    EXPECT_FALSE(rec->isWorking());
    EXPECT_NE(log.text().find("[error]"), std::string::npos);
}

// ---- a disk that falls behind ----

TEST_F(RecorderFailure, StalledDiskBoundsTheQueueAndCountsTheDrops)
{
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    // The gate is shut after the start, so the queue fills while the recording runs.
    disk->shutGate();
    LogCapture log;
    const auto piece = stream.next(kFullPiece);
    constexpr int kPieces = 300; // more than the bound holds
    for (int i = 0; i < kPieces; ++i) {
        rec->writeData(piece); // never waits for the disk
    }
    const auto s = rec->statistics();
    // The queue may exceed kMaxQueuedBytes by at most one buffer, and it must have reached the
    // bound.
    EXPECT_LE(s.peak_queued_bytes, DvsFileRecorder::kMaxQueuedBytes + kFullPiece);
    EXPECT_GE(s.peak_queued_bytes, DvsFileRecorder::kMaxQueuedBytes);
    EXPECT_GT(s.dropped_bytes, 0u);
    // Only whole buffers are shed, never part of one.
    EXPECT_EQ(s.dropped_bytes % kFullPiece, 0u) << "only whole buffers are dropped";
    EXPECT_GE(countOf(log.text(), "[warning]"), 1u) << log.text();
    EXPECT_NE(log.text().find("bytes dropped"), std::string::npos);

    disk->openGate();
    EXPECT_FALSE(rec->stopRecording()) << "a recording with holes is not reported as whole";
    const Recording r = readRecording(path);
    // The file holds every byte handed over except the dropped ones. Nothing else is lost.
    EXPECT_EQ(r.data.size(), kPieces * kFullPiece - rec->statistics().dropped_bytes);
}

TEST_F(RecorderFailure, FastDiskDropsNothing)
{
    const std::string path = tmp.file("out.raw");
    DvsFileInfo info = infoFor(kSerial, 1);
    ASSERT_TRUE(rec->startRecording(path, info));
    const auto piece = stream.next(131072);
    // 512 buffers of 131072 bytes each, 67108864 bytes in all, with the gate open.
    for (int i = 0; i < 512; ++i) {
        rec->writeData(piece);
    }
    EXPECT_TRUE(rec->stopRecording());
    // A disk that keeps up must lose nothing.
    EXPECT_EQ(rec->statistics().dropped_bytes, 0u);
    EXPECT_EQ(readRecording(path).data.size(), 512u * 131072u);
}

// ---- what each recording is told it lacks ----

// A recording is whole when nothing of the stretch it holds was shed or failed: for a cached one
// that stretch begins with the seconds its cache kept before the start, and ends before anything
// the cache sheds after its save.
struct OutcomeCase {
    // Labels the case in the trace.
    const char* name;
    bool cached;
    std::function<void(RecorderFailure&)> before; // before the start
    std::function<void(RecorderFailure&)> during; // between the start and the stop
    // If true, the recording ends through stopShedding instead of a plain stop.
    bool shedAtTheStop;
    std::function<void(RecorderFailure&)> after; // once the recording is written
    // Whether the recording should report lost bytes.
    bool lost;
};

TEST_F(RecorderFailure, EachRecordingIsToldWhatItLacks)
{
    const auto nothing = [](RecorderFailure&) {};
    // These adapters let the table refer to the fixture's helpers as steps.
    const auto shed = [](RecorderFailure& t) { t.shedAtTheBound(); };
    // Returns a step that caches one buffer at time t.
    const auto cacheAt = [](u64 t) { return [t](RecorderFailure& f) { f.cacheAt(t); }; };
    // Adds 4096 to the fixture's count of bytes the stream lost before they reached the recorder.
    const auto lossInStream = [](RecorderFailure& t) { t.streamLost += 4096; };
    const OutcomeCase cases[] = {
        {"direct, whole", false, nothing,
            [](RecorderFailure& t) {
                for (int i = 0; i < 3; ++i) {
                    t.rec->writeData(t.stream.next(kFullPiece));
                }
            },
            false, nothing, false},
        {"direct, shed while it ran", false, nothing, shed, false, nothing, true},
        {"direct, its last buffer shed by the stop", false, nothing, nothing, true, nothing, true},
        {"cached, whole", true, cacheAt(kT0), cacheAt(kT0 + kSecond / 2), false, nothing, false},
        {"cached, shed in the seconds kept before the start", true,
            [](RecorderFailure& t) {
                // Sheds at kT0. The start comes at kT0 + 0.5 s and the 3-second cache still holds
                // that second, so the recording is lost.
                t.shedAtTheBound();
                t.cacheAt(kT0 + kSecond / 2);
            },
            cacheAt(kT0 + kSecond + 1), false, nothing, true},
        {"cached, shed while it ran", true, cacheAt(kT0), shed, false, nothing, true},
        {"cached, its last buffer shed by the stop", true, cacheAt(kT0), nothing, true, nothing, true},
        {"cached, shed only in a second the ring let go before the start", true,
            [](RecorderFailure& t) {
                t.shedAtTheBound();
                t.cacheAt(kT0 + kSecond / 2);
                for (u64 i = 1; i <= 3; ++i) {
                    // For i = 1..3 this caches at kT0 + 1000001, kT0 + 2000002 and kT0 + 3000003.
                    // By the start at kT0 + 3.5 s, the ring has let the second with the drops go,
                    // so the recording is whole.
                    t.cacheAt(kT0 + i * (kSecond + 1));
                }
            },
            cacheAt(kT0 + 3 * kSecond + kSecond / 2), false, nothing, false},
        {"cached, shed by the cache after its save", true, cacheAt(kT0), cacheAt(kT0 + kSecond / 2), false,
            [](RecorderFailure& t) {
                // Ten seconds after the recording, so the cache's later shedding lies outside its
                // stretch.
                t.now = kT0 + 10 * kSecond;
                t.shedAtTheBound();
            },
            false},
        // The stream's own losses (buffers the transport dropped before they reached the recorder).
        {"direct, the stream lost bytes while it ran", false, nothing,
            [](RecorderFailure& t) {
                t.rec->writeData(t.stream.next(kFullPiece));
                // A loss between two buffers of a running direct recording makes it lost.
                t.streamLost += 4096;
                t.rec->writeData(t.stream.next(kFullPiece));
            },
            false, nothing, true},
        {"direct, the stream lost bytes only before the start", false, lossInStream,
            [](RecorderFailure& t) { t.rec->writeData(t.stream.next(kFullPiece)); }, false, lossInStream, false},
        {"cached, the stream lost bytes in the seconds kept before the start", true,
            [](RecorderFailure& t) {
                t.cacheAt(kT0);
                t.streamLost += 4096;
                t.cacheAt(kT0 + kSecond / 2);
            },
            cacheAt(kT0 + kSecond + 1), false, nothing, true},
        {"cached, the stream lost bytes while it ran", true, cacheAt(kT0),
            [](RecorderFailure& t) {
                t.streamLost += 4096;
                t.cacheAt(kT0 + kSecond / 2);
            },
            false, nothing, true},
        {"cached, the stream lost bytes only in a second the ring let go before the start", true,
            [](RecorderFailure& t) {
                t.cacheAt(kT0);
                t.streamLost += 4096;
                t.cacheAt(kT0 + kSecond / 2);
                for (u64 i = 1; i <= 3; ++i) {
                    t.cacheAt(kT0 + i * (kSecond + 1));
                }
            },
            cacheAt(kT0 + 3 * kSecond + kSecond / 2), false, lossInStream, false},
    };
    int n = 0;
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a freshly set up recorder, so recordings_finished is 1 and the
        // statistics are this case's own.
        SetUp();
        if (c.cached) {
            rec->setFileCacheTime(3, cacheDir());
        }
        // Every case starts its clock at kT0.
        now = kT0;
        c.before(*this);
        const std::string path = tmp.file("outcome" + std::to_string(n++) + ".raw");
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(rec->startRecording(path, info));
        c.during(*this);
        const bool stopped = c.shedAtTheStop ? stopShedding() : rec->stopRecording();
        // A direct stop tells the loss itself; a cached one hands the recording to its save.
        EXPECT_EQ(stopped, c.cached || !c.lost);
        // Statistics are final only once any save has ended.
        ASSERT_TRUE(waitFor([&] { return !rec->isSaving(); }));
        c.after(*this);
        const auto s = rec->statistics();
        EXPECT_EQ(s.recordings_finished, 1u);
        // Checks only whether the recording reports any lost bytes, not how many.
        EXPECT_EQ(s.last_recording_lost_bytes > 0, c.lost) << s.last_recording_lost_bytes << " bytes lost";
        EXPECT_TRUE(readRecording(path).parsed);
        rec.reset();
    }
}

// ---- a cache folder that fails to be read ----

TEST_F(RecorderFailure, ACacheFolderThatFailsToBeReadStillSwitchesTheCacheOn)
{
    // Stale files of this serial, as a crash during a cached recording leaves them.
    ASSERT_TRUE(fs::create_directories(cacheDir()));
    // Files numbered 7, 8 and 9 under this serial must be swept away when the cache switches on.
    for (int number : {7, 8, 9}) {
        std::ofstream(cacheDir() + "/" + cacheFileName(number)) << "stale";
    }
    LogCapture log;
    {
        // The sweep's first entries read, the next read fails.
        ReaddirFault fault(cacheDir(), 3);
        // Per the comment above, the first entries are read and then reading the folder fails. The
        // switch must cope and not throw.
        EXPECT_NO_THROW(rec->setFileCacheTime(3, cacheDir()));
        EXPECT_EQ(fault.failures(), 1) << "the sweep read the folder to its fault";
    }
    EXPECT_TRUE(rec->isWorking()) << "the cache runs all the same";
    cacheAt(kT0);
    // The read error is logged once, with the folder and the system's error text.
    EXPECT_EQ(countOf(log.text(), "Cannot read cache folder " + cacheDir() + ": Input/output error"), 1u)
        << log.text();

    // Read again once the folder reads: the next switch sweeps what was left.
    rec->setFileCacheTime(0, cacheDir());
    rec->setFileCacheTime(3, cacheDir());
    EXPECT_TRUE(waitFor([&] { return cacheFiles().empty(); })) << cacheFiles().size() << " cache files left";
}

// ---- destruction in every state ----

struct DestroyCase {
    const char* name;
    // Puts the fixture into the state to be destroyed.
    std::function<void(RecorderFailure&)> enter;
};

class DestroyIn : public RecorderFailure, public testing::WithParamInterface<DestroyCase> {
public:
    // Caches at kT0, starts a recording, then caches into the next second, so the recording holds
    // two seconds of cache files.
    void startCached()
    {
        rec->setFileCacheTime(3, cacheDir());
        lossyCacheAt(kT0);
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(rec->startRecording(tmp.file("out.raw"), info));
        lossyCacheAt(kT0 + kSecond + 1);
    }
    // A direct recording with ten full pieces handed over.
    void startDirect()
    {
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(rec->startRecording(tmp.file("out.raw"), info));
        for (int i = 0; i < 10; ++i) {
            rec->writeData(stream.next(kFullPiece));
        }
    }
};

TEST_P(DestroyIn, DestructorReturnsRemovesTheCacheAndEndsEveryThread)
{
    // The fixture's own recorder is destroyed first, so the baseline thread count leaves out its
    // threads.
    rec.reset();
    const int before = threadCount();
    rec = makeRecorder();
    GetParam().enter(*this);
    rec.reset();
    EXPECT_TRUE(cacheFiles().empty());
    // The count is polled, since it may take a moment to fall back to the baseline after
    // destruction.
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; })) << threadCount() << " vs " << before;
}

// Nine states, each named after its case.
INSTANTIATE_TEST_SUITE_P(States, DestroyIn,
    testing::Values(DestroyCase{"Idle", [](RecorderFailure&) {}},
        DestroyCase{"Caching",
            [](RecorderFailure& t) {
                t.rec->setFileCacheTime(3, t.cacheDir());
                t.rec->writeData(t.stream.next(kFullPiece));
            }},
        DestroyCase{"DirectRecording", [](RecorderFailure& t) { static_cast<DestroyIn&>(t).startDirect(); }},
        DestroyCase{"CachedRecording", [](RecorderFailure& t) { static_cast<DestroyIn&>(t).startCached(); }},
        DestroyCase{"Saving",
            [](RecorderFailure& t) {
                // Each write is slowed by 20 ms, so destruction comes during the save that the
                // stop starts.
                t.disk->delay = std::chrono::milliseconds(20);
                static_cast<DestroyIn&>(t).startCached();
                ASSERT_TRUE(t.rec->stopRecording());
            }},
        DestroyCase{"AfterFailedStart",
            [](RecorderFailure& t) {
                t.rec->setFileCacheTime(3, t.cacheDir());
                DvsFileInfo info = infoFor("SN", 1);
                EXPECT_FALSE(t.rec->startRecording(t.tmp.file("missing/out.raw"), info));
                // A cache time of 0 switches the cache off, so the second failed start is a direct
                // one.
                t.rec->setFileCacheTime(0, ".");
                EXPECT_FALSE(t.rec->startRecording(t.tmp.file("missing/out.raw"), info));
            }},
        DestroyCase{"FailingDiskDirect",
            [](RecorderFailure& t) {
                // Writes fail after 100000 bytes while the recording runs.
                t.disk->failAfter = 100000;
                static_cast<DestroyIn&>(t).startDirect();
            }},
        DestroyCase{"FailingDiskCached",
            [](RecorderFailure& t) {
                t.disk->failAfter = 100000;
                static_cast<DestroyIn&>(t).startCached();
            }},
        DestroyCase{"SlowDisk",
            [](RecorderFailure& t) {
                // A 5 ms delay per write leaves buffers queued when the recorder is destroyed.
                t.disk->delay = std::chrono::milliseconds(5);
                static_cast<DestroyIn&>(t).startDirect();
            }}),
    [](const testing::TestParamInfo<DestroyCase>& p) { return p.param.name; });

} // namespace
} // namespace tavrion::recorder_test
