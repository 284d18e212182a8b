#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/DvsCamera.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

class FusionCamera;

// Selects one camera kind.
enum CAMERA_TYPE : int {
    CAMERA_ORVANE_K4 = 0,
    CAMERA_ORVANE_K5 = 1,
    CAMERA_TAVRION_VARNEL = 2,
    CAMERA_KELVRA = 3,
    CAMERA_ZELK320 = 4,
};

// Finds the supported cameras, holds one object per serial between discoveries, drops those that
// report themselves disconnected, and opens cameras for callers. Each public operation holds the
// manager's mutex for its whole length, opening included.
class TAVRION_DRIVER_EXPORT DvsCameraManager {
public:
    DvsCameraManager();
    DvsCameraManager(const DvsCameraManager& other);
    DvsCameraManager(DvsCameraManager&& other) noexcept;
    DvsCameraManager& operator=(const DvsCameraManager& other);
    DvsCameraManager& operator=(DvsCameraManager&& other) noexcept;
    ~DvsCameraManager();

    std::vector<CameraDescription> getCameraDescs();
    std::shared_ptr<DvsCamera> openCamera(std::string serial);
    std::shared_ptr<FusionCamera> openFusionCamera(std::string serial);
    int updateCameras();
    static bool ethCameraForceIP(CameraDescription desc, uint32_t ip, uint32_t mask, uint32_t gateway);

private:
    friend struct DvsCameraManagerTestAccess;

    uint64_t findCameras();
    uint64_t findCameras(CAMERA_TYPE type);
    uint64_t findEthCameras();
    void removeUnpluggedCameras();
    template <class Model>
    uint64_t findUsbEventCameras();
    uint64_t findFusionCameras();

    std::map<std::string, std::shared_ptr<DvsCamera>> dvsCameras;
    std::map<std::string, std::shared_ptr<FusionCamera>> fusionCameras;
    mutable std::mutex mutex_;
};

} // namespace tavrion
