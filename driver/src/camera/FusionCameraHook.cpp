/*
 * Makes the hook through which a combined camera is created and queried as a KelvraCamera, with
 * each accessor forwarding to the camera.
 */
#include "FusionCameraHook.h"

#include "tavrion/KelvraCamera.h"

namespace tavrion {

FusionCameraHook FusionCameraHook::combinedCamera()
{
    FusionCameraHook hook;
    hook.make = [](const CameraDescription& desc) -> std::shared_ptr<FusionCamera> {
        return std::make_shared<KelvraCamera>(desc);
    };
    hook.isConnected = [](FusionCamera& camera) { return camera.isConnected(); };
    hook.init = [](FusionCamera& camera) { return camera.init(); };
    hook.description = [](FusionCamera& camera) { return camera.getDescription(); };
    return hook;
}

// The combined camera plugs itself in here.
const FusionCameraHook& fusionCameraHook()
{
    // Built once, on the first call, with thread-safe static initialisation, and shared by every
    // caller after that.
    static const FusionCameraHook hook = FusionCameraHook::combinedCamera();
    return hook;
}

} // namespace tavrion
