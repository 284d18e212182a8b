#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DeviceInterface.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// Ethernet transport: discovery, interfaces and the network settings of Ethernet cameras.
class TAVRION_HAL_EXPORT EthInterface : public DeviceInterface {
public:
    explicit EthInterface(std::shared_ptr<DeviceLink> link);
    ~EthInterface() override;

    static std::vector<CameraDescription> findEthDvsCamera();
    // The interface of the camera that `desc` names; empty when it cannot be opened.
    static std::shared_ptr<Interface> createEthInterface(CameraDescription desc);
    // Gives the camera named by `desc` new network settings (most significant byte = first group).
    // False, with a warning and the device unchanged, for an unusable address or an unknown camera.
    static bool ethCameraForceIP(CameraDescription desc, u32 ip, u32 mask, u32 gateway);

    // The camera sends events only while this is on.
    bool setEventStream(bool on);
    // Hands the camera a firmware file; false for a missing, empty or unreadable file.
    bool updateFirmware(std::string path, u32 value);
};

} // namespace tavrion
