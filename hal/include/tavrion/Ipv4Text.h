#pragma once

#include <optional>
#include <string>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Strict dotted IPv4: four decimal groups 0-255, nothing else. The first group is the most significant byte.
TAVRION_HAL_EXPORT std::optional<u32> parseDottedIpv4(const std::string& text);
TAVRION_HAL_EXPORT std::string formatDottedIpv4(u32 address);

// Whether (ip, mask, gateway) is a usable host configuration; on failure `reason` says why.
TAVRION_HAL_EXPORT bool isUsableHostAddress(u32 ip, u32 mask, u32 gateway, std::string* reason = nullptr);

} // namespace tavrion
