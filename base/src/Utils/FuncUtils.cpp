// Number, IPv4, code-page and byte-order helpers.
#include "tavrion/FuncUtils.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "Utils/UsbRestart.h"

namespace tavrion {

namespace {

// Adds leading '0' characters up to `width`. A text that is already long enough, or a width of
// zero or less, comes back unchanged: "7" at width 3 gives "007".
std::string padLeft(std::string text, int width)
{
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `bad` set to the length of its invalid
// beginning (at least one byte), which is replaced as a whole.
std::size_t utf8SequenceAt(const std::string& text, std::size_t i, std::size_t& bad)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // `bad` starts at 1, so a rejected lead byte is skipped on its own. Each accepted continuation
    // byte grows it. For E2 82 followed by 'A', `bad` ends as 2 and both bytes are replaced
    // together.
    bad = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing beyond U+10FFFF
        }
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            return 0;
        }
        const unsigned char c = byte(i + k);
        // Only the second byte has a narrowed range. Every later continuation byte allows 80..BF.
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        if (c < min || c > max) {
            return 0;
        }
        bad = k + 1;
    }
    return length;
}

} // namespace

std::string hexToString(int value, int width)
{
    char digits[16];
    // The cast to unsigned prints negative values as their bit pattern, so -1 gives FFFFFFFF. The
    // buffer holds the eight digits of a 32-bit value.
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(value));
    return padLeft(digits, width);
}

std::string intToString(int value, int width)
{
    // Padding goes in front of any minus sign: -5 at width 4 gives "00-5".
    return padLeft(std::to_string(value), width);
}

std::string ipToString(u32 ip)
{
    // The most significant byte comes first, so 0xC0A80001 becomes 192.168.0.1.
    const u8 bytes[4] = {static_cast<u8>(ip >> 24), static_cast<u8>(ip >> 16), static_cast<u8>(ip >> 8),
        static_cast<u8>(ip)};
    return ipToString(bytes);
}

std::string ipToString(const u8 bytes[4])
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

bool isValidIP(const std::string& text)
{
    std::string_view rest = text;
    // A single trailing dot is tolerated, so "1.2.3.4." passes. "1.2.3.4.." still leaves an empty
    // group and fails.
    if (!rest.empty() && rest.back() == '.') {
        rest.remove_suffix(1);
    }
    int groups = 0;
    for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view group = rest.substr(0, dot);
        // The size check comes before the digits are summed, so `value` stays below 1000. A fifth
        // group fails at once.
        if (group.empty() || group.size() > 3 || ++groups > 4) {
            return false;
        }
        int value = 0;
        for (const char c : group) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        // Leading zeros are refused: "01" fails while "0" passes.
        if ((group.size() > 1 && group[0] == '0') || value > 255) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return groups == 4;
        }
        rest.remove_prefix(dot + 1);
    }
}

int stringToIP(const std::string& text)
{
    u32 ip = 0;
    std::size_t start = 0;
    // Groups as a line reader splits them: a final "." opens no further group.
    for (int group = 0; group < 4 && start < text.size(); ++group) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            dot = text.size();
        }
        // std::stoi throws invalid_argument or out_of_range for a group that is not a number. It
        // stops at the first non-digit, so "1x" reads as 1.
        const int value = std::stoi(text.substr(start, dot - start));
        // Only the low byte of each value is kept, so 256 gives 0. Fewer than four groups leave
        // the low bytes zero: "10.1" gives 0x0A010000.
        ip |= static_cast<u32>(value & 0xFF) << (8 * (3 - group));
        start = dot + 1;
    }
    return static_cast<int>(ip);
}

std::string local8bitToUtf8(const std::string& text)
{
    // The narrow code page is UTF-8 here: the text is only checked.
    std::size_t bad = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i, bad);
        if (length == 0) {
            // The first malformed sequence aborts the whole call; no partial text is returned.
            throw std::runtime_error("MultiByteToWideChar failed.");
        }
        i += length;
    }
    return text;
}

std::string utf8ToLocal8Bit(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i, bad);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for each invalid sequence
            // Skips the whole invalid beginning measured in `bad`. A truncated three-byte sequence
            // therefore yields one U+FFFD, not two.
            i += bad;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

u32 bufToU32BE(const u8* p)
{
    // Reads four bytes as big-endian, so `p` must point to at least four readable bytes. For
    // example, 12 34 56 78 gives 0x12345678.
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8
        | static_cast<u32>(p[3]);
}

void convertEndian(std::vector<u8>& data)
{
    // Whole 16-bit words only; an odd last byte has no partner and stays.
    const std::size_t pairs = data.size() / 2;
    u8* p = data.data();
    for (std::size_t i = 0; i < pairs; ++i, p += 2) {
        std::swap(p[0], p[1]);
    }
}

bool restartUSBDevice(u16 vendorId, u16 productId)
{
    // Searches under the usual sysfs mount point; the actual work is done by
    // restartUsbDeviceUnder.
    return detail::restartUsbDeviceUnder("/sys", vendorId, productId);
}

} // namespace tavrion
