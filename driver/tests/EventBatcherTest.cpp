/*
 * Checks how the event batcher splits an event stream into completed batches, and how getNextBatch
 * hands those batches to a consumer thread. Events go in through addEvents as pointer ranges. A
 * batch ends either at a fixed event count (mode 1) or at a time window (mode 2). A completed
 * batch is reported through the completion hook and can be taken with getNextBatch. Between begin
 * and end, getNextBatch blocks until a batch completes after the call, and end or releaseWaiters
 * wakes every waiter. The before-wait hook lets a test act at the moment a caller is about to
 * block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "BatchingCases.h"
#include "Watchdog.h"
#include "tavrion/EventBatcher.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

// Builds events at the given timestamps and passes them as one [first, last) range, so each feed
// is one addEvents call.
void feed(EventBatcher& batcher, const std::vector<u64>& timestamps)
{
    auto events = eventsAt(timestamps);
    batcher.addEvents(events.data(), events.data() + events.size());
}

// Each case in the table gives a mode, its value, the ranges fed and the expected completed and
// filling batches. This lets one loop cover cuts that fall inside a range and cuts that fall
// across range edges.
TEST(EventBatcherTest, CutsBatchesAsTheCaseTableSays)
{
    for (const auto& c : batchingCases()) {
        EventBatcher batcher;
        std::vector<std::vector<u64>> completed;
        batcher.setBatchCompletedHook([&](u32 mode, const std::vector<Event2D>& batch) {
            EXPECT_EQ(mode, c.mode);
            completed.push_back(timestampsOf(batch));
        });
        // The table's mode picks the setter: 1 is the event count, and any other value is the time
        // window.
        if (c.mode == 1) {
            batcher.setBatchEventsNum(c.value);
        } else {
            batcher.setBatchEventsTime(c.value);
        }
        for (const auto& range : c.ranges) {
            feed(batcher, range);
        }
        EXPECT_EQ(completed, c.completed) << c.name;
        // After all ranges are fed, the filling batch of the case's mode must hold exactly the
        // events not yet cut.
        EXPECT_EQ(timestampsOf(batcher.fillingBatch(c.mode)), c.filling) << c.name;
        // Not running: the call returns at once with the newest completed batch.
        std::vector<Event2D> batch;
        // With no completed batch, the call still returns true but leaves the batch empty.
        EXPECT_TRUE(batcher.getNextBatch(batch));
        EXPECT_EQ(timestampsOf(batch), c.completed.empty() ? std::vector<u64>{} : c.completed.back()) << c.name;
    }
}

// No setter was called, so the mode stays 0. The fed events are dropped, and the call returns
// false even while running.
TEST(EventBatcherTest, WithoutAModeNothingIsBatchedAndTheCallReturnsFalse)
{
    EventBatcher batcher;
    batcher.begin();
    feed(batcher, {1, 2, 3});
    std::vector<Event2D> batch = eventsAt({7});
    EXPECT_FALSE(batcher.getNextBatch(batch));
    // The call empties the caller's vector even when it returns false, so the event at 7 is gone.
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(batcher.fillingBatch(1).empty());
    EXPECT_TRUE(batcher.fillingBatch(2).empty());
}

// A zero for either setter is ignored: it changes neither that setter's value nor the mode. A
// non-zero value both stores the value and switches the mode to its own.
TEST(EventBatcherTest, ZeroIsRefusedAndChangesNeitherValueNorMode)
{
    EventBatcher batcher;
    batcher.setBatchEventsNum(0);
    batcher.setBatchEventsTime(0);
    EXPECT_EQ(batcher.getBatchMode(), 0u);
    batcher.setBatchEventsTime(500);
    batcher.setBatchEventsNum(0);
    EXPECT_EQ(batcher.getBatchMode(), 2u);
    EXPECT_EQ(batcher.getBatchEventsNum(), EventBatcher::DefaultEventsNum);
    batcher.setBatchEventsNum(8);
    batcher.setBatchEventsTime(0);
    EXPECT_EQ(batcher.getBatchMode(), 1u);
    EXPECT_EQ(batcher.getBatchEventsTime(), 500u);
    EXPECT_EQ(batcher.getBatchEventsNum(), 8u);
}

// The time-mode batch holds {1, 2} and the count-mode batch holds {3}, because switching modes
// does not clear the other mode's batch. begin must clear both.
TEST(EventBatcherTest, BeginEmptiesTheFillingBatchesOfBothModes)
{
    EventBatcher batcher;
    batcher.setBatchEventsTime(10);
    feed(batcher, {1, 2});
    batcher.setBatchEventsNum(10);
    feed(batcher, {3});
    batcher.begin();
    EXPECT_TRUE(batcher.fillingBatch(1).empty());
    EXPECT_TRUE(batcher.fillingBatch(2).empty());
}

// The batch storage is grown where it costs the stream nothing: the caller's storage is sized
// before it becomes the ready slot, so the acquisition side fills it without growing it.
TEST(EventBatcherTest, TheCallersStorageComesBackSizedForTheNextBatch)
{
    // With a count of 1000, feeding 1001 events completes [0..999] and leaves one event filling.
    EventBatcher batcher;
    batcher.setBatchEventsNum(1000);
    std::vector<u64> times(1001);
    for (u64 i = 0; i < times.size(); ++i) {
        times[i] = i;
    }
    feed(batcher, times); // one batch of 1000 completed
    std::vector<Event2D> batch;
    ASSERT_TRUE(batcher.getNextBatch(batch));
    EXPECT_EQ(batch.size(), 1000u);
    // The filling batch now holds 1000 events. It is cut only when a further event arrives, not
    // when it reaches the count.
    feed(batcher, std::vector<u64>(999, 2000)); // the filling batch is full, not yet complete
    feed(batcher, {2001});                      // completes it: the caller's storage fills next
    ASSERT_EQ(batcher.fillingBatch(1).size(), 1u);
    // The new filling batch lives in the storage the caller gave to getNextBatch, which already
    // has room for 1000. Adding 999 more events must therefore not move it.
    EXPECT_GE(batcher.fillingBatch(1).capacity(), 1000u);
    const Event2D* storage = batcher.fillingBatch(1).data();
    feed(batcher, std::vector<u64>(999, 2002));
    EXPECT_EQ(batcher.fillingBatch(1).data(), storage);
}

// A time window grows its storage by the rate seen so far, not by a long chain of doublings
// (each of which copies the window and faults in fresh memory on the acquisition thread).
TEST(EventBatcherTest, ATimeWindowGrowsItsStorageAFewTimesOnly)
{
    // The window is 100,000 and the timestamps run from 0 to 98,999, so no cut happens and all
    // 99,000 events pile up in one filling batch. Growing by doubling would reallocate about 17
    // times. The test allows at most 3 distinct buffers.
    EventBatcher batcher;
    batcher.setBatchEventsTime(100'000);
    std::vector<const Event2D*> storages;
    for (u64 t = 0; t < 99'000; t += 100) {
        std::vector<u64> range(100);
        for (u64 i = 0; i < range.size(); ++i) {
            range[i] = t + i;
        }
        feed(batcher, range);
        if (storages.empty() || storages.back() != batcher.fillingBatch(2).data()) {
            storages.push_back(batcher.fillingBatch(2).data());
        }
    }
    EXPECT_EQ(batcher.fillingBatch(2).size(), 99'000u);
    EXPECT_LE(storages.size(), 3u);
}

// A waiter that reports when it is about to wait.
struct Waiter {
    EventBatcher& batcher;
    std::atomic<int> aboutToWait{0};

    explicit Waiter(EventBatcher& b) : batcher(b)
    {
        // Counts each time getNextBatch is about to block, so another thread can feed events only
        // once the caller is really waiting.
        batcher.setBeforeWaitHook([this] { ++aboutToWait; });
    }
};

TEST(EventBatcherTest, WaitsForTheNextBatchAndSkipsOnesCompletedBefore)
{
    EventBatcher batcher;
    Waiter waiter(batcher);
    batcher.setBatchEventsNum(2);
    batcher.begin();
    // With a count of 2, this fills [1,2] and [3,4] and leaves [5] filling.
    feed(batcher, {1, 2, 3, 4, 5}); // completes [1,2] and [3,4] with nobody waiting
    std::vector<Event2D> batch;
    std::thread feeder([&] {
        // Feeding only after the first wait makes {6, 7} complete [5, 6], a batch that completed
        // after the call began. The earlier batches are skipped, and 7 stays filling.
        ASSERT_TRUE(waitFor([&] { return waiter.aboutToWait.load() == 1; }));
        feed(batcher, {6, 7});
    });
    withinWatchdog(5000ms, "getNextBatch", [&] { return batcher.getNextBatch(batch); });
    feeder.join();
    EXPECT_EQ(timestampsOf(batch), (std::vector<u64>{5, 6}));
}

// Captureless lambdas convert to this function pointer, so one table can drive both ways of
// stopping.
struct ReleaseCase {
    const char* name;
    void (*release)(EventBatcher&);
};

TEST(EventBatcherTest, AStopJustBeforeTheWaitReleasesTheCaller)
{
    const ReleaseCase cases[] = {
        {"end", [](EventBatcher& b) { b.end(); }},
        {"releaseWaiters", [](EventBatcher& b) { b.releaseWaiters(); }},
    };
    for (const auto& c : cases) {
        EventBatcher batcher;
        batcher.setBatchEventsTime(10);
        batcher.begin();
        // With a window of 10, the event at 115 lies past 100 + 10, so it cuts [100], which
        // becomes ready.
        feed(batcher, {100, 115}); // ready: [100]
        // The stop runs from inside the before-wait hook, between the caller's check and its wait.
        // The caller must still notice it and return the ready batch instead of blocking.
        batcher.setBeforeWaitHook([&] { c.release(batcher); });
        std::vector<Event2D> batch;
        EXPECT_TRUE(withinWatchdog(5000ms, c.name, [&] { return batcher.getNextBatch(batch); })) << c.name;
        EXPECT_EQ(timestampsOf(batch), (std::vector<u64>{100})) << c.name;
    }
}

// No events are fed, so both waiters can only be woken by end. Each gets true with an empty batch.
TEST(EventBatcherTest, OneStopReleasesEveryWaiterOfBothModes)
{
    EventBatcher batcher;
    Waiter waiter(batcher);
    batcher.setBatchEventsNum(4);
    batcher.begin();
    std::atomic<int> released{0};
    auto wait = [&] {
        std::vector<Event2D> batch;
        EXPECT_TRUE(batcher.getNextBatch(batch));
        EXPECT_TRUE(batch.empty());
        ++released;
    };
    withinWatchdog(5000ms, "two waiters", [&] {
        std::thread a(wait);
        std::thread b(wait);
        // Two before-wait calls mean both threads reached the wait before end is called.
        EXPECT_TRUE(waitFor([&] { return waiter.aboutToWait.load() == 2; }));
        // Both are waiting or about to; the stop must reach both.
        batcher.end();
        a.join();
        b.join();
    });
    EXPECT_EQ(released.load(), 2);
}

TEST(EventBatcherTest, ACallAfterTheStopReturnsAtOnce)
{
    EventBatcher batcher;
    batcher.setBatchEventsNum(2);
    batcher.begin();
    feed(batcher, {1, 2, 3});
    batcher.end();
    std::vector<Event2D> batch;
    EXPECT_TRUE(withinWatchdog(5000ms, "after stop", [&] { return batcher.getNextBatch(batch); }));
    // After end, the first call returns the completed [1, 2] at once. The filling [3] is not
    // returned.
    EXPECT_EQ(timestampsOf(batch), (std::vector<u64>{1, 2}));
    // The batch already handed out is not returned again: a second call returns true with nothing.
    EXPECT_TRUE(withinWatchdog(5000ms, "after stop, again", [&] { return batcher.getNextBatch(batch); }));
    EXPECT_TRUE(batch.empty());
}

TEST(EventBatcherTest, StressEveryBatchIsWholeAndInOrder)
{
    constexpr u64 n = 64;
    EventBatcher batcher;
    batcher.setBatchEventsNum(n);
    batcher.begin();
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<Event2D> range;
        u64 t = 0;
        for (int round = 0; round < 20000; ++round) {
            range.clear();
            // Range sizes cycle from 1 to 97 events with consecutive timestamps from 0. Cuts at 64
            // therefore fall at every position inside a range, and each completed batch starts at
            // a multiple of 64.
            const int size = 1 + round % 97;
            for (int i = 0; i < size; ++i) {
                range.emplace_back(0, 0, 0, t++);
            }
            batcher.addEvents(range.data(), range.data() + range.size());
        }
        done = true;
        batcher.end();
    });
    u64 lastSeen = 0;
    bool first = true;
    std::vector<Event2D> batch;
    withinWatchdog(30000ms, "stress", [&] {
        // done is set before end, so the loop keeps taking batches until end stops the batcher.
        // After that, calls return at once.
        while (!done.load() || batcher.isRunning()) {
            ASSERT_TRUE(batcher.getNextBatch(batch));
            if (batch.empty()) {
                continue;
            }
            ASSERT_EQ(batch.size(), n);
            ASSERT_EQ(batch.front().timestamp % n, 0u);
            for (size_t i = 1; i < batch.size(); ++i) {
                ASSERT_EQ(batch[i].timestamp, batch[i - 1].timestamp + 1);
            }
            // Batches may be skipped while the consumer is busy, but never repeated or reordered,
            // so each first timestamp must exceed the last one seen.
            ASSERT_TRUE(first || batch.front().timestamp > lastSeen);
            lastSeen = batch.back().timestamp;
            first = false;
        }
    });
    producer.join();
    // At least one whole batch must have been received.
    EXPECT_FALSE(first);
}

} // namespace
