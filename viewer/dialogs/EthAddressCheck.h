#pragma once

#include <cstdint>
#include <string>

// The check of the Ethernet dialog's three address texts before anything is sent to a camera:
// each text is a strict dotted address, and together they are a configuration a camera can use
// (the library's host-address rule). Only a passed check yields the numbers.
class EthAddressCheck {
public:
    enum class Field { None, Ip, Mask, Gateway };

    struct Result {
        Field field = Field::None;
        // Untranslated, in the context "TrEthCameraConfigTool"; null when the texts pass.
        const char* message = nullptr;
        uint32_t ip = 0;
        uint32_t mask = 0;
        uint32_t gateway = 0;
    };

    static Result check(const std::string& ip, const std::string& mask, const std::string& gateway);
};
