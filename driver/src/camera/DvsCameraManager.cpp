/*
 * Keeps every camera found so far in two maps keyed by serial under one mutex: DvsCamera objects
 * for event cameras and FusionCamera objects for combined ones. Each enumeration first drops
 * cameras that report themselves disconnected, then searches the USB models, the combined device
 * and Ethernet. Only serials not already held are added, so a camera handed out earlier stays the
 * same object. Combined cameras are built, described, opened and checked only through
 * fusionCameraHook(), and without a hook none are kept.
 */
#include "tavrion/DvsCameraManager.h"

#include "FusionCameraHook.h"
#include "tavrion/EthInterface.h"
#include "tavrion/Logger.h"
#include "tavrion/OrvaneK4.h"
#include "tavrion/OrvaneK5.h"
#include "tavrion/TavrionVarnel.h"
#include "tavrion/UsbInterface.h"
#include "tavrion/Zelk320Camera.h"

namespace tavrion {

namespace {

constexpr u16 kFusionVendorId = 0x2207;
constexpr u16 kFusionProductId = 0x0006;

} // namespace

DvsCameraManager::DvsCameraManager() = default;

// Only the source is locked, because no other thread can see the object under construction yet.
DvsCameraManager::DvsCameraManager(const DvsCameraManager& other)
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    dvsCameras = other.dvsCameras;
    fusionCameras = other.fusionCameras;
}

DvsCameraManager::DvsCameraManager(DvsCameraManager&& other) noexcept
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    dvsCameras = std::move(other.dvsCameras);
    fusionCameras = std::move(other.fusionCameras);
}

DvsCameraManager& DvsCameraManager::operator=(const DvsCameraManager& other)
{
    if (this != &other) {
        // scoped_lock takes both mutexes with deadlock avoidance, so two managers assigned to each
        // other at the same time cannot block each other.
        std::scoped_lock lock(mutex_, other.mutex_);
        dvsCameras = other.dvsCameras;
        fusionCameras = other.fusionCameras;
    }
    return *this;
}

DvsCameraManager& DvsCameraManager::operator=(DvsCameraManager&& other) noexcept
{
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        dvsCameras = std::move(other.dvsCameras);
        fusionCameras = std::move(other.fusionCameras);
    }
    return *this;
}

DvsCameraManager::~DvsCameraManager() = default;

// The list comes from a fresh prune and search: event cameras first in map order, then combined
// cameras as the hook describes them.
std::vector<CameraDescription> DvsCameraManager::getCameraDescs()
{
    std::lock_guard<std::mutex> lock(mutex_);
    removeUnpluggedCameras();
    findCameras();
    std::vector<CameraDescription> descs;
    for (auto& [serial, camera] : dvsCameras) {
        descs.push_back(camera->getDescription());
    }
    const auto& hook = fusionCameraHook();
    for (auto& [serial, camera] : fusionCameras) {
        descs.push_back(hook.description(*camera));
    }
    return descs;
}

std::shared_ptr<DvsCamera> DvsCameraManager::openCamera(std::string serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "Camera serial: %s", serial.c_str());
    auto it = dvsCameras.find(serial);
    if (it == dvsCameras.end()) {
        return nullptr;
    }
    // A camera whose init returns non-zero stays in the map but is not handed out; if init throws,
    // the exception reaches the caller and the lock is released.
    return it->second->init() == 0 ? it->second : nullptr;
}

std::shared_ptr<FusionCamera> DvsCameraManager::openFusionCamera(std::string serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "Fusion Camera serial: %s", serial.c_str());
    auto it = fusionCameras.find(serial);
    const auto& hook = fusionCameraHook();
    if (it == fusionCameras.end() || !hook) {
        return nullptr;
    }
    hook.init(*it->second);
    return it->second;
}

int DvsCameraManager::updateCameras()
{
    std::lock_guard<std::mutex> lock(mutex_);
    removeUnpluggedCameras();
    // Returns how many devices the searches reported, known ones included, and not how many are
    // new.
    return static_cast<int>(findCameras());
}

bool DvsCameraManager::ethCameraForceIP(CameraDescription desc, uint32_t ip, uint32_t mask, uint32_t gateway)
{
    return EthInterface::ethCameraForceIP(std::move(desc), ip, mask, gateway);
}

template <class Model>
uint64_t DvsCameraManager::findUsbEventCameras()
{
    // Asks a second time when the first search returns nothing. A serial already held, under any
    // model, is left to that model, but it still counts in the returned total.
    auto descs = UsbInterface::findUsbDvsCamera(Model::vendorId, Model::productId);
    if (descs.empty()) {
        descs = UsbInterface::findUsbDvsCamera(Model::vendorId, Model::productId);
    }
    for (const auto& desc : descs) {
        if (dvsCameras.find(desc.serial) == dvsCameras.end()) {
            dvsCameras.emplace(desc.serial, std::make_shared<Model>(desc));
        }
    }
    return descs.size();
}

uint64_t DvsCameraManager::findFusionCameras()
{
    // Asked even without a combined camera in the build, so that every discovery asks each kind.
    auto descs = UsbInterface::findUsbFusionCamera(kFusionVendorId, kFusionProductId);
    const auto& hook = fusionCameraHook();
    // Without a hook, the devices found are discarded and 0 is returned.
    if (!hook) {
        return 0;
    }
    for (const auto& desc : descs) {
        if (fusionCameras.find(desc.serial) == fusionCameras.end()) {
            // A null camera from the hook is not stored, but its description still counts in the
            // result.
            if (auto camera = hook.make(desc)) {
                fusionCameras.emplace(desc.serial, std::move(camera));
            }
        }
    }
    return descs.size();
}

uint64_t DvsCameraManager::findEthCameras()
{
    auto descs = EthInterface::findEthDvsCamera();
    for (const auto& desc : descs) {
        if (dvsCameras.find(desc.serial) == dvsCameras.end()) {
            dvsCameras.emplace(desc.serial, std::make_shared<TavrionVarnel>(desc));
        }
    }
    return descs.size();
}

// The public callers shown hold mutex_ during these searches. dvsCameras is shared by every event
// model and by Ethernet, so a serial claimed by an earlier search keeps that model.
uint64_t DvsCameraManager::findCameras()
{
    uint64_t count = 0;
    count += findUsbEventCameras<OrvaneK4>();
    count += findUsbEventCameras<OrvaneK5>();
    count += findUsbEventCameras<TavrionVarnel>();
    count += findFusionCameras();
    count += findEthCameras();
    count += findUsbEventCameras<Zelk320Camera>();
    return count;
}

// Searches one kind only; there is no Ethernet search, and any type without a case finds nothing
// and returns 0.
uint64_t DvsCameraManager::findCameras(CAMERA_TYPE type)
{
    switch (type) {
    case CAMERA_ORVANE_K4:
        return findUsbEventCameras<OrvaneK4>();
    case CAMERA_ORVANE_K5:
        return findUsbEventCameras<OrvaneK5>();
    case CAMERA_TAVRION_VARNEL:
        return findUsbEventCameras<TavrionVarnel>();
    case CAMERA_KELVRA:
        return findFusionCameras();
    case CAMERA_ZELK320:
        return findUsbEventCameras<Zelk320Camera>();
    }
    return 0;
}

// An event camera leaves the map when isConnected reports false. A combined camera leaves when the
// hook is missing or reports it disconnected. Shared pointers already handed out stay valid for
// whoever holds them.
void DvsCameraManager::removeUnpluggedCameras()
{
    for (auto it = dvsCameras.begin(); it != dvsCameras.end();) {
        if (!it->second->isConnected()) {
            Logger::Instance().log_(Debug, __FILE__, __LINE__, "Camera %s disconnected",
                                    it->second->getDescription().serial.c_str());
            it = dvsCameras.erase(it);
        } else {
            ++it;
        }
    }
    const auto& hook = fusionCameraHook();
    for (auto it = fusionCameras.begin(); it != fusionCameras.end();) {
        if (!hook || !hook.isConnected(*it->second)) {
            it = fusionCameras.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace tavrion
