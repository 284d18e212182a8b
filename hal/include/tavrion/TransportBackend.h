#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DeviceLink.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// What a device answers to discovery, byte for byte as it came (discovery checks and cleans it).
struct DeviceAnswer {
    std::string serial;
    std::string product;
    std::string manufacturer;
    u16 vendorId = 0;
    u16 productId = 0;
    std::string firmwareVersion;
    std::string cameraIp;
    std::string localIp;
    std::string subnetMask;
    std::string gateway;
};

// How the USB and Ethernet interfaces reach devices. The interfaces check arguments and answers
// ahead of it, so a back end only moves requests: the simulation is one, a real USB or Ethernet
// transport would be another.
class TAVRION_HAL_EXPORT TransportBackend {
public:
    enum class Kind {
        UsbEvent,
        UsbFusion,
        Ethernet,
    };

    virtual ~TransportBackend();

    // The present devices of a kind, in the order the transport reports them; USB kinds only
    // those with these ids (Ethernet ignores them).
    virtual std::vector<DeviceAnswer> find(Kind kind, u16 vendorId, u16 productId) = 0;
    // The device `desc` names, opened; empty when it is not there or refuses.
    virtual std::shared_ptr<DeviceLink> open(Kind kind, const CameraDescription& desc) = 0;
    // Sends checked network settings to the Ethernet camera `desc` names; false when there is none.
    virtual bool forceIp(const CameraDescription& desc, u32 ip, u32 mask, u32 gateway) = 0;

    // The back end in use: chosen once, on first use (the simulation, whose devices are there
    // only when TAVRION_SIMULATION asks for them or a test adds them).
    static std::shared_ptr<TransportBackend> current();
    // Puts in another back end (tests); an empty pointer goes back to the one chosen at first use.
    static void install(std::shared_ptr<TransportBackend> backend);
};

} // namespace tavrion
