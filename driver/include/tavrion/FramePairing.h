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

// The combined camera's frame queue and exposure queue, and the pairing of their entries.
//
// Frames carry nothing of their own time, so the pairing goes by order, and what the camera knows
// keeps the order right: each window takes a slot of the frame schedule from its edge's device
// time (a missing edge leaves its slot empty), and each frame the next slot after the frame before
// it, skipping the frames the camera knows it lost (framesLost) and those the queue overflowed.
// A frame whose slot has no window lost its edge; a window whose slot no frame takes lost its frame.
// Load alone delays frames; it cannot make the order wrong.
//
// The one loss order cannot know is a frame the device itself lost: from then on every frame comes
// a period after the edge of the slot order gives it. Arrival times tell that apart from a host that
// holds frames back, measured as host time minus device edge time against the least of recent
// pairs (capped at half a period after the edge by the camera's clock estimate, so that pairs that
// all came late after a stall cannot raise it). The front frame takes the next slot only when it
// is three quarters of a period late for its own and more of the frames queued behind it, each
// come apart from the one before it (a burst says nothing of its own time), are on time for the
// slots after than late: two decide at once, one once the front frame has waited TimeoutPeriods
// (decisionDue()) or the frame queue is full; none keeps the order. Right after such a choice a
// frame that comes half a period before its slot's edge shows the choice was wrong and is dropped
// as without an edge. So a wrong guess costs a frame or two and never shifts the pairs after it.
// Before a period is known (two windows) the pairing is by order alone. The queues hold at most
// MaxQueued frames and MaxQueuedWindows windows; on overflow the oldest is dropped and counted.
// Not thread-safe: the camera holds its queue mutex around every call.
class TAVRION_DRIVER_EXPORT FramePairing {
public:
    using Clock = std::chrono::steady_clock;
    using Frame = std::shared_ptr<std::vector<uint8_t>>;
    static constexpr size_t MaxQueued = 8;
    // Windows are small: they are kept through a stall of the frame stream of about two seconds.
    static constexpr size_t MaxQueuedWindows = 64;
    // How long a front frame that may follow a frame the device lost waits for followers, in periods.
    static constexpr int TimeoutPeriods = 4;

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

    // `edgeUs`: the device time of the window's rising edge; `edgeHost`: the host time of that edge
    // by the camera's latest clock estimate, which also maps frame arrivals onto device time.
    void pushWindow(const ExposureWindow& window, uint64_t edgeUs, Clock::time_point edgeHost);
    void pushFrame(Frame frame, Clock::time_point queued) { pushFrame(std::move(frame), queued, queued); }
    // `received`: when its buffer came in, before the copy into `frame`, which the pairing goes by;
    // `waiting`: the buffer was there before the camera asked for it, so it came earlier than that.
    void pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued, bool waiting = false);
    // `count` frames were lost after the last frame pushed (a full ring, a frame of the wrong size):
    // their slots go without a frame.
    void framesLost(uint64_t count);
    // Whether both queues hold an entry.
    bool ready() const { return !frames_.empty() && !windows_.empty(); }
    // The next pair, dropping what is proven lost; nothing while the front frame's window has not
    // come or while its choice waits for `now` to reach decisionDue().
    std::optional<Pair> takePair(Clock::time_point now);
    // When a choice that waits for followers is made without them.
    std::optional<Clock::time_point> decisionDue() const { return decisionDue_; }
    // Frames and windows pushed so far: a waiter's sign that something came.
    uint64_t pushes() const { return pushes_; }
    // Empties both queues and forgets the slots, the lag and the period (a new start).
    void clear();

    size_t queuedFrames() const { return frames_.size(); }
    size_t queuedWindows() const { return windows_.size(); }
    const Counters& counters() const { return counters_; }
    // The least delay of recent frames after their edges, by the camera's clock estimate (measurements).
    std::optional<Clock::duration> lag() const;

private:
    struct QueuedWindow {
        ExposureWindow window;
        uint64_t edgeUs = 0;
        int64_t slot = 0;
        Clock::time_point queued;
    };
    struct QueuedFrame {
        Frame frame;
        Clock::time_point queued;
        Clock::time_point received;
        bool waiting = false;
        uint64_t lostAfter = 0; // frames lost right after this one
    };

    std::optional<Clock::duration> period() const;
    // The least host time minus device edge time of recent pairs.
    std::optional<Clock::duration> leastDelay() const;
    // How much later than the least delay after its edge frame `index` came, were it of slot `slot`.
    Clock::duration lateness(size_t index, int64_t slot, Clock::duration period, Clock::duration least) const;
    // The frames behind the front that came apart from the one before them (not in a burst), were
    // the front frame one slot after `slot` (the device lost a frame): how many of them came on
    // time for their slots and how many late; nothing when a queued frame then came before its edge.
    struct Followers {
        int onTime = 0;
        int late = 0;
    };
    std::optional<Followers> followersAfterLoss(int64_t slot, Clock::duration period, Clock::duration least) const;
    Pair pairFront();
    void dropFrontFrame(uint64_t slotsTaken);
    void dropFrontWindow();

    std::deque<QueuedWindow> windows_;
    std::deque<QueuedFrame> frames_;
    std::optional<uint64_t> newestEdgeUs_; // of the newest window pushed
    int64_t newestSlot_ = 0;
    Clock::duration hostOffset_{}; // host minus device time, by the newest window
    std::deque<uint64_t> periods_; // recent differences of edge times, in microseconds
    std::deque<Clock::duration> lags_; // host time minus device edge time of recent pairs
    int64_t nextSlot_ = 0; // the slot the front frame takes by order
    int checksAfterShift_ = 0; // frames still checked for coming before their edges
    std::optional<Clock::time_point> undecidedSince_; // the front frame's choice waits since
    std::optional<Clock::time_point> decisionDue_;
    uint64_t pushes_ = 0;
    Counters counters_;
};

} // namespace tavrion
