#pragma once

#include <string>
#include <string_view>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A camera serial made safe to stand in a file name. Serials come from USB descriptors and from
// whatever answers Ethernet discovery, so they may hold separators, ".." or control bytes.
// Keeps ASCII letters, digits, '-', '_' and '.'; every other byte becomes '_' and every ".."
// becomes "__". Ordinary serials come back unchanged.
TAVRION_DRIVER_EXPORT std::string serialForFileName(std::string_view serial);

} // namespace tavrion
