#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// Time texts: local time "YYYY-MM-DD hh:mm:ss.uuuuuu" (26 characters).
TAVRION_BASE_EXPORT std::string getSysTime();
TAVRION_BASE_EXPORT std::string timePointToString(const std::chrono::system_clock::time_point& t);
// Throws std::invalid_argument for an empty text, std::runtime_error for one without a time.
TAVRION_BASE_EXPORT std::chrono::system_clock::time_point parseLocalTimeString(const std::string& text);

// Number texts.
TAVRION_BASE_EXPORT std::string hexToString(int value, int width);
TAVRION_BASE_EXPORT std::string intToString(int value, int width);

// Dotted IPv4 texts; the first group is the most significant byte.
TAVRION_BASE_EXPORT std::string ipToString(u32 ip);
TAVRION_BASE_EXPORT std::string ipToString(const u8 bytes[4]);
TAVRION_BASE_EXPORT bool isValidIP(const std::string& text);
// Throws what std::stoi throws for a group; check with isValidIP first.
TAVRION_BASE_EXPORT int stringToIP(const std::string& text);

// Code-page conversions; on Linux the narrow code page is UTF-8, so both pass valid UTF-8 unchanged.
// local8bitToUtf8 throws std::runtime_error for invalid UTF-8; utf8ToLocal8Bit replaces each invalid
// sequence with U+FFFD.
TAVRION_BASE_EXPORT std::string local8bitToUtf8(const std::string& text);
TAVRION_BASE_EXPORT std::string utf8ToLocal8Bit(const std::string& text);

// Byte order.
TAVRION_BASE_EXPORT u32 bufToU32BE(const u8* p);
// Swaps the bytes of each 16-bit word; an odd last byte stays as it is.
TAVRION_BASE_EXPORT void convertEndian(std::vector<u8>& data);

// Disables and re-enables the first USB device with these ids through its sysfs "authorized" file
// (needs write access there). False when none matches or a write is refused.
TAVRION_BASE_EXPORT bool restartUSBDevice(u16 vendorId, u16 productId);

} // namespace tavrion
