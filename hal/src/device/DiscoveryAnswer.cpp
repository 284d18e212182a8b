/*
 * Turns raw DeviceAnswer records into CameraDescription entries, in input order: an answer is kept
 * only if its serial is 1 to 64 bytes without control characters and, for Ethernet, all four
 * address fields parse as dotted IPv4. Display texts are kept but sanitised, each invalid UTF-8
 * byte or control character becoming '?', and skipped answers are logged by kind and position
 * only.
 */
#include "DiscoveryAnswer.h"

#include "tavrion/Ipv4Text.h"
#include "tavrion/Logger.h"

namespace tavrion {

namespace {

constexpr size_t kMaxSerialBytes = 64;

bool isControl(unsigned char c)
{
    // Control means the C0 codes and DEL; bytes 0x80 and above pass, so a serial may hold
    // non-ASCII bytes.
    return c < 0x20 || c == 0x7F;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8SequenceLength(const std::string& text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    // The lead byte fixes the length and its own data bits: 0xC3 gives 2 bytes and starting bits
    // 0x03.
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (c & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values past U+10FFFF
    // and UTF-16 surrogates.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::optional<CameraDescription> describe(const DeviceAnswer& id, INTERFACE_TYPE type, const char* kindName,
                                          size_t position)
{
    if (!isAcceptableSerial(id.serial)) {
        Logger::Instance().log_(Warn, __FILE__, __LINE__, "Skipping %s camera answer %zu: unusable serial number",
                                kindName, position);
        return std::nullopt;
    }
    CameraDescription desc;
    desc.serial = id.serial;
    desc.product = cleanDisplayText(id.product);
    desc.manufacturer = cleanDisplayText(id.manufacturer);
    desc.firmwareVersion = cleanDisplayText(id.firmwareVersion);
    desc.vendorId = id.vendorId;
    desc.productId = id.productId;
    desc.interfaceType = type;
    // Address fields are only validated; they are copied as the received text, not reformatted.
    if (type == ETHERNET) {
        for (const std::string* text : {&id.cameraIp, &id.localIp, &id.subnetMask, &id.gateway}) {
            if (!parseDottedIpv4(*text)) {
                Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                        "Skipping %s camera answer %zu: address is not dotted IPv4", kindName,
                                        position);
                return std::nullopt;
            }
        }
        desc.cameraIp = id.cameraIp;
        desc.localIp = id.localIp;
        desc.subnetMask = id.subnetMask;
        desc.gateway = id.gateway;
    }
    return desc;
}

} // namespace

bool isAcceptableSerial(const std::string& serial)
{
    // The size counts bytes, not characters.
    if (serial.empty() || serial.size() > kMaxSerialBytes) {
        return false;
    }
    for (char c : serial) {
        if (isControl(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string cleanDisplayText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0 || (length == 1 && isControl(static_cast<unsigned char>(text[i])))) {
            out.push_back('?');
            ++i;
            continue;
        }
        // Valid multi-byte sequences are copied unchanged, whatever code point they hold.
        out.append(text, i, length);
        i += length;
    }
    return out;
}

std::vector<CameraDescription> describeAnswers(const std::vector<DeviceAnswer>& answers, INTERFACE_TYPE type,
                                               const char* kindName)
{
    std::vector<CameraDescription> result;
    for (size_t position = 0; position < answers.size(); ++position) {
        if (auto desc = describe(answers[position], type, kindName, position)) {
            result.push_back(std::move(*desc));
        }
    }
    return result;
}

} // namespace tavrion
