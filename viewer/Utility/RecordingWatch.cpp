#include "RecordingWatch.h"

#include <tavrion/FusionCamera.h>
#include <tavrion/KelvraCamera.h>

#include "GuardedCall.h"

#include <utility>

RecordingWatch::RecordingWatch(Source source) : source_(std::move(source))
{
    restart();
}

RecordingWatch::Source RecordingWatch::sourceOf(std::shared_ptr<tavrion::DvsCamera> camera)
{
    if (!camera) {
        return {};
    }
    return [camera = std::move(camera)] { return camera->getRecordingStatus(); };
}

RecordingWatch::Source RecordingWatch::sourceOf(std::shared_ptr<tavrion::FusionCamera> camera)
{
    auto kelvra = std::dynamic_pointer_cast<tavrion::KelvraCamera>(camera);
    if (!kelvra) {
        return {};
    }
    return [kelvra = std::move(kelvra)] {
        // Read first: a video seen finished has counted all its frames into the losses read after.
        const bool saving = kelvra->isSavingRecording();
        Status status = statusOf(kelvra->getRecordingLosses());
        status.saving = saving;
        return status;
    };
}

RecordingWatch::Status RecordingWatch::statusOf(const tavrion::KelvraCamera::RecordingLosses& losses)
{
    Status status;
    status.known = true;
    // Frames and bytes only ever grow, which is all the comparison needs.
    // A raw file without its video's first frame time cannot place the frames: the set does not
    // play. Not a disk failure: it is counted when the raw file closes.
    status.droppedBytes = losses.eventBytesDropped + losses.framesDropped + losses.eventBytesLostInStream +
                          losses.startTimesMissing + losses.framesLostInStream;
    status.failedBytes = losses.eventBytesFailed + losses.framesFailed;
    return status;
}

RecordingWatch::Status RecordingWatch::read() const
{
    if (!source_) {
        return {};
    }
    // A camera gone under the call tells nothing more.
    return guardedCameraCall("getRecordingStatus", source_, Status{});
}

void RecordingWatch::restart()
{
    baseline_ = read();
}

bool RecordingWatch::saving() const
{
    return read().saving;
}

bool RecordingWatch::failedBytesGrew() const
{
    const Status now = read();
    return now.known && baseline_.known && now.failedBytes > baseline_.failedBytes;
}

bool RecordingWatch::lostAny() const
{
    const Status now = read();
    if (!now.known || !baseline_.known) {
        return false;
    }
    // The camera's own figure for the recording finished since the start: the seconds a cache kept
    // before it count, what the cache sheds after its save does not.
    if (now.finishedRecordings > baseline_.finishedRecordings) {
        return now.lastRecordingLostBytes > 0;
    }
    return now.failedBytes > baseline_.failedBytes || now.droppedBytes > baseline_.droppedBytes;
}
