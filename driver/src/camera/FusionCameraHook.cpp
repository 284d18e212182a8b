#include "FusionCameraHook.h"

namespace tavrion {

// The combined camera plugs itself in here.
const FusionCameraHook& fusionCameraHook()
{
    static const FusionCameraHook hook;
    return hook;
}

} // namespace tavrion
