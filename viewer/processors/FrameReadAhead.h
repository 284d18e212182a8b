#pragma once

#include <tavrion/ApsFrame.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

// One read of a recording's frame, run on a thread of its own while the caller shows the frame
// before it, and handed over when the caller needs it.
//
// Threads: start, take, cancel and pending are called by one thread at a time (the owner). What
// the read touches (the frame reader) belongs to it from start() until take() or cancel() has
// returned; the owner touches it only after.
class FrameReadAhead {
public:
    struct Result {
        bool ok = false;
        tavrion::ApsFrame raw{0, 0};    // as read; may refer to the reader's buffer, valid until its next read
        tavrion::ApsFrame warped{0, 0}; // onto the event grid
        std::uint64_t calibration = 0;  // the calibrator's change count before the warp
    };
    using Read = std::function<Result()>;

    FrameReadAhead() = default;
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;
    ~FrameReadAhead();

    // Starts `read`; a read still pending is cancelled first. A read that throws counts as failed; a
    // thread that cannot be started leaves nothing pending.
    void start(Read read);
    bool pending() const { return thread_.joinable(); }
    // Waits for the pending read and hands its result; none when no read is pending.
    std::optional<Result> take();
    // Waits for the pending read, if any, and drops its result.
    void cancel();

private:
    std::thread thread_;
    Result result_; // written by the read's thread, read after the join
};
