/*
 * Keeps one process-wide registry of simulated devices and of injected discovery faults, every
 * field guarded by a single mutex. Discovery code calls the take functions and
 * countInterfaceCreated to count calls and consume queued failures, while tests queue failures,
 * hold Ethernet discovery and read the counters. The first access loads a default device set when
 * the environment asks for simulation. reset marks every device removed and clears the counters,
 * queued failures and any hold, but keeps the delay scale.
 */
#include "tavrion/Simulation.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tavrion/SimulatedFusionDevice.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion::sim {

namespace {

class Registry {
public:
    static Registry& instance()
    {
        // A function-local static is built once, even when first reached from several threads.
        static Registry registry;
        return registry;
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    // Discovery calls counted per vendor and product id pair.
    std::map<std::pair<u16, u16>, u64> usbCalls;
    // Failures still queued per id pair; each discovery call for that pair consumes one.
    std::map<std::pair<u16, u16>, unsigned> usbEmptyAnswers;
    u64 ethCalls = 0;
    unsigned ethEmptyAnswers = 0;
    unsigned throwingDiscoveries = 0;
    u64 interfaces = 0;
    double delayScale = 1.0;
    // Ethernet discovery hold: a discovery that starts while held waits for the hold's release.
    bool ethHeld = false;
    // Increments on each release, so a waiter can tell its hold ended even if a new hold begins
    // before it wakes.
    u64 ethHoldGeneration = 0;
    unsigned ethWaiting = 0;
    std::condition_variable ethReleased;

    // The caller must hold mutex. Devices are marked removed before the list is cleared, so anyone
    // still holding one sees it gone.
    void clearLocked()
    {
        for (auto& device : devices) {
            device->markRemoved();
        }
        devices.clear();
        usbCalls.clear();
        usbEmptyAnswers.clear();
        ethCalls = 0;
        ethEmptyAnswers = 0;
        throwingDiscoveries = 0;
        interfaces = 0;
        releaseEthLocked();
    }

    void releaseEthLocked()
    {
        // Only a real release bumps the generation and wakes waiters.
        if (ethHeld) {
            ethHeld = false;
            ++ethHoldGeneration;
            ethReleased.notify_all();
        }
    }

private:
    Registry() = default;
};

struct DefaultUsbModel {
    u16 vendorId;
    u16 productId;
    const char* manufacturer;
    const char* product;
    const char* serial;
};

// One of each USB event-camera model.
constexpr DefaultUsbModel kDefaultUsbModels[] = {
    {0x04B4, 0x00F5, "Orvane", "K4", "SIMK4-0001"},
    {0x04B4, 0x00C4, "Orvane", "K5", "SIMK5-0001"},
    {0x04B5, 0x0001, "Tavrion", "Varnel", "SIMVARNEL-0001"},
    {0x04B5, 0xFFFF, "Tavrion Team.", "Tavrion.320camera", "SIM320-0001"},
};

constexpr const char* kDefaultFusionSerial = "SIMKELVRA-0001";

// The calibration the default combined camera holds, as a real one carries it from the factory: the
// frame grid is the event grid scaled by 3, with a plain pinhole model and no distortion.
constexpr const char* kDefaultFusionCalibration = R"({
    "0": {
        "affine_matrix": {"1": {"cols": 3, "data": [3.0, 0.0, 0.0, 0.0, 3.0, 0.0], "rows": 2, "type": 6}},
        "camera_matrix": {"cols": 3, "data": [1000.0, 0.0, 640.0, 0.0, 1000.0, 360.0, 0.0, 0.0, 1.0], "rows": 3, "type": 6},
        "camera_serial": "SIMKELVRA-0001",
        "dist_coeffs": {"cols": 5, "data": [0.0, 0.0, 0.0, 0.0, 0.0], "rows": 1, "type": 6},
        "frame_size": {"cols": 1280, "rows": 720},
        "rotation": null,
        "translation": null
    },
    "1": {
        "affine_matrix": {"0": {"cols": 3, "data": [0.3333333333333333, 0.0, 0.0, 0.0, 0.3333333333333333, 0.0], "rows": 2, "type": 6}},
        "frame_size": {"cols": 3840, "rows": 2160}
    }
}
)";

// Fills only fields left empty; the ids are replaced only when both are zero, so a caller who sets
// just one keeps both as given.
DeviceIdentity fusionIdentity(DeviceIdentity identity)
{
    if (identity.product.empty()) {
        identity.product = "Kelvra";
    }
    if (identity.manufacturer.empty()) {
        identity.manufacturer = "Tavrion";
    }
    if (identity.vendorId == 0 && identity.productId == 0) {
        identity.vendorId = SimulatedFusionDevice::VendorId;
        identity.productId = SimulatedFusionDevice::ProductId;
    }
    return identity;
}

DeviceIdentity fusionIdentity(const std::string& serial)
{
    DeviceIdentity identity;
    identity.serial = serial;
    return fusionIdentity(identity);
}

// The delay scale is applied under the same lock as the push, so a concurrent setDelayScale cannot
// leave a new device on the old scale.
std::shared_ptr<SimulatedDevice> insert(Registry& r, DeviceKind kind, DeviceIdentity identity)
{
    std::shared_ptr<SimulatedDevice> device;
    if (kind == DeviceKind::UsbFusion) {
        device = std::make_shared<SimulatedFusionDevice>(std::move(identity));
    } else {
        device = std::make_shared<SimulatedDevice>(kind, std::move(identity));
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    device->registerFile()->setDelayScale(r.delayScale);
    r.devices.push_back(device);
    return device;
}

// Each insert takes the lock itself, so the caller must not hold it; calling this again adds a
// second set with the same serials.
void insertDefaultDevices(Registry& r)
{
    SceneSettings scene;
    scene.eventRate = 2'000'000;
    scene.triggerPeriodUs = 100'000;
    for (const auto& model : kDefaultUsbModels) {
        DeviceIdentity identity;
        identity.serial = model.serial;
        identity.product = model.product;
        identity.manufacturer = model.manufacturer;
        identity.vendorId = model.vendorId;
        identity.productId = model.productId;
        insert(r, DeviceKind::UsbEvent, identity)->setScene(scene);
    }
    DeviceIdentity eth;
    eth.serial = "SIMETH-0001";
    eth.product = "Varnel";
    eth.manufacturer = "Tavrion";
    eth.vendorId = 0x04B5;
    eth.productId = 0x0001;
    eth.cameraIp = "192.168.1.10";
    eth.localIp = "192.168.1.2";
    eth.subnetMask = "255.255.255.0";
    eth.gateway = "192.168.1.1";
    insert(r, DeviceKind::Ethernet, eth)->setScene(scene);
    // The cast holds because insert builds a SimulatedFusionDevice for DeviceKind::UsbFusion.
    auto fusion = std::static_pointer_cast<SimulatedFusionDevice>(
        insert(r, DeviceKind::UsbFusion, fusionIdentity(kDefaultFusionSerial)));
    fusion->setFusionScene(scene);
    const std::string calibration = kDefaultFusionCalibration;
    fusion->setCalibrationData(std::vector<u8>(calibration.begin(), calibration.end()));
}

// Loads the default set once, on first use of the registry, when the environment asks for it.
Registry& registry()
{
    static std::once_flag once;
    // The defaults load at most once per process, even after reset; instance() does not load them,
    // so code that uses it directly never triggers loading.
    std::call_once(once, [] {
        if (simulationRequested()) {
            insertDefaultDevices(Registry::instance());
        }
    });
    return Registry::instance();
}

} // namespace

bool simulationRequested()
{
    const char* value = std::getenv("TAVRION_SIMULATION");
    // Unset, empty or "0" means no simulation; any other value, "false" included, requests it.
    return value != nullptr && value[0] != '\0' && std::string(value) != "0";
}

void reset()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.clearLocked();
}

void setDelayScale(double scale)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Stored for devices inserted later and applied to every listed device now.
    r.delayScale = scale;
    for (auto& device : r.devices) {
        device->registerFile()->setDelayScale(scale);
    }
}

void addDefaultDevices()
{
    insertDefaultDevices(registry());
}

std::shared_ptr<SimulatedDevice> addDevice(DeviceKind kind, DeviceIdentity identity)
{
    return insert(registry(), kind, std::move(identity));
}

std::shared_ptr<SimulatedDevice> addUsbCamera(DeviceIdentity identity)
{
    return addDevice(DeviceKind::UsbEvent, std::move(identity));
}

std::shared_ptr<SimulatedDevice> addEthCamera(DeviceIdentity identity)
{
    return addDevice(DeviceKind::Ethernet, std::move(identity));
}

std::shared_ptr<SimulatedFusionDevice> addFusionCamera(DeviceIdentity identity)
{
    return std::static_pointer_cast<SimulatedFusionDevice>(
        addDevice(DeviceKind::UsbFusion, fusionIdentity(std::move(identity))));
}

bool removeDevice(const std::shared_ptr<SimulatedDevice>& device)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Matches by pointer, not by serial, so an equal but separate device is not removed.
    auto it = std::find(r.devices.begin(), r.devices.end(), device);
    if (it == r.devices.end()) {
        return false;
    }
    (*it)->markRemoved();
    r.devices.erase(it);
    return true;
}

std::vector<std::shared_ptr<SimulatedDevice>> devices()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Returns a copy, so callers iterate without holding the lock.
    return r.devices;
}

std::shared_ptr<SimulatedDevice> findDevice(DeviceKind kind, const std::string& serial, u16 vendorId, u16 productId)
{
    for (const auto& device : devices()) {
        if (device->kind() != kind || !device->isPresent()) {
            continue;
        }
        // The identity is read afresh, so a fusion device's serial is whatever its register block
        // holds now.
        const DeviceIdentity identity = device->identity();
        if (identity.serial != serial) {
            continue;
        }
        // Ethernet cameras are found by serial alone: their ids say nothing about the transport.
        if (kind == DeviceKind::Ethernet || (identity.vendorId == vendorId && identity.productId == productId)) {
            return device;
        }
    }
    return nullptr;
}

void failNextUsbDiscovery(u16 vendorId, u16 productId, unsigned count)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counts accumulate: queuing 2 and then 3 for one pair makes the next 5 calls answer empty.
    r.usbEmptyAnswers[{vendorId, productId}] += count;
}

void failNextEthDiscovery(unsigned count)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ethEmptyAnswers += count;
}

void throwInNextDiscovery(unsigned count)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.throwingDiscoveries += count;
}

void takeThrowingDiscovery()
{
    auto& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Consumes one queued failure and throws outside the lock; with none queued it returns
    // normally.
    if (r.throwingDiscoveries > 0) {
        --r.throwingDiscoveries;
        lock.unlock();
        throw std::runtime_error("Simulated discovery failure");
    }
}

u64 usbDiscoveryCalls(u16 vendorId, u16 productId)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.usbCalls.find({vendorId, productId});
    return it == r.usbCalls.end() ? 0 : it->second;
}

u64 ethDiscoveryCalls()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ethCalls;
}

u64 interfacesCreated()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.interfaces;
}

// Counts the call even when it answers empty; true means the caller should report no devices.
bool takeUsbDiscoveryCall(u16 vendorId, u16 productId)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.usbCalls[{vendorId, productId}];
    auto it = r.usbEmptyAnswers.find({vendorId, productId});
    if (it != r.usbEmptyAnswers.end() && it->second > 0) {
        --it->second;
        return true;
    }
    return false;
}

void holdEthDiscovery()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ethHeld = true;
}

void releaseEthDiscovery()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.releaseEthLocked();
}

unsigned heldEthDiscoveries()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ethWaiting;
}

bool takeEthDiscoveryCall()
{
    // A test that forgets the release must not hang the suite.
    constexpr auto kLongestHold = std::chrono::seconds(10);
    auto& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Waits until the generation changes or the limit passes; after a timeout the call goes on
    // while the hold stays set for later calls.
    if (r.ethHeld) {
        const u64 generation = r.ethHoldGeneration;
        ++r.ethWaiting;
        r.ethReleased.wait_for(lock, kLongestHold, [&] { return r.ethHoldGeneration != generation; });
        --r.ethWaiting;
    }
    // Counted after any hold, so a held call shows up in ethDiscoveryCalls only once released.
    ++r.ethCalls;
    if (r.ethEmptyAnswers > 0) {
        --r.ethEmptyAnswers;
        return true;
    }
    return false;
}

void countInterfaceCreated()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.interfaces;
}

} // namespace tavrion::sim
