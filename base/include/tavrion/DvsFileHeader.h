#pragma once

#include <istream>
#include <string>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// The text header written at the start of every raw recording, "% end" and its line feed included.
TAVRION_BASE_EXPORT std::string generateDvsFileHeader(DvsFileInfo& info);

// Reads a raw recording's header from `in` into `info` (which holds the starting values).
// True when accepted; the stream is then at the first data byte (state cleared at the end of the data).
// False for a non-EVT3 "% evt" or "% format" line (a message on standard error) and for a line longer
// than 64 KiB (logged). Bad values are thrown to the caller: std::invalid_argument for a width, height
// or start time that is not a number and for a geometry without "x"; std::out_of_range for a number
// beyond its type and for a width or height outside 1..65535; std::invalid_argument or
// std::runtime_error from parseLocalTimeString for a date.
TAVRION_BASE_EXPORT bool readDvsFileHeader(std::istream& in, DvsFileInfo& info);

} // namespace tavrion
