#pragma once

// The combined camera's video recorder, for tests that hold its encoder back as a loaded host
// does: a stopped recording's video is then finished well after its stop.

#include <tavrion/FusionVideoRecorder.h>
#include <tavrion/KelvraCamera.h>

#include <cstdint>

namespace tavrion {

struct KelvraCameraTestAccess {
    static FusionVideoRecorder& video(KelvraCamera& camera) { return camera.videoRecorder_; }
};

// Every loss of every kind the camera has counted so far: a recording's own losses are what this
// grew by from before its start to its verdict.
inline uint64_t lossesCounted(const KelvraCamera::RecordingLosses& l)
{
    return l.eventBytesFailed + l.eventBytesDropped + l.framesFailed + l.framesDropped + l.eventBytesLostInStream +
           l.startTimesMissing + l.framesLostInStream;
}

} // namespace tavrion
