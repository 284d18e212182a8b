#pragma once

#include "tavrion/TransportBackend.h"

namespace tavrion::sim {

// The simulated devices as a transport: the registry's present devices, its discovery fault
// switches and counters.
class SimulationBackend : public TransportBackend {
public:
    std::vector<DeviceAnswer> find(Kind kind, u16 vendorId, u16 productId) override;
    std::shared_ptr<DeviceLink> open(Kind kind, const CameraDescription& desc) override;
    bool forceIp(const CameraDescription& desc, u32 ip, u32 mask, u32 gateway) override;
};

} // namespace tavrion::sim
