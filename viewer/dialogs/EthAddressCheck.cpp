/*
 * Checks the three address texts in a fixed order and stops at the first fault: first each text's
 * dotted form, then the combined host-address rule of the library. The Result names the field to
 * mark and an untranslated message; the three numbers are filled only on the path that passes
 * every step.
 */
#include "EthAddressCheck.h"

#include "tavrion/FuncUtils.h"
#include "tavrion/Ipv4Text.h"

#include <QCoreApplication>

namespace {

// These only mark texts for extraction; the dialog translates them with tr in its own class
// context, which must match the context named here.
const char* const kBadIpText = QT_TRANSLATE_NOOP(
    "TrEthCameraConfigTool", "Invalid IP address: enter four numbers from 0 to 255 separated by dots.");
const char* const kUnusableIp = QT_TRANSLATE_NOOP("TrEthCameraConfigTool", "This IP address cannot be given to a camera.");
const char* const kBadMask = QT_TRANSLATE_NOOP(
    "TrEthCameraConfigTool", "Invalid subnet mask: leading ones followed by zeros, such as 255.255.255.0.");
const char* const kBadGateway = QT_TRANSLATE_NOOP(
    "TrEthCameraConfigTool", "Invalid gateway: use 0.0.0.0 or an address inside the camera's subnet.");

} // namespace

EthAddressCheck::Result EthAddressCheck::check(const std::string& ip, const std::string& mask,
                                               const std::string& gateway)
{
    // The strict form first: the lenient conversion would wrap or throw on these texts.
    if (!tavrion::isValidIP(ip)) {
        return {Field::Ip, kBadIpText};
    }
    if (!tavrion::isValidIP(mask)) {
        return {Field::Mask, kBadMask};
    }
    if (!tavrion::isValidIP(gateway)) {
        return {Field::Gateway, kBadGateway};
    }
    Result result;
    result.ip = static_cast<uint32_t>(tavrion::stringToIP(ip));
    result.mask = static_cast<uint32_t>(tavrion::stringToIP(mask));
    result.gateway = static_cast<uint32_t>(tavrion::stringToIP(gateway));
    switch (tavrion::hostAddressFault(result.ip, result.mask, result.gateway)) {
    case tavrion::HostAddressFault::None:
        return result;
    case tavrion::HostAddressFault::Address:
        return {Field::Ip, kUnusableIp};
    case tavrion::HostAddressFault::Mask:
        // A mask that breaks the host rule gets the same message as a malformed mask text.
        return {Field::Mask, kBadMask};
    case tavrion::HostAddressFault::Gateway:
        return {Field::Gateway, kBadGateway};
    }
    // Reached only for a fault value outside the listed enumerators, which is refused as an
    // unusable address, not passed.
    return {Field::Ip, kUnusableIp};
}
