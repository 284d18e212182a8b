#pragma once

#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Ethernet transport: discovery and the network settings of Ethernet cameras.
class TAVRION_HAL_EXPORT EthInterface {
public:
    static std::vector<CameraDescription> findEthDvsCamera();
    // Gives the camera named by `desc` new network settings (most significant byte = first group).
    // False, with a warning and the device unchanged, for an unusable address or an unknown camera.
    static bool ethCameraForceIP(CameraDescription desc, u32 ip, u32 mask, u32 gateway);
};

} // namespace tavrion
