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
        windows_.pop_front();
        ++counters_.windowsOverflowed;
    }
    windows_.push_back({window, queued});
}

void FramePairing::pushFrame(Frame frame, Clock::time_point received, Clock::time_point queued)
{
    if (frames_.size() >= MaxQueued) {
        frames_.pop_front();
        ++counters_.framesOverflowed;
    }
    frames_.push_back({std::move(frame), queued, received});
}

FramePairing::Pair FramePairing::pairFront(std::deque<QueuedWindow>::iterator window)
{
    const Clock::duration lag = frames_.front().queued - window->queued;
    Pair pair{std::move(frames_.front().frame), window->window, frames_.front().received, frames_.front().queued,
              window->queued};
    frames_.pop_front();
    windows_.erase(windows_.begin(), window + 1);
    lags_.push_back(lag);
    if (lags_.size() > kLagSamples) {
        lags_.pop_front();
    }
    std::vector<Clock::duration> sorted(lags_.begin(), lags_.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    lag_ = sorted[sorted.size() / 2]; // one late frame does not move it
    ++counters_.paired;
    return pair;
}

std::optional<FramePairing::Pair> FramePairing::takePair()
{
    while (ready()) {
        if (periods_.empty()) {
            return pairFront(windows_.begin());
        }
        // The smallest recent difference: a lost edge doubles one difference, never halves it.
        const auto period = std::chrono::microseconds(*std::min_element(periods_.begin(), periods_.end()));
        const Clock::time_point frameTime = frames_.front().queued;
        // Before a lag is known, a frame's window came at most one period before it or after it.
        // The first pairs after a start may be disturbed (a stream still settling): until a few
        // agree, three quarters of a period either way, so that one such pair cannot set a lag that
        // shifts every later pair by one. Then a frame may come up to three quarters of a period
        // after its expected time and a quarter before it: the windows are placed by their edges'
        // own times, so what varies is the frame's way to the host, and that only ever delays it.
        const auto whole = Clock::duration(period);
        const bool settled = lags_.size() >= kSettledLags;
        const Clock::duration late = !lag_ ? whole : whole * 3 / 4;
        const Clock::duration early = !lag_ ? whole : (settled ? whole / 4 : whole * 3 / 4);
        const Clock::duration lag = lag_.value_or(Clock::duration::zero());
        auto window = windows_.begin();
        while (window != windows_.end() && frameTime - (window->queued + lag) > late) {
            ++window; // this window's frame would have come before this frame
        }
        if (window != windows_.begin()) {
            const auto lost = static_cast<uint64_t>(window - windows_.begin());
            counters_.windowsLostFrame += lost;
            Logger::Instance().log_(Debug, __FILE__, __LINE__, "%llu exposure windows lost their frame",
                                    static_cast<unsigned long long>(lost));
            windows_.erase(windows_.begin(), window);
            continue;
        }
        if ((window->queued + lag) - frameTime > early) {
            // Every queued window is expected after this frame: its own edge never came.
            frames_.pop_front();
            ++counters_.framesLostEdge;
            Logger::Instance().log_(Debug, __FILE__, __LINE__, "A frame lost its exposure window");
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
}

} // namespace tavrion
