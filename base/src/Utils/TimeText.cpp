// The system's one time text: local "YYYY-MM-DD hh:mm:ss.uuuuuu".
#include "tavrion/FuncUtils.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tavrion {

namespace {

// Shared by strftime when writing and strptime when reading, so both sides use one layout.
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
// Fraction digits written after the dot. Longer fractions are cut to this many when reading.
constexpr int kMicroDigits = 6;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Drops blanks around '-' and ':' and squeezes every other run of blanks into one.
std::string normaliseBlanks(const std::string& text, std::size_t from)
{
    std::string out;
    out.reserve(text.size() - from);
    std::size_t i = from;
    while (i < text.size()) {
        if (!isBlank(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isBlank(text[end])) {
            ++end;
        }
        // A blank run becomes one space only between other characters and is dropped next to '-'
        // or ':'. For example, "2020 - 09 -25  07 : 48" becomes "2020-09-25 07:48".
        const bool keep = !out.empty() && out.back() != ' ' && out.back() != '-' && out.back() != ':'
            && (end == text.size() || (text[end] != '-' && text[end] != ':'));
        if (keep) {
            out += ' ';
        }
        i = end;
    }
    return out;
}

} // namespace

std::string timePointToString(const std::chrono::system_clock::time_point& t)
{
    using namespace std::chrono;
    // floor, rather than a cast, keeps the fraction non-negative for times before 1970, so micros
    // stays within 0..999999.
    const auto seconds = floor<std::chrono::seconds>(t);
    const auto micros = duration_cast<microseconds>(t - seconds).count();
    const std::time_t whole = system_clock::to_time_t(seconds);

    std::tm local{};
    // The reentrant localtime_r fills the caller's own struct, so concurrent calls share no result
    // buffer.
    if (::localtime_r(&whole, &local) == nullptr) {
        throw std::runtime_error("localtime_r failed");
    }
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, kTimeFormat, &local);
    // The format pads micros to six digits, so 42 gives ".000042".
    std::snprintf(text + length, sizeof text - length, ".%0*lld", kMicroDigits, static_cast<long long>(micros));
    return text;
}

std::string getSysTime()
{
    return timePointToString(std::chrono::system_clock::now());
}

std::chrono::system_clock::time_point parseLocalTimeString(const std::string& text)
{
    if (text.empty()) {
        throw std::invalid_argument("Time string is empty");
    }
    // Everything before the first digit is skipped, such as a key or leading blanks.
    const std::size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) {
        throw std::runtime_error("No timestamp found");
    }
    const std::string normalised = normaliseBlanks(text, first);

    std::tm broken{};
    const char* rest = ::strptime(normalised.c_str(), kTimeFormat, &broken);
    if (rest == nullptr) {
        throw std::runtime_error("Failed to parse time string: invalid format");
    }

    long long micros = 0;
    if (*rest == '.') {
        ++rest;
        int digits = 0;
        // Digits past the sixth are consumed but ignored, so ".1234567" gives 123456.
        for (; *rest >= '0' && *rest <= '9'; ++rest) {
            if (digits < kMicroDigits) {
                micros = micros * 10 + (*rest - '0');
                ++digits;
            }
        }
        if (digits > 0) {
            // A short fraction is scaled up to microseconds, so ".5" gives 500000.
            for (; digits < kMicroDigits; ++digits) {
                micros *= 10;
            }
        }
    }

    // The platform judges daylight saving, so summer texts read back as they were written.
    broken.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&broken);
    if (seconds == static_cast<std::time_t>(-1)) {
        throw std::runtime_error("mktime failed");
    }
    // The clock counts nanoseconds in 64 bits (about 1678..2261): a date beyond would overflow.
    using std::chrono::system_clock;
    // One second is kept in reserve so the microseconds added at the end still fit.
    constexpr auto kReach =
        std::chrono::duration_cast<std::chrono::seconds>(system_clock::duration::max()).count() - 1;
    if (seconds < -kReach || seconds > kReach) {
        throw std::runtime_error("Failed to parse time string: date out of range");
    }
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::microseconds(micros);
}

} // namespace tavrion
