#include "tavrion/FramePairing.h"

#include <algorithm>

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

constexpr size_t kPeriodSamples = 8;
constexpr size_t kLagSamples = 7;
constexpr size_t kSettledLags = 3;

} // namespace

void FramePairing::pushWindow(const ExposureWindow& window, Clock::time_point queued)
{
    ++pushes_;
    if (lastWindowEnd_ && window.end > *lastWindowEnd_) {
        periods_.push_back(window.end - *lastWindowEnd_);
        if (periods_.size() > kPeriodSamples) {
            periods_.pop_front();
        }
    }
    if (window.end != 0) {
        lastWindowEnd_ = window.end;
    }
    if (windows_.size() >= MaxQueued) {
        if (windows_.front().window.end != 0) {
            lastTakenEnd_ = windows_.front().window.end;
        }
        windows_.pop_front();
        ++counters_.windowsOverflowed;
    }
    windows_.push_back({window, queued});
}

void FramePairing::pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued, bool waiting)
{
    ++pushes_;
    if (frames_.size() >= MaxQueued) {
        frames_.pop_front();
        ++counters_.framesOverflowed;
    }
    frames_.push_back({std::move(frame), queued, received, waiting});
}

FramePairing::Pair FramePairing::pairFront(std::deque<QueuedWindow>::iterator window, bool lagSample)
{
    const Clock::duration lag = frames_.front().received - window->queued;
    Pair pair{std::move(frames_.front().frame), window->window, frames_.front().received, frames_.front().queued,
              window->queued};
    if (window->window.end != 0) {
        lastTakenEnd_ = window->window.end;
    }
    lostWindows_ += frames_.front().lostAfter;
    frames_.pop_front();
    windows_.erase(windows_.begin(), window + 1);
    ++counters_.paired;
    dropLostWindows();
    if (!lagSample) {
        return pair; // a frame of a burst: its delay is the host's, not the lag
    }
    lags_.push_back(lag);
    if (lags_.size() > kLagSamples) {
        lags_.pop_front();
    }
    std::vector<Clock::duration> sorted(lags_.begin(), lags_.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    lag_ = sorted[sorted.size() / 2]; // one late frame does not move it
    return pair;
}

void FramePairing::framesLost(uint64_t count)
{
    if (frames_.empty()) {
        lostWindows_ += count; // the frame before them is paired already
        dropLostWindows();
    } else {
        frames_.back().lostAfter += count;
    }
}

void FramePairing::dropLostWindows()
{
    while (lostWindows_ > 0 && !windows_.empty()) {
        --lostWindows_;
        dropFrontWindow();
    }
}

void FramePairing::dropFrontFrame()
{
    lostWindows_ += frames_.front().lostAfter;
    frames_.pop_front();
    ++counters_.framesLostEdge;
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "A frame lost its exposure window");
}

void FramePairing::dropFrontWindow()
{
    if (windows_.front().window.end != 0) {
        lastTakenEnd_ = windows_.front().window.end;
    }
    windows_.pop_front();
    ++counters_.windowsLostFrame;
    Logger::Instance().log_(Debug, __FILE__, __LINE__, "An exposure window lost its frame");
}

FramePairing::Step FramePairing::settledStep(Clock::time_point now, Clock::duration period, std::optional<Pair>& pair)
{
    const QueuedFrame& frame = frames_.front();
    const QueuedWindow& window = windows_.front();
    const Clock::duration late = frame.received - (window.queued + *lag_);
    const auto periodUs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(period).count());
    // Frames that have no window before this one, by the device times of the edges.
    bool edgeMissing = false;
    if (lastTakenEnd_ && window.window.end > *lastTakenEnd_ && periodUs > 0) {
        edgeMissing = window.window.end - *lastTakenEnd_ > periodUs * 3 / 2;
    }
    const bool second = frames_.size() >= 2;
    // A frame that was already waiting when the camera came to take it arrived earlier than it
    // says: it came in a burst as well.
    const bool burst = frame.waiting || (second && (frames_[1].waiting || frames_[1].received - frame.received < period / 2));
    // The camera takes a follower only once it has copied this frame: the wait counts from then,
    // and lasts until a follower on time would be there too.
    const bool undecided = !second && now - frame.queued < period;
    const auto wait = [&] {
        decisionDue_ = frame.queued + period;
        return Step::Wait;
    };

    if (edgeMissing) {
        if (late < -period / 8 || burst) {
            // Before this window's time, or ahead of a frame that came with it: the edge-less frame.
            dropFrontFrame();
            *lastTakenEnd_ += periodUs;
            return Step::Dropped;
        }
        if (undecided) {
            return wait();
        }
        pair = pairFront(windows_.begin()); // the edge-less frame was lost as well
        return Step::Paired;
    }
    if (late < -period / 4) {
        dropFrontFrame(); // its edge never came
        return Step::Dropped;
    }
    if (late <= period * 3 / 4) {
        pair = pairFront(windows_.begin());
        return Step::Paired;
    }
    const auto latest = std::chrono::duration_cast<Clock::duration>(period * (MaxLatePeriods + 0.5));
    if (frame.waiting || (late <= latest && burst)) {
        // A frame that waited for the camera came earlier than it says: how late is not known.
        pair = pairFront(windows_.begin(), false);
        return Step::Paired;
    }
    if (late <= latest && undecided) {
        return wait();
    }
    dropFrontWindow(); // alone and late: the next window's frame
    return Step::Dropped;
}

std::optional<FramePairing::Pair> FramePairing::takePair(Clock::time_point now)
{
    decisionDue_.reset();
    dropLostWindows();
    while (ready()) {
        if (periods_.empty()) {
            return pairFront(windows_.begin());
        }
        // The smallest recent difference: a lost edge doubles one difference, never halves it.
        const auto period = std::chrono::microseconds(*std::min_element(periods_.begin(), periods_.end()));
        const auto whole = Clock::duration(period);
        if (lag_ && lags_.size() >= kSettledLags) {
            std::optional<Pair> pair;
            const Step step = settledStep(now, whole, pair);
            if (step == Step::Paired) {
                return pair;
            }
            if (step == Step::Wait) {
                return std::nullopt;
            }
            continue;
        }
        const Clock::time_point frameTime = frames_.front().received;
        // Before a lag is known, a frame's window came at most one period before it or after it.
        // The first pairs after a start may be disturbed (a stream still settling): until a few
        // agree, three quarters of a period either way, so that one such pair cannot set a lag that
        // shifts every later pair by one.
        const Clock::duration late = !lag_ ? whole : whole * 3 / 4;
        const Clock::duration early = late;
        const Clock::duration lag = lag_.value_or(Clock::duration::zero());
        auto window = windows_.begin();
        while (window != windows_.end() && frameTime - (window->queued + lag) > late) {
            ++window; // this window's frame would have come before this frame
        }
        if (window != windows_.begin()) {
            while (windows_.begin() != window) {
                dropFrontWindow();
            }
            continue;
        }
        if ((window->queued + lag) - frameTime > early) {
            dropFrontFrame(); // every queued window is expected after this frame: its own edge never came
            continue;
        }
        return pairFront(window);
    }
    return std::nullopt;
}

void FramePairing::clear()
{
    windows_.clear();
    frames_.clear();
    lastWindowEnd_.reset();
    periods_.clear();
    lags_.clear();
    lag_.reset();
    lastTakenEnd_.reset();
    decisionDue_.reset();
    lostWindows_ = 0;
}

} // namespace tavrion
