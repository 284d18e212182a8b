#pragma once

#include "RecordingWatch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The rules of a recording started and stopped by hand, apart from the window: a start the camera
// refuses starts nothing; a stop the camera refuses, or a recording that lost bytes, is not a
// success; a recording is told only once the camera's save has ended, failed or not (its losses
// are counted until then), so the stop may leave the outcome pending and the caller asks again
// (pollSave) until it is known; the next start waits for that.
// A recording whose camera went (unplugged) is found once, to be ended as the loss of the camera.
// start, stop and pollSave run on one thread; takeDiskFailure and takeCameraLoss may run on
// another (the clock).
class HandRecording {
public:
    enum class Outcome {
        Started,
        StartFailed,
        Saving, // the save is still writing: ask pollSave later
        Saved,
        SaveFailed,
    };
    using CameraCall = std::function<int()>;
    using Presence = std::function<bool()>;

    // `startCall` is the camera's start (0 on success); `watch` reads the camera's counters (its
    // baseline is taken here, before the start); `connected` tells whether the camera is still
    // there (empty: it always is).
    Outcome start(const CameraCall& startCall, RecordingWatch watch, Presence connected = {});
    Outcome stop(const CameraCall& stopCall);
    // Saving while the save runs, then Saved or SaveFailed (once; later calls give Saved).
    Outcome pollSave();
    // True once per recording, the first time its failed bytes are found grown (a full disk):
    // the recording should then be ended as failed.
    bool takeDiskFailure();
    // True once per recording, the first time its camera is found gone while it runs (a camera
    // whose answer throws is gone): the recording should then be ended as the camera's loss.
    bool takeCameraLoss();
    bool savePending() const;

private:
    Outcome outcomeNow();

    mutable std::mutex mutex_;
    RecordingWatch watch_;
    Presence connected_; // empty once the recording was stopped
    bool cameraLost_ = false;
    uint64_t started_ = 0; // recordings started, so a late answer is not taken for a newer one
    bool pending_ = false;
    bool stopFailed_ = false;
    bool diskFailed_ = false;
};
