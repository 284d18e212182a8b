/*
 * Turns a serial number into part of a file name by keeping letters, digits, '-', '_' and '.' and
 * replacing every other byte with '_'.
 */
#include "tavrion/SerialFileName.h"

namespace tavrion {

namespace {

bool isKept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_' || c == '.';
}

} // namespace

std::string serialForFileName(std::string_view serial)
{
    std::string name;
    name.reserve(serial.size());
    for (const char c : serial) {
        // A second dot in a row turns both into underscores so ".." never appears: "a..b" gives
        // "a__b" and "..." gives "__.".
        const bool dotPair = c == '.' && !name.empty() && name.back() == '.';
        if (dotPair) {
            name.back() = '_';
            name.push_back('_');
        } else {
            name.push_back(isKept(c) ? c : '_');
        }
    }
    return name;
}

} // namespace tavrion
