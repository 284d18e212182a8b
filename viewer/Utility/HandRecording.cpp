#include "HandRecording.h"

#include "GuardedCall.h"

#include <utility>

namespace {

// A camera gone under the call counts as a refusal.
int guarded(const char* what, const HandRecording::CameraCall& call)
{
    return guardedCameraCall(what, call, -1);
}

} // namespace

HandRecording::Outcome HandRecording::start(const CameraCall& startCall, RecordingWatch watch, Presence connected)
{
    std::lock_guard lock(mutex_);
    watch.restart();
    watch_ = std::move(watch);
    pending_ = false;
    stopFailed_ = false;
    diskFailed_ = false;
    cameraLost_ = false;
    ++started_;
    if (guarded("startRecording", startCall) != 0) {
        watch_ = RecordingWatch();
        connected_ = {};
        return Outcome::StartFailed;
    }
    connected_ = std::move(connected);
    return Outcome::Started;
}

HandRecording::Outcome HandRecording::stop(const CameraCall& stopCall)
{
    {
        std::lock_guard lock(mutex_);
        connected_ = {};
    }
    const int result = guarded("stopRecording", stopCall);
    std::lock_guard lock(mutex_);
    stopFailed_ = result != 0;
    pending_ = true;
    return outcomeNow();
}

HandRecording::Outcome HandRecording::pollSave()
{
    std::lock_guard lock(mutex_);
    if (!pending_) {
        return Outcome::Saved;
    }
    return outcomeNow();
}

HandRecording::Outcome HandRecording::outcomeNow()
{
    // A failed recording waits for its video too: until it is finished, its losses are still being
    // counted, and the next recording's baseline would take them for its own.
    if (watch_.saving()) {
        return Outcome::Saving;
    }
    pending_ = false;
    return stopFailed_ || diskFailed_ || watch_.lostAny() ? Outcome::SaveFailed : Outcome::Saved;
}

bool HandRecording::takeDiskFailure()
{
    std::lock_guard lock(mutex_);
    if (diskFailed_ || !watch_.failedBytesGrew()) {
        return false;
    }
    diskFailed_ = true;
    return true;
}

bool HandRecording::takeCameraLoss()
{
    Presence connected;
    uint64_t asked = 0;
    {
        std::lock_guard lock(mutex_);
        if (cameraLost_ || !connected_) {
            return false;
        }
        connected = connected_;
        asked = started_;
    }
    // Asked outside the lock: the camera's answer may take a moment.
    if (guardedCameraCall("isConnected", connected, false)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Stopped meanwhile, or another recording started: the answer is not about the one running now.
    if (cameraLost_ || !connected_ || started_ != asked) {
        return false;
    }
    cameraLost_ = true;
    return true;
}

bool HandRecording::savePending() const
{
    std::lock_guard lock(mutex_);
    return pending_;
}
