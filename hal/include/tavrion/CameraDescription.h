#pragma once

#include <string>

#include "tavrion/Types.h"

namespace tavrion {

// How a camera is attached.
enum INTERFACE_TYPE : int {
    USB = 0,
    ETHERNET = 1,
};

// The identity of one camera as discovery reports it.
struct CameraDescription {
    std::string serial;
    std::string product;
    std::string manufacturer;
    u16 vendorId = 0;
    u16 productId = 0;
    INTERFACE_TYPE interfaceType = USB;
    // Dotted IPv4 texts; empty for USB cameras.
    std::string cameraIp;
    std::string localIp;
    std::string subnetMask;
    std::string gateway;
    std::string firmwareVersion;
};

} // namespace tavrion
