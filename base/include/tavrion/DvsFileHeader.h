#pragma once

#include <istream>
#include <string>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// The highest start time a header may give (microseconds, about 146,000 years): far above any real
// clock, and far enough below 2^64 that the times a reader derives from it never wrap.
inline constexpr u64 kMaxHeaderTime = u64{1} << 62;

// The text header written at the start of every raw recording, "% end" and its line feed included.
TAVRION_BASE_EXPORT std::string generateDvsFileHeader(DvsFileInfo& info);

// Reads a raw recording's header from `in` into `info` (which holds the starting values).
// True when accepted; the stream is then at the first data byte (state cleared at the end of the data).
// The key of the "% date" line is matched without regard to case ("% Date" of other makers' files).
// False for a non-EVT3 "% evt" or "% format" line (a message on standard error) and for a line longer
// than 64 KiB (logged). Bad values are thrown to the caller: std::invalid_argument for a width, height
// or start time that is not a number and for a geometry without "x"; std::out_of_range for a number
// beyond its type, for a width or height outside 1..65535 and for a start time that is negative or
// above kMaxHeaderTime; std::invalid_argument or std::runtime_error from parseLocalTimeString for a date.
TAVRION_BASE_EXPORT bool readDvsFileHeader(std::istream& in, DvsFileInfo& info);

} // namespace tavrion
