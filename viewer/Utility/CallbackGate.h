#pragma once

#include <mutex>
#include <utility>

// Lets callbacks that run on driver threads reach an object that may go away. A call passes
// only while the gate is open and runs under its lock; close() waits for a call in flight and
// shuts the gate for good, so after it returns nothing passes. Callbacks hold the gate by
// shared pointer; the owner closes it before the object they reach goes.
class CallbackGate {
public:
    template <typename Function>
    bool pass(Function&& function)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) {
            return false;
        }
        std::forward<Function>(function)();
        return true;
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

private:
    std::mutex mutex_;
    bool open_ = true;
};
