#pragma once

#include <istream>
#include <string>

#include "tavrion/DvsFileInfo.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// The text header written at the start of every raw recording, "% end" and its line feed included.
TAVRION_BASE_EXPORT std::string generateDvsFileHeader(DvsFileInfo& info);

// Reads a raw recording's header from `in` into `info` (which holds the starting values).
// True when accepted; the stream is then at the first data byte. Conversion errors of numbers
// and dates propagate as exceptions.
TAVRION_BASE_EXPORT bool readDvsFileHeader(std::istream& in, DvsFileInfo& info);

} // namespace tavrion
