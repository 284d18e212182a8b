/*
 * Checks that the logger singleton starts at the Info level.
 */
#include <gtest/gtest.h>

#include "tavrion/Logger.h"

namespace tavrion {
namespace {

TEST(LoggerSmoke, DefaultLevelIsInfo)
{
    EXPECT_EQ(Logger::Instance().getLogLevel(), Info);
}

} // namespace
} // namespace tavrion
