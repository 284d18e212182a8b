#include "tavrion/FramePairing.h"

#include <algorithm>
#include <cmath>

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

constexpr size_t kPeriodSamples = 8;
// The least delay of this many recent pairs is the measure of lateness: a lost frame that went
// unseen for that long would shift it, so it is long.
constexpr size_t kLagSamples = 32;
// A frame is dropped for coming before its slot's edge only right after a choice that skipped a
// slot for a lost frame, which may have been wrong. Otherwise the order stands over the times:
// after a long stall every recent pair came late, and a frame on time would look early.
constexpr int kChecksAfterShift = 4;

FramePairing::Clock::duration deviceDuration(uint64_t us)
{
    return std::chrono::duration_cast<FramePairing::Clock::duration>(
        std::chrono::microseconds(static_cast<int64_t>(us)));
}

} // namespace

void FramePairing::pushWindow(const ExposureWindow& window, uint64_t edgeUs, Clock::time_point edgeHost)
{
    ++pushes_;
    int64_t slot = 0;
    if (newestEdgeUs_) {
        slot = newestSlot_ + 1;
        if (edgeUs > *newestEdgeUs_) {
            const uint64_t difference = edgeUs - *newestEdgeUs_;
            periods_.push_back(difference);
            if (periods_.size() > kPeriodSamples) {
                periods_.pop_front();
            }
            // The smallest recent difference: a lost edge doubles one difference, never halves it.
            const uint64_t period = *std::min_element(periods_.begin(), periods_.end());
            const auto steps = std::llround(static_cast<double>(difference) / static_cast<double>(period));
            slot = newestSlot_ + std::max<int64_t>(1, steps);
        }
    }
    if (!newestEdgeUs_ || edgeUs > *newestEdgeUs_) {
        newestEdgeUs_ = edgeUs;
        hostOffset_ = edgeHost.time_since_epoch() - deviceDuration(edgeUs);
    }
    newestSlot_ = slot;
    if (windows_.size() >= MaxQueuedWindows) {
        windows_.pop_front();
        ++counters_.windowsOverflowed;
    }
    windows_.push_back({window, edgeUs, slot, edgeHost});
}

void FramePairing::pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued, bool waiting)
{
    ++pushes_;
    if (frames_.size() >= MaxQueued) {
        // The front frame's slot goes without it.
        nextSlot_ += 1 + static_cast<int64_t>(frames_.front().lostAfter);
        frames_.pop_front();
        ++counters_.framesOverflowed;
    }
    frames_.push_back({std::move(frame), queued, received, waiting});
}

void FramePairing::framesLost(uint64_t count)
{
    if (frames_.empty()) {
        nextSlot_ += static_cast<int64_t>(count); // the frame before them is paired already
    } else {
        frames_.back().lostAfter += count;
    }
}

std::optional<FramePairing::Clock::duration> FramePairing::period() const
{
    if (periods_.empty()) {
        return std::nullopt;
    }
    return deviceDuration(*std::min_element(periods_.begin(), periods_.end()));
}

std::optional<FramePairing::Clock::duration> FramePairing::leastDelay() const
{
    if (lags_.empty()) {
        return std::nullopt;
    }
    return *std::min_element(lags_.begin(), lags_.end());
}

std::optional<FramePairing::Clock::duration> FramePairing::lag() const
{
    const auto least = leastDelay();
    if (!least) {
        return std::nullopt;
    }
    return *least - hostOffset_;
}

FramePairing::Clock::duration FramePairing::lateness(size_t index, int64_t slot, Clock::duration period,
                                                     Clock::duration least) const
{
    // Host time minus device time, against the least of recent pairs: no clock estimate enters.
    const Clock::duration edge = deviceDuration(*newestEdgeUs_) + period * (slot - newestSlot_);
    return frames_[index].received.time_since_epoch() - edge - least;
}

std::optional<FramePairing::Followers> FramePairing::followersAfterLoss(int64_t slot, Clock::duration period,
                                                                        Clock::duration least) const
{
    Followers followers;
    int64_t s = slot + 1;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Clock::duration late = lateness(i, s, period, least);
        if (late < -period / 4) {
            return std::nullopt; // this frame came before its edge in that slot: no frame was lost
        }
        // A frame of a burst says nothing of its own time: only one that came apart from the one
        // before it counts.
        const bool apart = i > 0 && !frames_[i].waiting && frames_[i].received - frames_[i - 1].received >= period / 2;
        if (apart) {
            ++(late < period * 3 / 4 ? followers.onTime : followers.late);
        }
        s += 1 + static_cast<int64_t>(frames_[i].lostAfter);
    }
    return followers;
}

FramePairing::Pair FramePairing::pairFront()
{
    QueuedFrame& frame = frames_.front();
    QueuedWindow& window = windows_.front();
    Pair pair{std::move(frame.frame), window.window, frame.received, frame.queued, window.queued};
    lags_.push_back(frame.received.time_since_epoch() - deviceDuration(window.edgeUs));
    if (lags_.size() > kLagSamples) {
        lags_.pop_front();
    }
    nextSlot_ = window.slot + 1 + static_cast<int64_t>(frame.lostAfter);
    frames_.pop_front();
    windows_.pop_front();
    ++counters_.paired;
    if (checksAfterShift_ > 0) {
        --checksAfterShift_;
    }
    return pair;
}

void FramePairing::dropFrontFrame(uint64_t slotsTaken)
{
    nextSlot_ += static_cast<int64_t>(slotsTaken + frames_.front().lostAfter);
    frames_.pop_front();
    ++counters_.framesLostEdge;
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "A frame lost its exposure window");
}

void FramePairing::dropFrontWindow()
{
    windows_.pop_front();
    ++counters_.windowsLostFrame;
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "An exposure window lost its frame");
}

std::optional<FramePairing::Pair> FramePairing::takePair(Clock::time_point now)
{
    decisionDue_.reset();
    while (!frames_.empty()) {
        while (!windows_.empty() && windows_.front().slot < nextSlot_) {
            dropFrontWindow(); // its frame is known lost, or a later frame passed it
        }
        if (!newestEdgeUs_) {
            return std::nullopt;
        }
        int64_t slot = nextSlot_;
        bool shifted = false;
        const auto p = period();
        // Before the first pair, a frame is expected right after its edge by the clock estimate;
        // and a frame on time comes within half a period of its edge by that estimate (which only
        // runs late), however late the recent pairs all came (a stall right after a start).
        if (p) {
            const Clock::duration lag = std::min(leastDelay().value_or(hostOffset_), hostOffset_ + *p / 2);
            if (checksAfterShift_ > 0 && lateness(0, slot, *p, lag) < -*p / 2) {
                // Before its slot's edge: an earlier frame took this slot (a choice that skipped a
                // slot for a lost frame was wrong).
                checksAfterShift_ = std::max(checksAfterShift_ - 1, 0);
                undecidedSince_.reset();
                dropFrontFrame(0);
                continue;
            }
            // One slot on when the front frame is late for its slot and the frames behind it
            // come on time for the slots after that one: the device lost the frame of that slot.
            if (lateness(0, slot, *p, lag) >= *p * 3 / 4) {
                const auto followers = followersAfterLoss(slot, *p, lag);
                if (followers && !undecidedSince_) {
                    undecidedSince_ = now;
                }
                const auto due = undecidedSince_.value_or(now) + *p * TimeoutPeriods;
                // More followers on time than late decide: two at once, one once the front frame has
                // waited or the queue is full; none leaves the order (a late frame whose followers
                // have not come, or came late as well).
                const int onTime = followers && followers->onTime > followers->late ? followers->onTime : 0;
                if (followers && onTime < 2 && now < due && frames_.size() < MaxQueued) {
                    decisionDue_ = due;
                    return std::nullopt;
                }
                if (onTime > 0) {
                    ++slot;
                    shifted = true;
                }
            }
        }
        if (newestSlot_ < slot) {
            return std::nullopt; // its window has not come yet
        }
        while (!windows_.empty() && windows_.front().slot < slot) {
            dropFrontWindow();
        }
        if (shifted) {
            checksAfterShift_ = kChecksAfterShift;
        }
        undecidedSince_.reset();
        nextSlot_ = slot;
        if (!windows_.empty() && windows_.front().slot == slot) {
            return pairFront();
        }
        dropFrontFrame(1); // its slot has no window: the edge was lost
    }
    return std::nullopt;
}

void FramePairing::clear()
{
    windows_.clear();
    frames_.clear();
    newestEdgeUs_.reset();
    newestSlot_ = 0;
    hostOffset_ = {};
    periods_.clear();
    lags_.clear();
    nextSlot_ = 0;
    checksAfterShift_ = 0;
    undecidedSince_.reset();
    decisionDue_.reset();
}

} // namespace tavrion
