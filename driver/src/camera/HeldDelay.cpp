/*
 * Holds each caller of wait for a settable delay; set wakes waiters, and holding reports whether
 * any thread waits now.
 */
#include "tavrion/HeldDelay.h"

namespace tavrion {

void HeldDelay::set(std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    wake_.notify_all();
}

void HeldDelay::wait()
{
    const auto delay = delay_.load();
    if (delay.count() <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Ends early once the delay drops below the one read at entry; raising it never lengthens this
    // wait.
    wake_.wait_for(lock, delay, [&] { return delay_.load() < delay; });
    --waiting_;
}

bool HeldDelay::holding() const
{
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
}

} // namespace tavrion
