#pragma once

#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// USB transport: discovery of event cameras and of the combined camera.
class TAVRION_HAL_EXPORT UsbInterface {
public:
    // The plugged event cameras with these ids, in the order the bus reports them.
    static std::vector<CameraDescription> findUsbDvsCamera(u16 vendorId, u16 productId);
    // The plugged combined cameras with these ids.
    static std::vector<CameraDescription> findUsbFusionCamera(u16 vendorId, u16 productId);
};

} // namespace tavrion
