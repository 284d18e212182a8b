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
//
// Once the lag is settled, a loaded host may hand frames over up to MaxLatePeriods late, and then
// in bursts: the frames that came due during a stall arrive together. The pairing then goes by
// order as well as by time. The next frame takes the next window, unless the windows' device times
// show an edge missing before it (the frame that comes first then has no window) or the frame is
// so late that its window lost its own frame. Arrival decides between those: a frame more than
// three quarters of a period late with a second frame right behind it, or that was already waiting
// when the camera asked for it, came in a burst and keeps the order; one that stays alone until a
// follower on time would have come (a period after the camera took it) is the next window's, so
// the window before lost its frame. That choice waits for the period (decisionDue()). Frames the
// camera knows it lost (framesLost) take their windows out by order, whatever the times say.
class TAVRION_DRIVER_EXPORT FramePairing {
public:
    using Clock = std::chrono::steady_clock;
    using Frame = std::shared_ptr<std::vector<uint8_t>>;
    static constexpr size_t MaxQueued = 8;
    // The latest a frame may come, in frame periods after its expected time, and still take its window.
    static constexpr double MaxLatePeriods = 1.5;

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
    // `received`: when its buffer came in, before the copy into `frame`, which the pairing goes by;
    // `waiting`: the buffer was there before the camera asked for it, so it came earlier than that.
    void pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued, bool waiting = false);
    // `count` frames were lost after the last frame pushed (a full ring, a frame of the wrong size):
    // the windows of the frames after it go without a frame.
    void framesLost(uint64_t count);
    // Whether both queues hold an entry (takePair then pairs or drops something).
    bool ready() const { return !frames_.empty() && !windows_.empty(); }
    // The next pair, dropping what a later entry proves lost; nothing while a queue is empty or
    // while the choice for the front frame waits for `now` to reach decisionDue().
    std::optional<Pair> takePair(Clock::time_point now);
    // When a choice that waits for a second frame is made without one.
    std::optional<Clock::time_point> decisionDue() const { return decisionDue_; }
    // Frames and windows pushed so far: a waiter's sign that something came.
    uint64_t pushes() const { return pushes_; }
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
        bool waiting = false;
        uint64_t lostAfter = 0; // frames lost right after this one
    };

    Pair pairFront(std::deque<QueuedWindow>::iterator window, bool lagSample = true);
    // Once the lag is settled: pairs, drops what is lost, or waits (nothing, decisionDue_ set).
    enum class Step { Paired, Dropped, Wait };
    Step settledStep(Clock::time_point now, Clock::duration period, std::optional<Pair>& pair);
    void dropFrontFrame();
    void dropFrontWindow();
    void dropLostWindows();

    std::deque<QueuedWindow> windows_;
    std::deque<QueuedFrame> frames_;
    std::optional<uint64_t> lastWindowEnd_;
    std::deque<uint64_t> periods_; // recent differences of window ends, in microseconds
    std::deque<Clock::duration> lags_; // of recent pairs; their median is the lag
    std::optional<Clock::duration> lag_;
    std::optional<uint64_t> lastTakenEnd_; // device time of the last window paired or dropped
    std::optional<Clock::time_point> decisionDue_;
    uint64_t lostWindows_ = 0; // windows still to come, or queued, whose frames were lost
    uint64_t pushes_ = 0;
    Counters counters_;
};

} // namespace tavrion
