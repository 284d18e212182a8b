/*
 * Checks that parseLocalTimeString reads "YYYY-MM-DD hh:mm:ss[.ffffff]" as local time, that
 * timePointToString writes the 26-character form, and that getSysTime matches it. Each case pins
 * TZ through ScopedTimeZone, either to UTC or to a zone with daylight saving. The cases cover the
 * tolerated spacing and surrounding text, truncation of extra digits, the exact errors and their
 * exception types, the representable year range, and round trips across many dates, including
 * local times that are skipped or repeated.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>

#include "ScopedTimeZone.h"
#include "tavrion/FuncUtils.h"

namespace tavrion {
namespace {

using namespace std::chrono;
using test::ScopedTimeZone;

// A POSIX TZ rule with summer time, used wherever daylight saving has to be exercised.
constexpr const char* kDaylightZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Builds the instant that lies `seconds` plus `micros` after the epoch.
system_clock::time_point at(long long seconds, long long micros = 0)
{
    return system_clock::time_point(std::chrono::seconds(seconds)) + microseconds(micros);
}

struct ParseCase {
    const char* text;
    long long seconds; // since the epoch, UTC
    long long micros;
};

TEST(TimeText, ParsesTheTimeTextInUtc)
{
    const ScopedTimeZone zone("UTC0");
    // The cases show that digits past the sixth are dropped (.1234567 gives 123456), a bare dot
    // means zero, and spaces around separators are allowed. Text before and after the timestamp is
    // ignored.
    const ParseCase cases[] = {
        {"2024-05-01 12:30:00.5", 1714566600, 500000},
        {"2024-05-01 12:30:00.1234567", 1714566600, 123456},
        {"2024-05-01 12:30:00", 1714566600, 0},
        {"2024-05-01 12:30:00.", 1714566600, 0},
        {"2024-05-01 12:30:00.000005", 1714566600, 5},
        {"2024 - 05 - 01  12 : 30 : 00", 1714566600, 0},
        {"date: 2024-05-01 12:30:00.25 trailing", 1714566600, 250000},
        {"  2024-05-01   12:30:00.999999", 1714566600, 999999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLocalTimeString(c.text), at(c.seconds, c.micros)) << c.text;
    }
}

TEST(TimeText, RejectsTextsThatHoldNoTime)
{
    const ScopedTimeZone zone("UTC0");
    auto message = [](const std::string& text) {
        try {
            parseLocalTimeString(text);
        } catch (const std::invalid_argument& e) {
            return "invalid_argument: " + std::string(e.what());
        } catch (const std::runtime_error& e) {
            return "runtime_error: " + std::string(e.what());
        }
        return std::string("no exception");
    };
    // Only empty input throws invalid_argument; every other failure is a runtime_error with a
    // distinct message.
    EXPECT_EQ(message(""), "invalid_argument: Time string is empty");
    EXPECT_EQ(message("abc"), "runtime_error: No timestamp found");
    EXPECT_EQ(message("2024/05/01"), "runtime_error: Failed to parse time string: invalid format");
    EXPECT_EQ(message("2024-05-01"), "runtime_error: Failed to parse time string: invalid format");
    EXPECT_EQ(message("2024-13-01 00:00:00"), "runtime_error: Failed to parse time string: invalid format");
    // Dates the clock cannot hold (it counts nanoseconds in 64 bits) are refused, not wrapped.
    EXPECT_EQ(message("4-1-51:5:1"), "runtime_error: Failed to parse time string: date out of range");
    // A 64-bit nanosecond count reaches only about 292 years either side of 1970. So 1600 and 2300
    // are refused, while 1700 and the end of 2250 still fit.
    EXPECT_EQ(message("1600-01-01 00:00:00"), "runtime_error: Failed to parse time string: date out of range");
    EXPECT_EQ(message("2300-01-01 00:00:00"), "runtime_error: Failed to parse time string: date out of range");
    EXPECT_EQ(message("1700-01-01 00:00:00"), "no exception");
    EXPECT_EQ(message("2250-12-31 23:59:59.999999"), "no exception");
}

TEST(TimeText, WritesTwentySixCharactersWithMicroseconds)
{
    const ScopedTimeZone zone("UTC0");
    // Five microseconds are zero-padded to six digits.
    EXPECT_EQ(timePointToString(at(1714566600, 5)), "2024-05-01 12:30:00.000005");
    EXPECT_EQ(timePointToString(at(0)), "1970-01-01 00:00:00.000000");
    // Before the epoch the microseconds still count forward from the whole second.
    EXPECT_EQ(timePointToString(at(-1, 500000)), "1969-12-31 23:59:59.500000");
    // Nanoseconds are truncated, not rounded.
    EXPECT_EQ(timePointToString(at(1714566600) + nanoseconds(999)), "2024-05-01 12:30:00.000000");

    // The current time must have the same fixed 26-character layout.
    const std::string now = getSysTime();
    EXPECT_EQ(now.size(), 26u);
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})"))) << now;
}

TEST(TimeText, SummerAndWinterTextsRoundTripInADaylightSavingZone)
{
    const ScopedTimeZone zone(kDaylightZone);
    const ParseCase cases[] = {
        {"2024-07-15 12:00:00.123456", 1721037600, 123456}, // CEST, UTC+2
        {"2024-01-15 12:00:00.000000", 1705316400, 0}, // CET, UTC+1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLocalTimeString(c.text), at(c.seconds, c.micros)) << c.text;
        // Parsing then writing must give back the text, and writing the expected instant must give
        // the same text.
        EXPECT_EQ(timePointToString(parseLocalTimeString(c.text)), c.text);
        EXPECT_EQ(timePointToString(at(c.seconds, c.micros)), c.text);
    }
}

// Every text the writer produces reads back to the same text, and to the same instant outside the
// repeated hour of autumn, in summer and in winter alike.
TEST(TimeText, WrittenTextsReadBackAcrossTheYears)
{
    for (const char* zoneName : {"UTC0", kDaylightZone}) {
        const ScopedTimeZone zone(zoneName);
        // The step of three days plus 3607 seconds (262807 s) moves the time of day forward on
        // every sample, so the walk covers every hour over the years.
        for (long long seconds = 946684800; seconds < 1893456000; seconds += 86400 * 3 + 3607) {
            // The fraction is seconds * 7919 mod 1000000. Because seconds are positive, it stays
            // within 0..999999 and varies between samples.
            const auto t = at(seconds, (seconds * 7919) % 1000000);
            const std::string text = timePointToString(t);
            ASSERT_EQ(text.size(), 26u);
            ASSERT_EQ(timePointToString(parseLocalTimeString(text)), text) << zoneName;
            // Characters 11 and 12 are the hour. At 02 the text may name either of two instants,
            // so only the text round trip is checked there.
            if (text.substr(11, 2) != "02") { // 02:xx may be the repeated hour
                ASSERT_EQ(parseLocalTimeString(text), t) << zoneName << " " << text;
            }
        }
    }
}

TEST(TimeText, SkippedAndRepeatedLocalTimesGiveAValidTimePoint)
{
    const ScopedTimeZone zone(kDaylightZone);
    // 02:30 does not exist on 31 March 2024 and exists twice on 27 October 2024.
    for (const char* text : {"2024-03-31 02:30:00", "2024-10-27 02:30:00"}) {
        // The test only requires a time point within two hours of the span between the two
        // changeover days, not a particular choice of instant.
        system_clock::time_point t;
        ASSERT_NO_THROW(t = parseLocalTimeString(text)) << text;
        const auto seconds = duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
        EXPECT_GT(seconds, 1711846800 - 7200) << text;
        EXPECT_LT(seconds, 1730000000 + 7200) << text;
    }
}

} // namespace
} // namespace tavrion
