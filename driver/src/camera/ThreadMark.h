#pragma once

#include <atomic>
#include <thread>

namespace tavrion {

// Holds the calling thread's id in `slot` while it lives: a camera's loop marks its thread, so that
// the camera's operations tell a call from one of its callbacks from a caller's.
class ThreadMark {
public:
    explicit ThreadMark(std::atomic<std::thread::id>& slot);
    ~ThreadMark();
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;

    // Whether `slot` holds the calling thread.
    static bool isCurrent(const std::atomic<std::thread::id>& slot);

private:
    std::atomic<std::thread::id>& slot_;
};

} // namespace tavrion
