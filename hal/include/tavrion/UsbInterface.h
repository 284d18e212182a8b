#pragma once

#include <memory>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DeviceInterface.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

class CtrlFrame;

// USB transport: discovery of event cameras and of the combined camera, and their interfaces.
class TAVRION_HAL_EXPORT UsbInterface : public DeviceInterface {
public:
    explicit UsbInterface(std::shared_ptr<DeviceLink> link);
    ~UsbInterface() override;

    // The plugged event cameras with these ids, in the order the bus reports them.
    static std::vector<CameraDescription> findUsbDvsCamera(u16 vendorId, u16 productId);
    // The plugged combined cameras with these ids.
    static std::vector<CameraDescription> findUsbFusionCamera(u16 vendorId, u16 productId);
    // The interface of the event camera that `desc` names; empty when it cannot be opened.
    static std::shared_ptr<Interface> createUsbInterface(CameraDescription desc);
    // The interface of the combined camera that `desc` names; empty when it cannot be opened.
    static std::shared_ptr<Interface> createUsbFusionInterface(CameraDescription desc);

    // Sends a vendor control frame; throws std::runtime_error when the device is gone or refuses it.
    bool transferFrame(CtrlFrame& frame);
};

} // namespace tavrion
