#pragma once

#include <optional>
#include <string>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Strict dotted IPv4: four decimal groups 0-255, nothing else. The first group is the most significant byte.
TAVRION_HAL_EXPORT std::optional<u32> parseDottedIpv4(const std::string& text);
TAVRION_HAL_EXPORT std::string formatDottedIpv4(u32 address);

// The field at fault in a host configuration.
enum class HostAddressFault { None, Address, Mask, Gateway };

// Which of (ip, mask, gateway) makes the configuration unusable, checked in that order of rules:
// the address alone (0.0.0.0/8, broadcast, loopback, multicast, reserved), the mask (1 to 30 leading
// ones), the address in its subnet (not the network or broadcast address), then the gateway
// (0.0.0.0, or a host of the subnet other than the address). On a fault `reason` says why.
TAVRION_HAL_EXPORT HostAddressFault hostAddressFault(u32 ip, u32 mask, u32 gateway, std::string* reason = nullptr);
// Whether (ip, mask, gateway) is a usable host configuration; on failure `reason` says why.
TAVRION_HAL_EXPORT bool isUsableHostAddress(u32 ip, u32 mask, u32 gateway, std::string* reason = nullptr);

} // namespace tavrion
