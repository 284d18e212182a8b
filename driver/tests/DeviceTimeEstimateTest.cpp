#include <gtest/gtest.h>

#include "tavrion/DeviceTimeEstimate.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

using Clock = DeviceTimeEstimate::Clock;

const Clock::time_point kOrigin = Clock::time_point{} + 1h;

// Host time of device time `deviceMs` when it reaches the host `delayMs` late.
Clock::time_point arrival(int64_t deviceMs, int64_t delayMs)
{
    return kOrigin + std::chrono::milliseconds(deviceMs + delayMs);
}

uint64_t us(int64_t ms)
{
    return static_cast<uint64_t>(ms) * 1000;
}

TEST(DeviceTimeEstimate, KnowsNothingBeforeItsFirstSample)
{
    DeviceTimeEstimate estimate;
    EXPECT_FALSE(estimate.hostTime(5));
    estimate.sample(arrival(10, 3), us(10));
    estimate.clear();
    EXPECT_FALSE(estimate.hostTime(5));
}

TEST(DeviceTimeEstimate, TheLeastDelayedSampleSetsTheOffsetAndLateOnesNeverMoveIt)
{
    DeviceTimeEstimate estimate;
    // Delays of 1 ms with bursts of 40 and 250 ms, as an event thread under load delivers them.
    const int64_t delays[] = {5, 1, 40, 1, 250, 3, 1, 17};
    int64_t t = 0;
    for (const int64_t delay : delays) {
        t += 33;
        estimate.sample(arrival(t, delay), us(t));
        EXPECT_EQ(*estimate.hostTime(us(t)), arrival(t, delay == 5 ? 5 : 1)) << "at " << t;
    }
    EXPECT_EQ(*estimate.hostTime(us(1000)), arrival(1000, 1));
}

TEST(DeviceTimeEstimate, FollowsAClockThatMovesWithinTwoSpans)
{
    DeviceTimeEstimate estimate;
    estimate.sample(arrival(0, 1), us(0));
    // The device restarted its clock 500 ms back: its samples now look 500 ms more delayed.
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(DeviceTimeEstimate::Span).count();
    int64_t host = 0;
    for (; host <= 2 * span + 100; host += 50) {
        estimate.sample(arrival(host, 1) , us(host - 500));
    }
    EXPECT_EQ(*estimate.hostTime(us(host - 500)), arrival(host, 1));
}

TEST(DeviceTimeEstimate, ForgetsASampleOlderThanTwoSpans)
{
    DeviceTimeEstimate estimate;
    estimate.sample(arrival(0, 1), us(0));
    // A long pause (a stopped stream), then a device clock 300 ms behind.
    estimate.sample(arrival(10'000, 1), us(10'000 - 300));
    EXPECT_EQ(*estimate.hostTime(us(10'000 - 300)), arrival(10'000, 1));
}

} // namespace
