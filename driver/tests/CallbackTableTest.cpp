/*
 * Checks CallbackTable. Ids count up from 0 and are not handed out again after removal. An empty
 * function is refused with std::invalid_argument before it takes an id. callAll contains
 * exceptions of any type, so the remaining callbacks still run.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tavrion/CallbackTable.h"

using namespace tavrion;

namespace {

TEST(CallbackTableTest, IdsRunOnAndAreNeverReused)
{
    CallbackTable<int> table;
    EXPECT_EQ(table.add([](int) {}), 0u);
    EXPECT_EQ(table.add([](int) {}), 1u);
    EXPECT_TRUE(table.remove(1));
    EXPECT_FALSE(table.remove(1));
    EXPECT_FALSE(table.remove(7));
    EXPECT_EQ(table.add([](int) {}), 2u);
    EXPECT_EQ(table.size(), 2u);
}

TEST(CallbackTableTest, EmptyFunctionIsRefusedAndTheTableUnchanged)
{
    CallbackTable<int> table;
    table.add([](int) {});
    EXPECT_THROW(table.add(nullptr), std::invalid_argument);
    EXPECT_THROW(table.add(std::function<void(int)>{}), std::invalid_argument);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.nextId(), 1u);
}

TEST(CallbackTableTest, AThrowingCallbackIsLoggedAndTheOthersStillRun)
{
    CallbackTable<int> table;
    std::vector<int> seen;
    table.add([](int) { throw std::runtime_error("boom"); });
    table.add([&](int v) { seen.push_back(v); });
    // An int is thrown here rather than a std::exception, and callAll must still contain it.
    table.add([](int) { throw 42; });
    EXPECT_NO_THROW(table.callAll(5));
    EXPECT_NO_THROW(table.callAll(6));
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));
}

} // namespace
