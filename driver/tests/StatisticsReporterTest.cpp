#include <gtest/gtest.h>

#include <atomic>

#include "tavrion/StatisticsReporter.h"

using tavrion::StatisticsReporter;
using tavrion::TrStatisticInfo;

// A stream stopped before its statistics thread first ran still gets the final report that a
// stop promises; the thread then ends on its own.
TEST(StatisticsReporter, AStopBeforeTheThreadRunsStillGetsTheFinalReport)
{
    StatisticsReporter reporter;
    std::atomic<int> reports{0};
    std::atomic<uint64_t> lastEvents{0};
    reporter.setCallback([&](TrStatisticInfo info) {
        lastEvents = info.eventRate;
        ++reports;
    });
    // The flag is already clear when the thread starts: the stop came first.
    reporter.start([] { return false; }, [] { return TrStatisticInfo(10, 20); });
    reporter.wake();
    ASSERT_TRUE(reporter.join());
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(lastEvents.load(), 20u);
}
