/*
 * Checks that binarySearchTimestamp returns the first event whose timestamp is not below the given
 * time, or the range's end when no event qualifies, through both its const and its mutable pointer
 * overloads, and that an empty range gives back its own end pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavrion/BinarySearchTimestamp.h"

using namespace tavrion;

namespace {

// Each event gets its own x, so events at equal times can still be told apart.
std::vector<Event2D> eventsAt(std::initializer_list<u64> times)
{
    std::vector<Event2D> events;
    u16 x = 0;
    for (u64 t : times) {
        events.emplace_back(x++, 0, 0, t);
    }
    return events;
}

TEST(BinarySearchTimestamp, FindsTheFirstEventAtOrAfterTheTime)
{
    struct Case {
        std::vector<u64> times;
        u64 t;
        std::ptrdiff_t expected; // index; size() means last
    };
    // In the run 5,7,7,7,7,9 a search for 7 must give index 1, the first of the run, and a search
    // for 8 must give 5, the 9.
    const Case cases[] = {
        {{}, 5, 0},
        {{1, 2, 3}, 10, 3},              // all below
        {{10, 20, 30}, 5, 0},            // all above
        {{10, 20, 30}, 10, 0},           // equal to the first
        {{10, 20, 30}, 30, 2},           // equal to the last
        {{10, 20, 30}, 21, 2},           // between
        {{5, 7, 7, 7, 7, 9}, 7, 1},      // the first of a run of equal times
        {{5, 7, 7, 7, 7, 9}, 8, 5},      // just after the run
        {{7, 7, 7, 7}, 7, 0},            // all equal
        {{7, 7, 7, 7}, 8, 4},
        {{0, 0, u64(-1)}, u64(-1), 2},   // the largest time
    };
    for (const auto& c : cases) {
        std::vector<Event2D> events;
        for (u64 t : c.times) {
            events.emplace_back(0, 0, 0, t);
        }
        SCOPED_TRACE(::testing::PrintToString(c.times) + " t=" + std::to_string(c.t));
        const Event2D* first = events.data();
        const Event2D* last = first + events.size();
        EXPECT_EQ(binarySearchTimestamp(first, last, c.t) - first, c.expected);
        Event2D* mutableFirst = events.data();
        // The same cases go through the non-const overload, which must agree with the const one.
        EXPECT_EQ(binarySearchTimestamp(mutableFirst, mutableFirst + events.size(), c.t) - mutableFirst, c.expected);
    }
}

TEST(BinarySearchTimestamp, AnEmptyRangeGivesLast)
{
    auto events = eventsAt({1, 2});
    const Event2D* p = events.data() + 1;
    EXPECT_EQ(binarySearchTimestamp(p, p, 0), p);
    // A null pair counts as an empty range and comes back as null.
    EXPECT_EQ(binarySearchTimestamp(static_cast<const Event2D*>(nullptr), nullptr, 3), nullptr);
}

} // namespace
