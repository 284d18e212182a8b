/*
 * Tests the DVS file header writer and reader. generateDvsFileHeader is checked against a fixed
 * line list with the current date, serial sanitising and an optional frame start line.
 * readDvsFileHeader is fed headers built as strings and checked for the fields it fills, the
 * stream position where data begins, its standard error text, and the exception type each bad
 * value raises. Cases that depend on the time zone run under ScopedTimeZone so local dates are
 * reproducible.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CapturedStdout.h"
#include "ScopedTimeZone.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/FuncUtils.h"

namespace tavrion {
namespace {

using test::ScopedTimeZone;

// Splits on '\n' with getline. A final line feed adds no empty element, so a 15-line header gives
// 15 entries.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The reader's starting values.
DvsFileInfo readerDefaults()
{
    // Width and height start at 1280 and 720 so each case can tell whether the header changed
    // them.
    DvsFileInfo info{};
    info.width = 1280;
    info.height = 720;
    return info;
}

// The full text the writer should produce. `tail` holds the start time lines that vary per case
// and sits just before "% end".
std::string expectedHeader(const std::string& date, const std::string& serial, const std::string& tail)
{
    return "% camera_integrator_name Tavrion\n"
           "% date " + date + "\n"
           "% evt 3.0\n"
           "% format EVT3; height = 720; width = 1280\n"
           "% generation 4.2\n"
           "% geometry 1280x720\n"
           "% integrator_name Tavrion\n"
           "% plugin_integrator_name Tavrion\n"
           "% plugin_name hal_plugin_tavrion\n"
           "% sensor_generation 4.2\n"
           "% sensor_name IMX646\n"
           "% serial_number " + serial + "\n"
           "% system_ID 53\n" + tail + "% end\n";
}

// The date is on the second line; substr(7) drops the "% date " prefix.
std::string dateOf(const std::string& header)
{
    const auto all = lines(header);
    EXPECT_GE(all.size(), 2u);
    EXPECT_EQ(all[1].rfind("% date ", 0), 0u);
    return all[1].substr(7);
}

TEST(DvsFileHeader, GeneratesFifteenLinesWithoutAFrameStart)
{
    DvsFileInfo info{};
    info.serial_number = "ABC";
    info.dvs_start_timestamp = 12345;
    info.width = 320; // not used: every header describes the 1280 x 720 sensor
    info.height = 320;
    const std::string header = generateDvsFileHeader(info);

    const std::string date = dateOf(header);
    // The regex pins the format down to microseconds. The value itself changes on every run, so it
    // is copied into the expected text.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})"))) << date;
    EXPECT_EQ(header, expectedHeader(date, "ABC", "% dvs_start_timestamp 12345\n"));
    // Fifteen lines: thirteen fixed ones, the dvs start time and "% end".
    EXPECT_EQ(lines(header).size(), 15u);
}

TEST(DvsFileHeader, GeneratesSixteenLinesWithAFrameStart)
{
    DvsFileInfo info{};
    info.dvs_start_timestamp = 1;
    info.aps_start_timestamp = 777;
    const std::string header = generateDvsFileHeader(info);
    const auto all = lines(header);
    ASSERT_EQ(all.size(), 16u);
    // The frame start line sits at index 14, after the dvs start time and before "% end".
    EXPECT_EQ(all[14], "% aps_start_timestamp 777");
    EXPECT_EQ(header, expectedHeader(dateOf(header), "", "% dvs_start_timestamp 1\n% aps_start_timestamp 777\n"));
    EXPECT_EQ(all[11], "% serial_number "); // an empty serial leaves the blank
}

TEST(DvsFileHeader, ControlCharactersOfTheSerialCannotInjectLines)
{
    DvsFileInfo info{};
    info.serial_number = "A\n% evt 2.0\n% end\nB";
    const std::string header = generateDvsFileHeader(info);
    ASSERT_EQ(lines(header).size(), 15u);
    // Each line feed in the serial becomes '_', so the injected "% end" stays inside the serial
    // line.
    EXPECT_EQ(lines(header)[11], "% serial_number A_% evt 2.0_% end_B");

    std::istringstream in(header + "DATA");
    DvsFileInfo read = readerDefaults();
    ASSERT_TRUE(readDvsFileHeader(in, read));
    EXPECT_EQ(read.serial_number, "A_% evt 2.0_% end_B");
    // The reader stops right after the header, so tellg equals the header's length and "DATA" is
    // still unread.
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), header.size());

    // The literal is split so \x01 and \x7F do not absorb the letters after them. CR, other
    // control bytes, DEL and tab all become '_', while '%' stays.
    info.serial_number = std::string("a\rb\x01" "c\x7F" "d\te%f", 11);
    EXPECT_EQ(lines(generateDvsFileHeader(info))[11], "% serial_number a_b_c_d_e%f");
}

TEST(DvsFileHeader, ReadsBackWhatItGenerates)
{
    // A zone with summer time, so the round trip also passes through the reader's daylight saving
    // handling.
    const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    DvsFileInfo info{};
    info.serial_number = "SN-0042";
    info.dvs_start_timestamp = 987654321;
    info.aps_start_timestamp = 1234;
    const std::string header = generateDvsFileHeader(info);

    // Two binary bytes follow the header to show the reader leaves them in the stream.
    std::istringstream in(header + std::string("\x01\x02", 2));
    DvsFileInfo read = readerDefaults();
    ASSERT_TRUE(readDvsFileHeader(in, read));
    EXPECT_EQ(read.width, 1280);
    EXPECT_EQ(read.height, 720);
    EXPECT_EQ(read.serial_number, "SN-0042");
    EXPECT_EQ(read.dvs_start_timestamp, 987654321u);
    EXPECT_EQ(read.aps_start_timestamp, 1234u);
    EXPECT_EQ(in.get(), 0x01);

    // The reader takes the date to ten microseconds.
    const std::string date = dateOf(header);
    // substr(0, 25) keeps five of the six fraction digits, so ".123456" becomes ".123450".
    const std::string tenMicros = date.substr(0, 25) + "0";
    EXPECT_EQ(timePointToString(read.date), tenMicros);
}

// One row of ReadingRules: the input, whether it is accepted, the expected fields, the rest of the
// stream and the expected standard error text.
struct ReadCase {
    const char* name;
    std::string text;
    bool accepted;
    u16 width;
    u16 height;
    const char* serial;
    u64 dvs;
    u64 aps;
    const char* data; // what the stream holds after an accepted header
    const char* standardError;
};

TEST(DvsFileHeader, ReadingRules)
{
    // Rows show several rules. Later format or geometry lines win, and blanks around format keys
    // and values are allowed. An unknown line or "% end " with a trailing blank is ignored. The
    // header ends at "% end" or at the first byte that is not '%'. CR LF line ends or any non-EVT3
    // marker reject the file.
    const ReadCase cases[] = {
        {"geometry", "% geometry 640x480\n% end\nX", true, 640, 480, "", 0, 0, "X", ""},
        {"format after geometry", "% geometry 640x480\n% format EVT3;width=320;height=320\n% end\nD", true, 320, 320, "",
            0, 0, "D", ""},
        {"format sets the size", "% format EVT3;height=480;width=640\n% end\n", true, 640, 480, "", 0, 0, "", ""},
        {"format keys and values with blanks", "% format EVT3; height = 480; width = 640\n% end\n", true, 640, 480, "",
            0, 0, "", ""},
        {"format name with blanks", "% format  EVT3 ;width=320 ;height= 240\n% end\n", true, 320, 240, "", 0, 0, "", ""},
        {"the writer's own format line after its geometry", "% geometry 640x480\n% format EVT3; height = 720; width = 1280\n",
            true, 1280, 720, "", 0, 0, "", ""},
        {"format with blanks before a geometry", "% format EVT3 ; width = 320; height = 320\n% geometry 640x480\n", true,
            640, 480, "", 0, 0, "", ""},
        {"format part without a value is ignored", "% format EVT3;width;x=1\n% end\n", true, 1280, 720, "", 0, 0, "", ""},
        {"later lines override", "% serial_number a\n% serial_number b\n% dvs_start_timestamp 5\n% dvs_start_timestamp 6\n",
            true, 1280, 720, "b", 6, 0, "", ""},
        {"frame start before the header",
            "% aps_start_timestamp 100\n% serial_number S\n% aps_start_timestamp 100\n% end\n\x01", true, 1280, 720, "S",
            0, 100, "\x01", ""},
        {"no header", "EVT data", true, 1280, 720, "", 0, 0, "EVT data", ""},
        {"empty file", "", true, 1280, 720, "", 0, 0, "", ""},
        {"only header lines", "% serial_number Z\n% sensor_name IMX646", true, 1280, 720, "Z", 0, 0, "", ""},
        {"header ends at the first byte that is not %", "% serial_number Z\nrest", true, 1280, 720, "Z", 0, 0, "rest", ""},
        {"unknown lines are ignored", "% whatever 1\n%\n%end\n% end \n% end\nD", true, 1280, 720, "", 0, 0, "D", ""},
        {"lines after the end are data", "% end\n% serial_number late\n", true, 1280, 720, "", 0, 0,
            "% serial_number late\n", ""},
        {"evt 2.0", "% evt 2.0\n% end\n", false, 0, 0, "", 0, 0, "", "Error : detected non-EVT3 input file.''\n"},
        {"format EVT2", "% format EVT2\n% end\n", false, 0, 0, "", 0, 0, "", "Error : detected non-EVT3 input file ''\n"},
        {"format EVT3 with a suffix", "% format EVT3x; width=1\n", false, 0, 0, "", 0, 0, "",
            "Error : detected non-EVT3 input file ''\n"},
        {"CR LF line ends", "% serial_number A\r\n% evt 3.0\r\n% end\r\n", false, 0, 0, "", 0, 0, "",
            "Error : detected non-EVT3 input file.''\n"},
        {"start times at the highest allowed", "% dvs_start_timestamp 4611686018427387904\n% aps_start_timestamp +7\n",
            true, 1280, 720, "", u64{1} << 62, 7, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        DvsFileInfo info = readerDefaults();
        // Standard error is captured per case, so the exact rejection text is compared, including
        // the empty text of accepted cases.
        testing::internal::CaptureStderr();
        const bool accepted = readDvsFileHeader(in, info);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.standardError);
        // ASSERT ends the whole test at the first case judged wrongly, so later rows do not run.
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted) {
            continue;
        }
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.serial_number, c.serial);
        EXPECT_EQ(info.dvs_start_timestamp, c.dvs);
        EXPECT_EQ(info.aps_start_timestamp, c.aps);
        // The rest of the stream is read to its end to show exactly where the header stopped.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.data);
    }
}

// Numbers and dates that do not convert reach the caller as the conversion's exception.
TEST(DvsFileHeader, BadValuesRaiseTheConversionsException)
{
    struct Case {
        const char* line;
        const char* kind;
    };
    // Geometry sides must lie in 1..65535 and start times must not exceed 2^62; values outside
    // these limits raise out_of_range.
    const Case cases[] = {
        {"% geometry 640", "invalid_argument"},
        {"% geometry axb", "invalid_argument"},
        {"% geometry 640x", "invalid_argument"},
        {"% geometry 70000x10", "out_of_range"},
        {"% geometry 0x10", "out_of_range"},
        {"% geometry 10x-1", "out_of_range"},
        {"% geometry 99999999999x10", "out_of_range"},
        {"% format EVT3;width=abc", "invalid_argument"},
        {"% format EVT3;height=65536", "out_of_range"},
        {"% format EVT3;height=", "invalid_argument"},
        {"% dvs_start_timestamp x", "invalid_argument"},
        // std::stoull takes a minus sign and wraps: -1 would be 2^64 - 1.
        {"% dvs_start_timestamp -1", "out_of_range"},
        {"% dvs_start_timestamp  \t-0", "out_of_range"},
        {"% aps_start_timestamp -5", "out_of_range"},
        {"% dvs_start_timestamp 4611686018427387905", "out_of_range"}, // beyond any clock
        {"% aps_start_timestamp 18446744073709551615", "out_of_range"},
        {"% aps_start_timestamp 99999999999999999999999", "out_of_range"},
        {"% date garbage", "runtime_error"},
        {"% date 2024/05/01", "runtime_error"},
        {"% date ", "invalid_argument"},
        {"% date 4-1-51:5:1", "runtime_error"}, // a year the clock cannot hold
    };
    for (const auto& c : cases) {
        // Each bad line is followed by "% end", so only that line can raise.
        std::istringstream in(std::string(c.line) + "\n% end\n");
        DvsFileInfo info = readerDefaults();
        // `kind` stays "none" when nothing is thrown, so a bad value that is silently accepted
        // fails the check.
        std::string kind = "none";
        try {
            readDvsFileHeader(in, info);
        } catch (const std::out_of_range&) {
            kind = "out_of_range";
        } catch (const std::invalid_argument&) {
            kind = "invalid_argument";
        } catch (const std::runtime_error&) {
            kind = "runtime_error";
        }
        EXPECT_EQ(kind, c.kind) << c.line;
    }
}

// Other makers' cameras write "% Date" and no start time; the date must still be read.
TEST(DvsFileHeader, TheDateLineIsReadWhateverTheCaseOfItsKey)
{
    const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Every spelling of the key must give the same local time. The dvs start time stays 0 because
    // the header has none.
    for (const char* key : {"date", "Date", "DATE", "dAtE"}) {
        std::istringstream in(std::string("% ") + key + " 2020-09-25 07:48:29\n% end\n");
        DvsFileInfo info = readerDefaults();
        ASSERT_TRUE(readDvsFileHeader(in, info)) << key;
        EXPECT_EQ(timePointToString(info.date), "2020-09-25 07:48:29.000000") << key;
        EXPECT_EQ(info.dvs_start_timestamp, 0u) << key;
    }
    // Only the key's case is free: "% dates" and "%Date" are other lines.
    for (const char* line : {"% dates 2020-09-25 07:48:29", "%Date 2020-09-25 07:48:29", "% Date:2020-09-25"}) {
        std::istringstream in(std::string(line) + "\n% end\n");
        DvsFileInfo info = readerDefaults();
        ASSERT_TRUE(readDvsFileHeader(in, info)) << line;
        // The default time point shows these lines left the date unset.
        EXPECT_EQ(info.date, std::chrono::system_clock::time_point{}) << line;
    }
}

TEST(DvsFileHeader, AnOverlongLineRejectsTheHeaderWithoutReadingTheFile)
{
    // One '%' then a megabyte with no line feed, so the header line never ends.
    const std::string binary = "%" + std::string(1 << 20, 'b');
    std::istringstream in(binary);
    DvsFileInfo info = readerDefaults();
    test::CapturedStdout out;
    EXPECT_FALSE(readDvsFileHeader(in, info));
    const auto logged = out.lines();
    // Exactly one line is logged to standard output, and it is marked as an error.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("[error] "), std::string::npos) << logged[0];
    // The failed read leaves error flags set, and tellg returns -1 while they are; clearing them
    // lets the position be read.
    in.clear();
    // The position shows the reader gave up after at most 64 KiB plus two bytes instead of
    // consuming the whole megabyte.
    EXPECT_LE(static_cast<std::size_t>(in.tellg()), 64u * 1024u + 2u);
}

} // namespace
} // namespace tavrion
