/*
 * Checks BatchStorage's two growth helpers. growTo must reserve at least the requested capacity
 * while keeping the events already held, and must leave the storage in place when it is already
 * large enough. nextCapacity must choose the next capacity from what is held, what is needed, an
 * estimate and a size already seen.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "camera/BatchStorage.h"
#include "BatchingCases.h"

using namespace tavrion;

namespace {

TEST(BatchStorageTest, GrowingKeepsTheEventsAndReachesTheCapacity)
{
    std::vector<Event2D> batch = eventsAt({1, 2, 3});
    BatchStorage::growTo(batch, 5'000'000); // large enough for the large-page path
    EXPECT_GE(batch.capacity(), 5'000'000u);
    EXPECT_EQ(timestampsOf(batch), (std::vector<u64>{1, 2, 3}));
    const Event2D* data = batch.data();
    BatchStorage::growTo(batch, 10); // enough already: nothing moves
    EXPECT_EQ(batch.data(), data);
    batch.resize(5'000'000, Event2D(1, 2, 1, 9)); // the populated storage is ordinary memory
    EXPECT_EQ(batch.back().timestamp, 9u);
}

TEST(BatchStorageTest, NextCapacityDoublesTrustsBoundedEstimatesAndKnownSizes)
{
    struct Case {
        const char* name;
        size_t held, needed, expected, known, capacity;
    };
    const size_t max = std::numeric_limits<size_t>::max();
    // In the saturating case, doubling max / 2 + 1 would pass the size_t maximum, so the expected
    // capacity stops at max instead of wrapping.
    const Case cases[] = {
        {"first growth, no estimate", 0, 10, 0, 0, 10},
        {"doubling", 100, 101, 0, 0, 200},
        {"an estimate above doubling", 100, 101, 1000, 0, 1000},
        {"an absurd estimate is bounded", 0, 10, max, 0, 640},
        {"a size already seen wins", 0, 10, 20, 5000, 5000},
        {"doubling saturates", max / 2 + 1, max / 2 + 2, 0, 0, max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchStorage::nextCapacity(c.held, c.needed, c.expected, c.known), c.capacity) << c.name;
    }
}

} // namespace
