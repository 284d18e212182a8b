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

HandRecording::Outcome HandRecording::start(const CameraCall& startCall, RecordingWatch watch)
{
    std::lock_guard lock(mutex_);
    watch.restart();
    watch_ = std::move(watch);
    pending_ = false;
    stopFailed_ = false;
    diskFailed_ = false;
    if (guarded("startRecording", startCall) != 0) {
        watch_ = RecordingWatch();
        return Outcome::StartFailed;
    }
    return Outcome::Started;
}

HandRecording::Outcome HandRecording::stop(const CameraCall& stopCall)
{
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
    if (!stopFailed_ && !diskFailed_ && watch_.saving()) {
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

bool HandRecording::savePending() const
{
    std::lock_guard lock(mutex_);
    return pending_;
}
