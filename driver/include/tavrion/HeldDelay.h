#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A delay a test puts before a recorder's disk or encoder work, to stand for a slow disk or
// encoder. A shorter delay set meanwhile ends a wait under way, so a test can hold the work until
// it has seen what it waits for, and then let it go.
class TAVRION_DRIVER_EXPORT HeldDelay {
public:
    void set(std::chrono::milliseconds delay);
    // Waits for the delay set now; returns at once while it is 0.
    void wait();
    // Whether a wait is under way.
    bool holding() const;

private:
    std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int waiting_ = 0; // under mutex_
};

} // namespace tavrion
