#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tavrion/SimulatedDevice.h"
#include "tavrion/SimulatedFusionDevice.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

// The process-wide registry of simulated devices and its test API.
// Discovery and the interface factories read the registry; tests reset it per test.
// TAVRION_SIMULATION unset, empty or "0": the registry starts empty; any other value: the default set.
namespace tavrion::sim {

// Empties the registry: devices (marked removed), fault switches and counters. The default set is not loaded.
TAVRION_HAL_EXPORT void reset();

// The script-delay scale of every registered device and of those added later (1 by default; reset keeps it).
TAVRION_HAL_EXPORT void setDelayScale(double scale);

// Adds one camera of each USB event-camera model, one Ethernet camera and one combined camera, with fixed serials.
TAVRION_HAL_EXPORT void addDefaultDevices();

// Whether the environment asks for the simulated devices.
TAVRION_HAL_EXPORT bool simulationRequested();

TAVRION_HAL_EXPORT std::shared_ptr<SimulatedDevice> addDevice(DeviceKind kind, DeviceIdentity identity);
TAVRION_HAL_EXPORT std::shared_ptr<SimulatedDevice> addUsbCamera(DeviceIdentity identity);
TAVRION_HAL_EXPORT std::shared_ptr<SimulatedDevice> addEthCamera(DeviceIdentity identity);
// The combined camera; an empty product, manufacturer or pair of ids becomes "Kelvra", "Tavrion", 0x2207:0x0006.
TAVRION_HAL_EXPORT std::shared_ptr<SimulatedFusionDevice> addFusionCamera(DeviceIdentity identity);
// Removes the device for good; false when it was not registered.
TAVRION_HAL_EXPORT bool removeDevice(const std::shared_ptr<SimulatedDevice>& device);

// Every registered device, in the order they were added.
TAVRION_HAL_EXPORT std::vector<std::shared_ptr<SimulatedDevice>> devices();
// The first present device of this kind, serial and ids; empty when none.
TAVRION_HAL_EXPORT std::shared_ptr<SimulatedDevice> findDevice(DeviceKind kind, const std::string& serial, u16 vendorId,
                                                               u16 productId);

// Fault switches of discovery: the next `count` answers are empty.
TAVRION_HAL_EXPORT void failNextUsbDiscovery(u16 vendorId, u16 productId, unsigned count = 1);
TAVRION_HAL_EXPORT void failNextEthDiscovery(unsigned count = 1);
// The next `count` discoveries of any kind throw std::runtime_error, as a device library may.
TAVRION_HAL_EXPORT void throwInNextDiscovery(unsigned count = 1);
// Holds Ethernet discovery: every discovery that starts from now waits, at most 10 s, for the release.
TAVRION_HAL_EXPORT void holdEthDiscovery();
// Lets every held discovery go on; a later hold holds only discoveries that start after it. reset() releases too.
TAVRION_HAL_EXPORT void releaseEthDiscovery();
// How many Ethernet discoveries are waiting in a hold now.
TAVRION_HAL_EXPORT unsigned heldEthDiscoveries();

// Counters.
TAVRION_HAL_EXPORT u64 usbDiscoveryCalls(u16 vendorId, u16 productId);
TAVRION_HAL_EXPORT u64 ethDiscoveryCalls();
TAVRION_HAL_EXPORT u64 interfacesCreated();

// Used by discovery: counts the call and tells whether an injected empty answer is due.
TAVRION_HAL_EXPORT bool takeUsbDiscoveryCall(u16 vendorId, u16 productId);
// Used by discovery: throws when an injected exception is due.
TAVRION_HAL_EXPORT void takeThrowingDiscovery();
TAVRION_HAL_EXPORT bool takeEthDiscoveryCall();
TAVRION_HAL_EXPORT void countInterfaceCreated();

} // namespace tavrion::sim
