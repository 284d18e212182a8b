/*
 * Checks the number, IP address, code page and byte order helpers against fixed expected values.
 * It also runs the USB restart routine against a fake sysfs tree built in a temporary folder. The
 * UsbRestartTest fixture creates the tree in SetUp and adds device folders holding id and
 * authorized files. It then calls detail::restartUsbDeviceUnder with standard output captured and
 * cuts each console line down to its message, so a test can compare the exact sequence of
 * messages. TearDown deletes the tree after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CapturedStdout.h"
#include "Utils/UsbRestart.h"
#include "tavrion/FuncUtils.h"

namespace tavrion {
namespace {

namespace fs = std::filesystem;

TEST(NumberText, PadsWithZerosToTheWidth)
{
    EXPECT_EQ(hexToString(255, 4), "00FF");
    // The width only pads. -1 prints as its 32-bit pattern, eight F digits, which is already
    // longer than 2. A zero or negative width, as in the next two checks, adds nothing.
    EXPECT_EQ(hexToString(-1, 2), "FFFFFFFF");
    EXPECT_EQ(hexToString(0xABC, 0), "ABC");
    EXPECT_EQ(hexToString(0, -3), "0");
    // Zeros go in front of the whole text, sign included, so -5 at width 4 becomes 00-5. The
    // minimum int checks that the most negative value still prints in full.
    EXPECT_EQ(intToString(-5, 4), "00-5");
    EXPECT_EQ(intToString(42, 5), "00042");
    EXPECT_EQ(intToString(123456, 2), "123456");
    EXPECT_EQ(intToString(-2147483647 - 1, 0), "-2147483648");
}

TEST(IpText, WritesBytesMostSignificantFirst)
{
    // 0xC0A80001 splits into the bytes C0, A8, 00, 01, which are 192, 168, 0 and 1, highest byte
    // first.
    EXPECT_EQ(ipToString(0xC0A80001u), "192.168.0.1");
    EXPECT_EQ(ipToString(0xFFFFFFFFu), "255.255.255.255");
    const u8 bytes[4] = {10, 0, 0, 254};
    // The array overload reads the bytes in array order.
    EXPECT_EQ(ipToString(bytes), "10.0.0.254");
}

TEST(IpText, ValidatesDottedTexts)
{
    // One trailing dot is accepted. Leading zeros, fewer or more than four groups, a value above
    // 255 or too large for an int, empty groups, signs and surrounding spaces are rejected.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.1", true},
        {"192.168.1.1.", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.01.1", false},
        {"192.168.1", false},
        {"192.168.1.256", false},
        {"1.2.3.4.5", false},
        {"192.168.1.99999999999", false},
        {"192.168.1.999999999999999999999999999999", false},
        {"1.2.3.4..", false},
        {".1.2.3.4", false},
        {"1..3.4", false},
        {"x.1.1.1", false},
        {"1.2.3.-4", false},
        {"1.2.3.+4", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"", false},
        {".", false},
    };
    for (const auto& c : cases) {
        // The text is streamed into the failure message so that a failing case names itself.
        EXPECT_EQ(isValidIP(c.text), c.valid) << '"' << c.text << '"';
    }
}

TEST(IpText, ConvertsGroupsAsStoiDoes)
{
    EXPECT_EQ(static_cast<u32>(stringToIP("192.168.1.10")), 0xC0A8010Au);
    // Each group is parsed like std::stoi and only its low byte is kept. 300 is 0x12C, so the top
    // byte becomes 0x2C; -1 below likewise leaves 0xFF.
    EXPECT_EQ(static_cast<u32>(stringToIP("300.0.0.1")), 0x2C000001u);
    // Groups fill from the most significant byte, so missing groups stay zero and a fifth group is
    // ignored. Leading spaces are skipped and a group stops at its first non-digit, so " 1.2x.3.4"
    // still gives 1.2.3.4.
    EXPECT_EQ(static_cast<u32>(stringToIP("10.1")), 0x0A010000u);
    // An empty text yields 0 rather than an exception.
    EXPECT_EQ(stringToIP(""), 0);
    EXPECT_EQ(static_cast<u32>(stringToIP("1.2.3.4.5")), 0x01020304u);
    EXPECT_EQ(static_cast<u32>(stringToIP(" 1.2x.3.4")), 0x01020304u);
    EXPECT_EQ(static_cast<u32>(stringToIP("1.2.3.")), 0x01020300u);
    EXPECT_EQ(static_cast<u32>(stringToIP("-1.0.0.0")), 0xFF000000u);

    // A group with no digits throws std::invalid_argument and a group beyond int throws
    // std::out_of_range, the same exceptions std::stoi raises.
    EXPECT_THROW(stringToIP("x.1.1.1"), std::invalid_argument);
    EXPECT_THROW(stringToIP("1..1.1"), std::invalid_argument);
    EXPECT_THROW(stringToIP("1.1.1.99999999999"), std::out_of_range);
}

TEST(CodePage, ValidUtf8PassesUnchanged)
{
    // Texts that are already valid UTF-8, four-byte sequences included, must come back byte for
    // byte in both directions.
    for (const std::string text : {"", "plain ASCII path/file.raw", "Aufnahmen/Grüße.raw", "录像/相机.mp4",
             "\xF0\x9F\x98\x80 emoji", "\xEF\xBF\xBF"}) {
        EXPECT_EQ(local8bitToUtf8(text), text);
        EXPECT_EQ(utf8ToLocal8Bit(text), text);
    }
}

TEST(CodePage, InvalidUtf8ThrowsOneWayAndIsReplacedTheOther)
{
    // Each input is invalid UTF-8. The replaced text shows how many replacement sequences the
    // lenient direction emits: one for a truncated sequence, but one per byte for the overlong,
    // surrogate and out-of-range forms. The last case is built with an explicit length so its zero
    // byte stays in the text.
    const struct {
        std::string text;
        std::string replaced;
    } cases[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"}, // cut short at the end
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xE6\x97" "x", "\xEF\xBF\xBD" "x"}, // one replacement for the truncated sequence
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // beyond U+10FFFF
        {std::string("\0\x80", 2), std::string("\0\xEF\xBF\xBD", 4)},
    };
    for (const auto& c : cases) {
        // local8bitToUtf8 must reject every case with a std::runtime_error carrying exactly this
        // message; returning normally counts as a failure.
        try {
            local8bitToUtf8(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "MultiByteToWideChar failed.");
        }
        EXPECT_EQ(utf8ToLocal8Bit(c.text), c.replaced);
    }
}

TEST(CodePage, ConvertedPathOpensTheFile)
{
    // The process id keeps this folder apart from other test processes running at the same time.
    const fs::path folder = fs::temp_directory_path() / ("tavrion-cp-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string name = (folder / "Aufnahme-Grüße-录像.raw").string();
    {
        // The file is written through one conversion and read back through the other, so both must
        // give a name that opens the same file. The braces close the stream before the file is
        // read.
        std::ofstream out(utf8ToLocal8Bit(name), std::ios::binary);
        out << "data";
    }
    std::ifstream in(local8bitToUtf8(name), std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "data");
    fs::remove_all(folder);
}

TEST(ByteOrder, ReadsBigEndianAndSwapsPairs)
{
    const u8 bytes[4] = {0x12, 0x34, 0x56, 0x78};
    // The first byte lands in the highest bits, and a 0xFF high byte must not sign-extend.
    EXPECT_EQ(bufToU32BE(bytes), 0x12345678u);
    const u8 high[4] = {0xFF, 0, 0, 1};
    EXPECT_EQ(bufToU32BE(high), 0xFF000001u);

    std::vector<u8> even = {1, 2, 3, 4};
    convertEndian(even);
    EXPECT_EQ(even, (std::vector<u8>{2, 1, 4, 3}));
    // With an odd length the last byte has no partner and stays where it is; an empty vector stays
    // empty.
    std::vector<u8> odd = {1, 2, 3};
    convertEndian(odd);
    EXPECT_EQ(odd, (std::vector<u8>{2, 1, 3}));
    std::vector<u8> none;
    convertEndian(none);
    EXPECT_TRUE(none.empty());
}

// A fake sysfs tree: <root>/bus/usb/devices/<name>/{idVendor,idProduct,authorized}.
class UsbRestartTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Removing first clears a tree left by an earlier run with the same process id.
        root_ = fs::temp_directory_path() / ("tavrion-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(devices());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path devices() const { return root_ / "bus" / "usb" / "devices"; }

    // Each value is written with a trailing newline as sysfs shows it, and authorized starts at 1.
    fs::path addDevice(const std::string& name, const std::string& vendor, const std::string& product)
    {
        const fs::path folder = devices() / name;
        fs::create_directories(folder);
        std::ofstream(folder / "idVendor") << vendor << "\n";
        std::ofstream(folder / "idProduct") << product << "\n";
        std::ofstream(folder / "authorized") << "1\n";
        return folder;
    }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    }

    // Console lines look like "[time] [level] message". The inner find locates the first "] ", the
    // outer find locates the second, and substr keeps only what follows it.
    std::vector<std::string> restart(u16 vendor, u16 product, bool& result)
    {
        test::CapturedStdout out;
        result = detail::restartUsbDeviceUnder(root_.string(), vendor, product);
        std::vector<std::string> messages;
        for (const auto& line : out.lines()) {
            messages.push_back(line.substr(line.find("] ", line.find("] ") + 2) + 2));
        }
        return messages;
    }

    fs::path root_;
};

TEST_F(UsbRestartTest, RestartsTheFirstMatchingDeviceInNameOrder)
{
    // "1-1" is added after "1-2" but sorts first, so the test expects it to be chosen. The
    // interface folder without id files is passed over, and the "1-2" entry has no authorized
    // file.
    addDevice("usb1", "1d6b", "0002");
    const fs::path second = addDevice("1-2", "04b4", "00f5");
    const fs::path first = addDevice("1-1", "04b4", "00f5");
    fs::create_directories(devices() / "1-1:1.0"); // an interface: no ids
    fs::remove(second / "authorized"); // never touched

    bool ok = false;
    // After the restart the chosen device's authorized file must read 1, and the found device is
    // logged with upper-case hex ids.
    const auto messages = restart(0x04b4, 0x00f5, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(read(first / "authorized"), "1");
    EXPECT_EQ(messages, (std::vector<std::string>{"Restart USB device: 04b4:00f5",
                            "Found USB device: USB\\VID_04B4&PID_00F5", "Restart USB device success."}));
}

TEST_F(UsbRestartTest, UnknownIdsFindNothing)
{
    addDevice("1-1", "04b4", "00f5");
    bool ok = true;
    // A product id one higher matches nothing, so only the opening message is logged and the
    // result is false.
    const auto messages = restart(0x04b4, 0x00f6, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages, (std::vector<std::string>{"Restart USB device: 04b4:00f6"}));
}

TEST_F(UsbRestartTest, MissingSysfsIsReported)
{
    fs::remove_all(root_);
    bool ok = true;
    // Ids print as four lower-case hex digits, so 1 and 2 become 0001:0002. With the devices
    // folder gone, the second message must be "SetupDiGetClassDevs failed".
    const auto messages = restart(1, 2, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(messages, (std::vector<std::string>{"Restart USB device: 0001:0002", "SetupDiGetClassDevs failed"}));
}

TEST_F(UsbRestartTest, RefusedWriteIsReportedWithErrno)
{
    const fs::path device = addDevice("1-1", "04b4", "00f5");
    // A folder cannot be written, not even by root.
    fs::remove(device / "authorized");
    // With authorized replaced by a folder, opening it for writing fails with EISDIR, and the
    // third message must end with that errno value.
    fs::create_directory(device / "authorized");

    bool ok = true;
    const auto messages = restart(0x04b4, 0x00f5, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "Disable USB device error: " + std::to_string(EISDIR));
}

} // namespace
} // namespace tavrion
