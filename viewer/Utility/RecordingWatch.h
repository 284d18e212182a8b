#pragma once

#include <tavrion/DvsCamera.h>
#include <tavrion/KelvraCamera.h>

#include <functional>
#include <memory>

namespace tavrion {
class FusionCamera;
}

// What one recording has lost, from a camera's running recording counters: the counters are read
// when the recording starts and compared with later readings. A stop returns before a cached
// recording is written, so callers wait while saving() and only then ask lostAny().
class RecordingWatch {
public:
    using Status = tavrion::DvsCamera::RecordingStatus;
    using Source = std::function<Status()>;

    // No camera: nothing is known, nothing is lost.
    RecordingWatch() = default;
    // The baseline is read now.
    explicit RecordingWatch(Source source);

    static Source sourceOf(std::shared_ptr<tavrion::DvsCamera> camera);
    // The combined camera tells its losses, and that a save runs while its video is being finished.
    static Source sourceOf(std::shared_ptr<tavrion::FusionCamera> camera);
    // The combined camera's losses as the counters the comparison reads: every kind counts as lost.
    static Status statusOf(const tavrion::KelvraCamera::RecordingLosses& losses);

    // Reads the baseline again, at the start of the recording.
    void restart();
    // A stopped recording is still being written.
    bool saving() const;
    // Bytes handed to the file failed since the start (a full or failing disk).
    bool failedBytesGrew() const;
    // The recording is not whole: by the camera's figure for it once it has finished, otherwise by
    // bytes failed or dropped since the start.
    bool lostAny() const;

private:
    Status read() const;

    Source source_;
    Status baseline_;
};
