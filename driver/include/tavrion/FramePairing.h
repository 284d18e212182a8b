#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tavrion/FusionCamera.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The combined camera's frame queue and exposure queue, and the pairing of their entries by the
// steady-clock time at which each was queued.
//
// A frame is expected one lag after its window; the lag (the median of recent pairs) is measured on pairs that match and lies
// within one frame period (the period is taken from successive window ends). The oldest frame pairs
// with the oldest window whose expected arrival lies at most three quarters of a period before the
// frame's and a quarter after it (three quarters either way until three pairs after a start agree
// on the lag): the camera places windows by their edges' own times, so frames only come late. A window
// that a later frame passes over has lost its frame; a frame before whose expected time every
// queued window lies has lost its edge: both are dropped and counted. Before a period is known the
// pairing is in arrival order. Each queue holds at most MaxQueued entries; on overflow the oldest is
// dropped and counted. Not thread-safe: the camera holds its queue mutex around every call.
class TAVRION_DRIVER_EXPORT FramePairing {
public:
    using Clock = std::chrono::steady_clock;
    using Frame = std::shared_ptr<std::vector<uint8_t>>;
    static constexpr size_t MaxQueued = 8;

    struct Pair {
        Frame frame;
        ExposureWindow window;
        Clock::time_point frameReceived; // when the frame's buffer came in (measurements)
        Clock::time_point frameQueued;
        Clock::time_point windowQueued;
    };
    struct Counters {
        uint64_t paired = 0;
        uint64_t framesOverflowed = 0;
        uint64_t windowsOverflowed = 0;
        uint64_t windowsLostFrame = 0;
        uint64_t framesLostEdge = 0;
    };

    void pushWindow(const ExposureWindow& window, Clock::time_point queued);
    void pushFrame(Frame frame, Clock::time_point queued) { pushFrame(std::move(frame), queued, queued); }
    // `received`: when its buffer came in, before the copy into `frame`.
    void pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued);
    // Whether both queues hold an entry (takePair then pairs or drops something).
    bool ready() const { return !frames_.empty() && !windows_.empty(); }
    // The next pair, dropping what a later entry proves lost; nothing while a queue is empty.
    std::optional<Pair> takePair();
    // Empties both queues and forgets the lag and the period (a new start).
    void clear();

    size_t queuedFrames() const { return frames_.size(); }
    size_t queuedWindows() const { return windows_.size(); }
    const Counters& counters() const { return counters_; }
    std::optional<Clock::duration> lag() const { return lag_; }

private:
    struct QueuedWindow {
        ExposureWindow window;
        Clock::time_point queued;
    };
    struct QueuedFrame {
        Frame frame;
        Clock::time_point queued;
        Clock::time_point received;
    };

    Pair pairFront(std::deque<QueuedWindow>::iterator window);

    std::deque<QueuedWindow> windows_;
    std::deque<QueuedFrame> frames_;
    std::optional<uint64_t> lastWindowEnd_;
    std::deque<uint64_t> periods_; // recent differences of window ends, in microseconds
    std::deque<Clock::duration> lags_; // of recent pairs; their median is the lag
    std::optional<Clock::duration> lag_;
    Counters counters_;
};

} // namespace tavrion
