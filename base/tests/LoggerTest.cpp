/*
 * Tests the logger singleton through its console output. Each test captures standard output, calls
 * log_ directly with a chosen level, file and line, and parses every captured line into its level
 * and message. The fixture sets the level to Info before and after each test, because the level is
 * shared state of the single instance and would otherwise carry over between tests. The cases
 * cover level filtering, the file and line prefix on debug and trace lines, printf formatting and
 * truncation, and logging from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CapturedStdout.h"
#include "tavrion/Logger.h"

namespace tavrion {
namespace {

using test::CapturedStdout;

// "[hh:mm:ss.mmm] [level] message": the level and the message of one console line.
struct Line {
    std::string level;
    std::string message;
};

std::vector<Line> parse(const std::vector<std::string>& lines)
{
    // The time stamp has two-digit hours, minutes and seconds and three-digit milliseconds, and
    // the level is lower case. Group 1 is the level and group 2 the message.
    static const std::regex pattern(R"(^\[\d{2}:\d{2}:\d{2}\.\d{3}\] \[([a-z]+)\] (.*)$)");
    std::vector<Line> out;
    for (const auto& line : lines) {
        std::smatch m;
        // EXPECT rather than ASSERT keeps going, so a line that does not match still adds an entry
        // with an empty level and message.
        EXPECT_TRUE(std::regex_match(line, m, pattern)) << "not a log line: " << line;
        out.push_back({m[1], m[2]});
    }
    return out;
}

class LoggerTest : public testing::Test {
protected:
    void SetUp() override { logger.setLogLevel(Info); }
    void TearDown() override { logger.setLogLevel(Info); }

    Logger& logger = Logger::Instance();
};

struct Case {
    const char* name;
    // Plain ints allow a level outside the enum, such as 9, to be given.
    int threshold;
    int level;
    const char* file;
    const char* text;
    const char* expectedLevel; // nullptr: nothing printed
    const char* expectedMessage;
};

TEST_F(LoggerTest, ConsoleLines)
{
    // Warn prints as "warning". Debug and trace lines get "[base name]:[line]:" in front, where
    // the base name follows the last "/" or "\" and is empty when the path ends in one. A level of
    // 9 prints as info, and braces print as they stand.
    const Case cases[] = {
        {"debug dropped at the default level", Info, Debug, "a.cpp", "hidden", nullptr, nullptr},
        {"trace dropped at the default level", Info, Trace, "a.cpp", "hidden", nullptr, nullptr},
        {"info at the default level", Info, Info, "/src/a.cpp", "shown", "info", "shown"},
        {"warn shows no file", Info, Warn, "/src/a.cpp", "careful", "warning", "careful"},
        {"error", Info, Error, "/src/a.cpp", "bad", "error", "bad"},
        {"critical", Info, Critical, "/src/a.cpp", "worse", "critical", "worse"},
        {"debug with base name and line", Debug, Debug, "/work/src/camera/Engine.cpp", "msg", "debug",
            "[Engine.cpp]:[56]:msg"},
        {"trace with base name and line", Trace, Trace, "Engine.cpp", "t", "trace", "[Engine.cpp]:[56]:t"},
        {"backslash path", Debug, Debug, "C:\\a\\b.cpp", "win", "debug", "[b.cpp]:[56]:win"},
        {"mixed separators", Debug, Debug, "C:\\a/b\\c.cpp", "mix", "debug", "[c.cpp]:[56]:mix"},
        {"path without separators is the base name", Debug, Debug, "plain", "p", "debug", "[plain]:[56]:p"},
        {"path ending in a separator", Debug, Debug, "dir/", "e", "debug", "[]:[56]:e"},
        {"info dropped at error", Error, Info, "a.cpp", "hidden", nullptr, nullptr},
        {"warn dropped at error", Error, Warn, "a.cpp", "hidden", nullptr, nullptr},
        {"error shown at error", Error, Error, "a.cpp", "kept", "error", "kept"},
        {"level 9 prints at info", Info, 9, "a.cpp", "nine", "info", "nine"},
        {"braces print as they stand", Info, Info, "a.cpp", "{} {0} {:d} {", "info", "{} {0} {:d} {"},
        {"braces in a debug path", Debug, Debug, "/x/{}.cpp", "{}", "debug", "[{}.cpp]:[56]:{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logger.setLogLevel(static_cast<LogLevelType>(c.threshold));
        CapturedStdout out;
        // The text goes through "%s", so only the format string is interpreted and the text prints
        // as given.
        logger.log_(static_cast<LogLevelType>(c.level), c.file, 56, "%s", c.text);
        const auto lines = parse(out.lines());
        if (c.expectedLevel == nullptr) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.expectedLevel);
        EXPECT_EQ(lines[0].message, c.expectedMessage);
    }
}

TEST_F(LoggerTest, FormatsPrintfStyleAndCutsAt1023Characters)
{
    CapturedStdout out;
    logger.log_(Info, __FILE__, __LINE__, "%d-%s-%04x", 42, "x", 255);
    const std::string longText(2000, 'a');
    // Of the 2000 characters, only the first 1023 are expected to be printed.
    logger.log_(Info, __FILE__, __LINE__, "%s", longText.c_str());
    const auto lines = parse(out.lines());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "42-x-00ff");
    EXPECT_EQ(lines[1].message, std::string(1023, 'a'));
}

TEST_F(LoggerTest, LevelIsStoredAsGiven)
{
    EXPECT_EQ(logger.getLogLevel(), Info);
    logger.setLogLevel(Error);
    EXPECT_EQ(logger.getLogLevel(), Error);

    // An unknown level is kept as the current level and filters like info.
    logger.setLogLevel(static_cast<LogLevelType>(9));
    // The stored value comes back as 9 even though no named level has it.
    EXPECT_EQ(static_cast<int>(logger.getLogLevel()), 9);
    CapturedStdout out;
    logger.log_(Debug, "a.cpp", 1, "hidden");
    logger.log_(Info, "a.cpp", 1, "shown");
    const auto lines = parse(out.lines());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "shown");
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string payload(300, 'p');
    CapturedStdout out;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread takes its own index t by value and everything else by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                logger.log_(Info, __FILE__, __LINE__, "thread %d line %d %s", t, i, payload.c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = parse(out.lines());
    // 8 threads of 200 lines give 1600 lines, each of which must match in full, so no line was
    // lost or mixed with another.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::set<std::string> seen;
    const std::regex message(R"(thread \d line \d+ p{300})");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line.message, message)) << line.message;
        // The text before " p" names the thread and line, so 1600 distinct prefixes mean no line
        // was printed twice.
        seen.insert(line.message.substr(0, line.message.find(" p")));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

// Run under ThreadSanitizer: the level is read by every logging thread while another changes it.
TEST_F(LoggerTest, LevelChangesRaceLoggingThreads)
{
    CapturedStdout out;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&] {
            // A thread stops after 500 rounds or as soon as stop is set.
            for (int i = 0; i < 500 && !stop.load(); ++i) {
                logger.log_(Debug, __FILE__, __LINE__, "debug %d", i);
                logger.log_(Warn, __FILE__, __LINE__, "warn %d", i);
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        // The level alternates between Debug and Error while the threads log, and getLogLevel is
        // also read so that concurrent reads are exercised.
        logger.setLogLevel(i % 2 == 0 ? Debug : Error);
        (void)logger.getLogLevel();
    }
    stop = true;
    for (auto& thread : loggers) {
        thread.join();
    }
    // At Debug both calls print and at Error neither does, so only debug and warning lines can
    // appear.
    for (const auto& line : parse(out.lines())) {
        EXPECT_TRUE(line.level == "debug" || line.level == "warning") << line.level;
    }
}

} // namespace
} // namespace tavrion
