/*
 * Converts between dotted IPv4 text and a u32 with the first group in the top byte, and checks
 * whether an address, mask and gateway can serve as a host's settings, giving a fault kind and,
 * when asked, a reason text.
 */
#include "tavrion/Ipv4Text.h"

#include <cstdio>

namespace tavrion {

std::optional<u32> parseDottedIpv4(const std::string& text)
{
    u32 result = 0;
    size_t pos = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        size_t digits = 0;
        u32 value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 3) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<u32>(text[pos] - '0');
            ++pos;
        }
        // Leading zeros are accepted and read as decimal, so "010" is 10; values above 255 such as
        // "300" fail.
        if (digits == 0 || value > 255) {
            return std::nullopt;
        }
        result = (result << 8) | value;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return result;
}

std::string formatDottedIpv4(u32 address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

namespace {

HostAddressFault fail(std::string* reason, HostAddressFault fault, const char* text)
{
    // reason may be null when only the fault kind is wanted.
    if (reason) {
        *reason = text;
    }
    return fault;
}

} // namespace

HostAddressFault hostAddressFault(u32 ip, u32 mask, u32 gateway, std::string* reason)
{
    using F = HostAddressFault;
    // The first group decides the address classes refused below.
    const u32 first = ip >> 24;
    if (ip == 0 || first == 0) {
        return fail(reason, F::Address, "address in 0.0.0.0/8");
    }
    if (ip == 0xFFFFFFFFu) {
        return fail(reason, F::Address, "broadcast address");
    }
    if (first == 127) {
        return fail(reason, F::Address, "loopback address");
    }
    if (first >= 224 && first <= 239) {
        return fail(reason, F::Address, "multicast address");
    }
    if (first >= 240) {
        return fail(reason, F::Address, "reserved address");
    }
    // A mask is leading ones; it must leave at least two host bits so that a host differs from
    // the network and broadcast addresses.
    const u32 inverted = ~mask;
    if (mask == 0 || (inverted & (inverted + 1)) != 0) {
        return fail(reason, F::Mask, "mask is not a run of leading ones");
    }
    // An inverted value below 3 means a /31 or /32 mask.
    if (inverted < 3) {
        return fail(reason, F::Mask, "mask leaves no host addresses");
    }
    const u32 hostPart = ip & inverted;
    if (hostPart == 0) {
        return fail(reason, F::Address, "address is the network address");
    }
    if (hostPart == inverted) {
        return fail(reason, F::Address, "address is the broadcast address of its subnet");
    }
    // A gateway of 0 means none and skips these checks.
    if (gateway != 0) {
        const u32 gatewayHost = gateway & inverted;
        if ((gateway & mask) != (ip & mask)) {
            return fail(reason, F::Gateway, "gateway outside the subnet");
        }
        if (gatewayHost == 0 || gatewayHost == inverted) {
            return fail(reason, F::Gateway, "gateway is the network or broadcast address");
        }
        if (gateway == ip) {
            return fail(reason, F::Gateway, "gateway equals the address");
        }
    }
    return F::None;
}

bool isUsableHostAddress(u32 ip, u32 mask, u32 gateway, std::string* reason)
{
    return hostAddressFault(ip, mask, gateway, reason) == HostAddressFault::None;
}

} // namespace tavrion
