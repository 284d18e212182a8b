#pragma once

// The combined camera's video recorder, for tests that hold its encoder back as a loaded host
// does: a stopped recording's video is then finished well after its stop.

#include <tavrion/FusionVideoRecorder.h>
#include <tavrion/KelvraCamera.h>

namespace tavrion {

struct KelvraCameraTestAccess {
    static FusionVideoRecorder& video(KelvraCamera& camera) { return camera.videoRecorder_; }
};

} // namespace tavrion
