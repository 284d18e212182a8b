/*
 * Stress-tests DvsFileRecorder by running many start/stop cycles in direct and cached mode. The
 * first two tests check that a stop right after a hand-over keeps every written byte in order. The
 * Producer class calls writeData from its own thread while the test thread starts and stops
 * recordings, and each recording must be a run of whole, consecutively numbered tagged pieces. The
 * last test also resets the timestamp callback and file info from a third thread during caching,
 * then destroys the recorder and expects no cache files to be left.
 */
#include <cstring>

#include "RecorderFixture.h"

namespace tavrion::recorder_test {
namespace {

// ---- the stop right after a hand-over ----

TEST_F(RecorderTest, StressDirectStopRightAfterAHandOverKeepsEveryByte)
{
    const std::string path = tmp.file("out.raw");
    for (int cycle = 0; cycle < 200; ++cycle) {
        DvsFileInfo info = infoFor(kSerial, static_cast<u64>(cycle));
        ASSERT_TRUE(rec->startRecording(path, info));
        // The offset is taken before any write, so the expected data is exactly the stream's bytes
        // from here to its offset at the stop.
        const u64 from = stream.offset();
        rec->writeData(stream.next(kFullPiece));
        // Two cycles in three add a tail after the full piece (cycle 1 adds 8 bytes, cycle 2 adds
        // 15), so the stop lands both right on a hand-over and just after one.
        if (cycle % 3 != 0) {
            rec->writeData(stream.next(static_cast<std::size_t>(cycle) * 7 + 1));
        }
        ASSERT_TRUE(rec->stopRecording());
        const Recording r = readRecording(path);
        ASSERT_EQ(r.data.size(), stream.offset() - from) << "cycle " << cycle;
        ASSERT_TRUE(r.data == streamBytes(from, r.data.size())) << "cycle " << cycle;
    }
}

TEST_F(RecorderTest, StressCachedStopRightAfterAHandOverKeepsEveryByte)
{
    rec->setFileCacheTime(3, cacheDir());
    for (int cycle = 0; cycle < 100; ++cycle) {
        const std::string path = tmp.file("out" + std::to_string(cycle) + ".raw");
        // Each cycle's history must go into a running cache, so the test waits for the previous
        // save to give caching back.
        ASSERT_TRUE(waitFor([&] { return rec->isWorking(); }));
        // The offset is taken before the history piece because a cached recording also holds data
        // written before its start.
        const u64 from = stream.offset();
        rec->writeData(stream.next(kFullPiece)); // history before the start
        DvsFileInfo info = infoFor(kSerial, static_cast<u64>(cycle));
        ASSERT_TRUE(startWhenFree(path, info));
        rec->writeData(stream.next(kFullPiece));
        if (cycle % 2 != 0) {
            rec->writeData(stream.next(static_cast<std::size_t>(cycle) * 11 + 1));
        }
        ASSERT_TRUE(rec->stopRecording());
        // The cached file is written after the stop returns, so it is read only once saved.
        ASSERT_TRUE(waitSaved(path));
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.parsed);
        ASSERT_EQ(r.data.size(), stream.offset() - from) << "cycle " << cycle;
        ASSERT_TRUE(r.data == streamBytes(from, r.data.size())) << "cycle " << cycle;
        fs::remove(path);
    }
}

// ---- writeData on the acquisition thread against start and stop on another ----

constexpr std::size_t kTaggedPiece = 65536;

std::vector<u8> taggedPiece(u64 seq)
{
    // The fill byte follows from the number: seq 1 gives 48, and seq 7 gives 270 mod 256 = 14. The
    // first eight bytes are then replaced by the number itself.
    std::vector<u8> piece(kTaggedPiece, static_cast<u8>(seq * 37 + 11));
    std::memcpy(piece.data(), &seq, sizeof seq);
    return piece;
}

// The data of a recording is a run of whole, intact pieces with consecutive numbers.
::testing::AssertionResult isRunOfPieces(const std::vector<u8>& data)
{
    // A size that is not a whole number of pieces means a buffer was cut inside a piece.
    if (data.size() % kTaggedPiece != 0) {
        return ::testing::AssertionFailure() << "size " << data.size() << " is not whole pieces";
    }
    u64 first = 0;
    for (std::size_t at = 0; at < data.size(); at += kTaggedPiece) {
        u64 seq = 0;
        std::memcpy(&seq, data.data() + at, sizeof seq);
        if (at == 0) {
            first = seq;
        } else if (seq != first + at / kTaggedPiece) {
            return ::testing::AssertionFailure() << "piece " << seq << " at " << at / kTaggedPiece << " after " << first;
        }
        const u8 fill = static_cast<u8>(seq * 37 + 11);
        // The bytes after the tag must all be this piece's fill, which catches bytes from another
        // piece mixed into it.
        for (std::size_t i = sizeof seq; i < kTaggedPiece; ++i) {
            if (data[at + i] != fill) {
                return ::testing::AssertionFailure() << "piece " << seq << " damaged at byte " << i;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Feeds tagged pieces from its own thread whenever the test allows more.
class Producer {
public:
    // thread_ is the last member declared, so the atomics and the reference are initialised before
    // run() starts reading them.
    explicit Producer(DvsFileRecorder& recorder) : recorder_(recorder), thread_([this] { run(); }) {}
    ~Producer()
    {
        // The flag is set before the join, so run() leaves its loop even if allowed pieces are
        // still unwritten.
        stop_ = true;
        thread_.join();
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    void allow(u64 pieces) { allowed_ += pieces; }
    u64 written() const { return written_; }

private:
    void run()
    {
        while (!stop_) {
            // When the allowance is used up the thread yields instead of blocking, and it resumes
            // as soon as allow() raises allowed_.
            if (written_ >= allowed_) {
                std::this_thread::yield();
                continue;
            }
            const auto piece = taggedPiece(written_);
            // written_ still advances while the recorder is idle, so numbers skip across
            // recordings; only the pieces within one recording must be consecutive.
            if (recorder_.isWorking()) {
                recorder_.writeData(piece);
            }
            ++written_;
        }
    }

    DvsFileRecorder& recorder_;
    std::atomic<bool> stop_{false};
    std::atomic<u64> allowed_{0};
    std::atomic<u64> written_{0};
    std::thread thread_;
};

class StressBothModes : public RecorderTest, public testing::WithParamInterface<bool> {};

TEST_P(StressBothModes, WriteDataAgainstStartAndStopNeverMixesBuffers)
{
    const bool cacheMode = GetParam();
    if (cacheMode) {
        rec->setFileCacheTime(3, cacheDir());
    }
    Producer producer(*rec);
    // Cache mode runs fewer cycles because each one waits for a save.
    const int cycles = cacheMode ? 30 : 100;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::string path = tmp.file("out" + std::to_string(cycle) + ".raw");
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(startWhenFree(path, info));
        // The stop comes after at least 20 of the 40 allowed pieces: if written is 100, the target
        // is 140 and the stop follows once written reaches 120.
        const u64 target = producer.written() + 40;
        producer.allow(40);
        // Stop while the producer is still writing.
        ASSERT_TRUE(waitFor([&] { return producer.written() + 20 >= target; }));
        ASSERT_TRUE(rec->stopRecording());
        if (cacheMode) {
            ASSERT_TRUE(waitSaved(path));
        }
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.parsed);
        EXPECT_TRUE(isRunOfPieces(r.data)) << "cycle " << cycle;
        fs::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StressBothModes, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& p) { return p.param ? "Cached" : "Direct"; });

// ---- camera restarts while the cache runs ----

TEST_F(RecorderTest, StressCameraRestartsWhileCaching)
{
    std::atomic<u64> clock{0};
    // fetch_add returns the old value, so the calls see 0, 300000, 600000 and so on.
    rec->setTimeStampCallback([&clock] { return clock.fetch_add(300000); }); // a file every fourth buffer
    rec->setFileCacheTime(3, cacheDir());
    {
    Producer producer(*rec);
    std::atomic<bool> done{false};
    std::thread camera([&] {
        for (u64 i = 0; !done; ++i) {
            // What the engine does on every start.
            rec->setTimeStampCallback([&clock] { return clock.fetch_add(300000); });
            rec->setFileInfo(infoFor(kSerial, i));
            std::this_thread::yield();
        }
    });
    for (int cycle = 0; cycle < 10; ++cycle) {
        // Pieces allowed before the start become the history that the cached recording begins
        // with.
        producer.allow(200);
        const std::string path = tmp.file("out" + std::to_string(cycle) + ".raw");
        DvsFileInfo info = infoFor(kSerial, 1);
        ASSERT_TRUE(startWhenFree(path, info));
        producer.allow(100);
        const u64 target = producer.written() + 50;
        ASSERT_TRUE(waitFor([&] { return producer.written() >= target; }));
        ASSERT_TRUE(rec->stopRecording());
        ASSERT_TRUE(waitSaved(path));
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.parsed);
        EXPECT_TRUE(isRunOfPieces(r.data)) << "cycle " << cycle;
        fs::remove(path);
    }
    // The camera thread is joined before the block ends and destroys the producer, so no setter
    // runs against a recorder being torn down.
    done = true;
    camera.join();
    }
    // Destroying the recorder is what the final check relies on to have cleared the cache folder.
    rec.reset();
    EXPECT_TRUE(cacheFiles().empty());
}

} // namespace
} // namespace tavrion::recorder_test
