#include "tavrion/DvsFileHeader.h"

#include <cctype>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "tavrion/FormatLine.h"
#include "tavrion/FuncUtils.h"
#include "tavrion/Logger.h"

namespace tavrion {

namespace {

constexpr std::size_t kMaxHeaderLine = 64 * 1024;
constexpr std::size_t kDateLength = 25;

// A serial with a line feed or another control character could end its line and inject header lines.
std::string sanitiseSerial(const std::string& serial)
{
    std::string out = serial;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix, std::string_view& rest)
{
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    rest = text.substr(prefix.size());
    return true;
}

// Other makers' cameras write "% Date": the key of the date line is matched without regard to case.
bool startsWithAnyCase(std::string_view text, std::string_view prefix, std::string_view& rest)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    rest = text.substr(prefix.size());
    return true;
}

// A start time: converted as std::stoull converts, but a minus sign (which std::stoull accepts and
// wraps) and a time beyond any real clock are refused, so the reader's arithmetic on times cannot wrap.
u64 toStartTime(std::string_view rest)
{
    const std::string text(rest);
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && text[first] == '-') {
        throw std::out_of_range("raw header: negative start time: " + text);
    }
    const u64 value = std::stoull(text, nullptr, 10);
    if (value > kMaxHeaderTime) {
        throw std::out_of_range("raw header: start time beyond any clock: " + text);
    }
    return value;
}

// A header dimension: converted as std::stoi converts, then kept within u16 instead of wrapping.
u16 toDimension(const std::string& text)
{
    const int value = std::stoi(text);
    if (value < 1 || value > 65535) {
        throw std::out_of_range("raw header: width or height outside 1..65535: " + text);
    }
    return static_cast<u16>(value);
}

// "EVT3;height=480;width=640": false when the format is not EVT3.
bool readFormat(std::string_view rest, DvsFileInfo& info)
{
    const FormatLine format = FormatLine::parse(rest);
    if (format.name != "EVT3") {
        return false;
    }
    for (const auto& [key, value] : format.keys) {
        if (key == "width") {
            info.width = toDimension(value);
        } else if (key == "height") {
            info.height = toDimension(value);
        }
    }
    return true;
}

void readGeometry(std::string_view rest, DvsFileInfo& info)
{
    const std::size_t x = rest.find('x');
    if (x == std::string_view::npos) {
        throw std::invalid_argument("raw header: geometry without 'x': " + std::string(rest));
    }
    info.width = toDimension(std::string(rest.substr(0, x)));
    info.height = toDimension(std::string(rest.substr(x + 1)));
}

// One line up to its line feed (consumed). False when the line is longer than any header line can be.
bool readLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return true;
        }
        if (c == '\n') {
            return true;
        }
        if (line.size() >= kMaxHeaderLine) {
            return false;
        }
        line += static_cast<char>(c);
    }
}

} // namespace

std::string generateDvsFileHeader(DvsFileInfo& info)
{
    std::string header;
    header += "% camera_integrator_name Tavrion\n";
    header += "% date " + getSysTime() + "\n";
    header += "% evt 3.0\n";
    header += "% format EVT3; height = 720; width = 1280\n";
    header += "% generation 4.2\n";
    header += "% geometry 1280x720\n";
    header += "% integrator_name Tavrion\n";
    header += "% plugin_integrator_name Tavrion\n";
    header += "% plugin_name hal_plugin_tavrion\n";
    header += "% sensor_generation 4.2\n";
    header += "% sensor_name IMX646\n";
    header += "% serial_number " + sanitiseSerial(info.serial_number) + "\n";
    header += "% system_ID 53\n";
    header += "% dvs_start_timestamp " + std::to_string(info.dvs_start_timestamp) + "\n";
    if (info.aps_start_timestamp != 0) {
        header += "% aps_start_timestamp " + std::to_string(info.aps_start_timestamp) + "\n";
    }
    header += "% end\n";
    return header;
}

bool readDvsFileHeader(std::istream& in, DvsFileInfo& info)
{
    if (!in.good()) {
        return false;
    }
    std::string line;
    for (;;) {
        const int next = in.peek();
        if (next == std::char_traits<char>::eof()) {
            // Only header lines (or nothing): accepted with an empty data part, the stream usable for tellg.
            in.clear();
            return true;
        }
        if (next != '%') {
            return true;
        }
        if (!readLine(in, line)) {
            Logger::Instance().log_(Error, __FILE__, __LINE__,
                "Error: raw header line longer than %zu bytes; not a raw recording.", kMaxHeaderLine);
            return false;
        }
        if (line == "% end") {
            in.clear();
            return true;
        }

        std::string_view rest;
        if (startsWith(line, "% format ", rest)) {
            if (!readFormat(rest, info)) {
                std::cerr << "Error : detected non-EVT3 input file '" << "'" << std::endl;
                return false;
            }
        } else if (startsWith(line, "% geometry ", rest)) {
            readGeometry(rest, info);
        } else if (startsWith(line, "% evt ", rest)) {
            if (rest != "3.0") {
                std::cerr << "Error : detected non-EVT3 input file.'" << "'" << std::endl;
                return false;
            }
        } else if (startsWith(line, "% serial_number ", rest)) {
            info.serial_number = std::string(rest);
        } else if (startsWith(line, "% aps_start_timestamp ", rest)) {
            info.aps_start_timestamp = toStartTime(rest);
        } else if (startsWith(line, "% dvs_start_timestamp ", rest)) {
            info.dvs_start_timestamp = toStartTime(rest);
        } else if (startsWithAnyCase(line, "% date ", rest)) {
            info.date = parseLocalTimeString(std::string(rest.substr(0, kDateLength)));
        }
    }
}

} // namespace tavrion
