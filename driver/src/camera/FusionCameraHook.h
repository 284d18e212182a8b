#pragma once

#include <functional>
#include <memory>

#include "tavrion/CameraDescription.h"

namespace tavrion {

class FusionCamera;

// How the camera manager makes and asks combined cameras. Without a combined camera in the build
// every member is empty and the manager lists none.
struct FusionCameraHook {
    std::function<std::shared_ptr<FusionCamera>(const CameraDescription&)> make;
    std::function<bool(FusionCamera&)> isConnected;
    std::function<int(FusionCamera&)> init;
    std::function<CameraDescription(FusionCamera&)> description;

    explicit operator bool() const { return make && isConnected && init && description; }

    // The hook of the combined camera of this build.
    static FusionCameraHook combinedCamera();
};

const FusionCameraHook& fusionCameraHook();

} // namespace tavrion
