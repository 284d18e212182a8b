#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DeviceClock.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

enum class DeviceKind {
    UsbEvent,
    Ethernet,
    UsbFusion,
};

// What the device answers to discovery, byte for byte as given (tests put malformed texts here).
struct DeviceIdentity {
    std::string serial;
    std::string product;
    std::string manufacturer;
    u16 vendorId = 0;
    u16 productId = 0;
    std::string firmwareVersion = "1.0.0";
    std::string cameraIp;
    std::string localIp;
    std::string subnetMask;
    std::string gateway;
};

// What the synthetic scene emits.
struct SceneSettings {
    u64 eventRate = 2'000'000; // events per second
    u64 seed = 1;
    u64 triggerPeriodUs = 100'000; // one rising and one falling edge per period; 0: none
    std::string rawRecordingPath; // non-empty: stream this recording instead of the scene
};

// One simulated camera. Tests hold it to unplug it, change its scene and inject faults;
// the interfaces that discovery's factories create hold it too.
class TAVRION_HAL_EXPORT SimulatedDevice {
public:
    SimulatedDevice(DeviceKind kind, DeviceIdentity identity);
    ~SimulatedDevice();

    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    DeviceKind kind() const { return kind_; }
    DeviceIdentity identity() const;
    const DeviceClock& clock() const { return clock_; }

    // Plug state. A removed device never comes back.
    void unplug();
    void replug();
    bool isPlugged() const { return plugged_.load(); }
    void markRemoved();
    bool isRemoved() const { return removed_.load(); }
    bool isPresent() const { return isPlugged() && !isRemoved(); }

    // Network settings of an Ethernet camera; false and unchanged when they are not usable.
    bool forceIp(u32 ip, u32 mask, u32 gateway);

    void setScene(const SceneSettings& scene);
    SceneSettings scene() const;

    // Fault switches.
    void setCreateFails(bool on) { createFails_ = on; }
    bool createFails() const { return createFails_.load(); }
    void setInitFails(bool on) { initFails_ = on; }
    bool initFails() const { return initFails_.load(); }
    void setSilent(bool on) { silent_ = on; }
    bool isSilent() const { return silent_.load(); }
    void setFirmwareUpdateFails(bool on) { firmwareUpdateFails_ = on; }
    bool firmwareUpdateFails() const { return firmwareUpdateFails_.load(); }

    // Counters.
    void countInterfaceCreated() { ++interfacesCreated_; }
    u64 interfacesCreated() const { return interfacesCreated_.load(); }
    void countFirmwareUpdate() { ++firmwareUpdates_; }
    u64 firmwareUpdates() const { return firmwareUpdates_.load(); }

private:
    const DeviceKind kind_;
    const DeviceClock clock_;
    mutable std::mutex mutex_;
    DeviceIdentity identity_;
    SceneSettings scene_;
    std::atomic<bool> plugged_{true};
    std::atomic<bool> removed_{false};
    std::atomic<bool> createFails_{false};
    std::atomic<bool> initFails_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> firmwareUpdateFails_{false};
    std::atomic<u64> interfacesCreated_{0};
    std::atomic<u64> firmwareUpdates_{0};
};

} // namespace tavrion::sim
