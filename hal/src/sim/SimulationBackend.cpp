/*
 * Exposes the simulated devices as a transport backend. `find` first consumes the discovery fault
 * switches, then reports the identity of every present device of the requested kind. `open` hands
 * out the matching simulated device itself as the link and counts the creation on both the device
 * and the backend. `forceIp` applies only to Ethernet devices.
 */
#include "sim/SimulationBackend.h"

#include "tavrion/Simulation.h"

namespace tavrion::sim {

namespace {

// Maps a transport kind to the simulated device kind. Ethernet, and any value the switch does not
// list, falls through to `DeviceKind::Ethernet`.
DeviceKind deviceKind(TransportBackend::Kind kind)
{
    switch (kind) {
    case TransportBackend::Kind::UsbEvent:
        return DeviceKind::UsbEvent;
    case TransportBackend::Kind::UsbFusion:
        return DeviceKind::UsbFusion;
    case TransportBackend::Kind::Ethernet:
        break;
    }
    return DeviceKind::Ethernet;
}

} // namespace

std::vector<DeviceAnswer> SimulationBackend::find(Kind kind, u16 vendorId, u16 productId)
{
    const bool ethernet = kind == Kind::Ethernet;
    // The throwing-discovery switch is consumed on every call, for Ethernet and USB alike, before
    // the per-kind switch.
    takeThrowingDiscovery();
    // A true result from the per-kind switch makes this discovery report nothing, even when
    // matching devices are present.
    if (ethernet ? takeEthDiscoveryCall() : takeUsbDiscoveryCall(vendorId, productId)) {
        return {};
    }
    std::vector<DeviceAnswer> answers;
    for (const auto& device : devices()) {
        if (device->kind() != deviceKind(kind) || !device->isPresent()) {
            continue;
        }
        const auto identity = device->identity();
        // Ethernet ignores `vendorId` and `productId`. USB answers must match both ids exactly.
        if (ethernet || (identity.vendorId == vendorId && identity.productId == productId)) {
            answers.push_back(identity);
        }
    }
    return answers;
}

std::shared_ptr<DeviceLink> SimulationBackend::open(Kind kind, const CameraDescription& desc)
{
    auto device = findDevice(deviceKind(kind), desc.serial, desc.vendorId, desc.productId);
    // A device flagged to fail creation yields null, just like an unknown device, and neither
    // creation counter moves.
    if (!device || device->createFails()) {
        return nullptr;
    }
    device->countInterfaceCreated();
    countInterfaceCreated();
    return device;
}

bool SimulationBackend::forceIp(const CameraDescription& desc, u32 ip, u32 mask, u32 gateway)
{
    auto device = findDevice(DeviceKind::Ethernet, desc.serial, desc.vendorId, desc.productId);
    return device && device->forceIp(ip, mask, gateway);
}

} // namespace tavrion::sim
