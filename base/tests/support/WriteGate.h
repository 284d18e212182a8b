#pragma once

#include <condition_variable>
#include <mutex>

namespace tavrion::test {

// Where a test disk holds its writers: shut, every writer that passes waits until it opens again.
class WriteGate {
public:
    void shut()
    {
        std::lock_guard<std::mutex> guard(lock_);
        shut_ = true;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            shut_ = false;
        }
        opened_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++waiting_;
        opened_.wait(guard, [this] { return !shut_; });
        --waiting_;
    }
    // Writers waiting at the gate now.
    int waiting()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return waiting_;
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool shut_ = false;
    int waiting_ = 0;
};

} // namespace tavrion::test
