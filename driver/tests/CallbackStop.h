#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "Watchdog.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// Who stops the camera once its event callback is behind.
enum class StopBy {
    Callback,      // the callback itself, as a program does that has seen enough
    AnotherThread, // a thread of the program, while the callback is busy
    // A thread of the program first; the callback waits until that stop has stopped the device
    // (it holds the camera's control and waits for this very thread), then stops the camera too.
    AnotherThreadThenCallback,
};

// Once armed, the camera's next event callback waits until the device has handed over `backlog`
// more buffers (they wait in the ring, as behind a slow callback), has the camera stopped, and
// then either returns or stays busy until let go (or `stayAtMost` passed), so that the test acts
// on the recordings on its own thread while the callback is still busy. Made after the camera,
// gone before it.
template <class Camera, class Device>
class CallbackStop {
public:
    CallbackStop(Camera& camera, const Device& device, std::function<int()> stop)
        : camera_(camera), device_(device), stop_(std::move(stop))
    {
        id_ = camera_.addEventsStreamHandleCallback([this](Event2D*, Event2D*) {
            if (!armed_.exchange(false)) {
                return;
            }
            busy_ = true;
            const uint64_t from = device_.truth().handOvers;
            waitFor([&] { return device_.truth().handOvers >= from + backlog_; }, std::chrono::milliseconds(60000));
            if (by_ != StopBy::Callback) {
                other_ = std::thread([this] {
                    otherResult_ = stop_();
                    otherReturned_ = true;
                });
            }
            switch (by_) {
            case StopBy::Callback:
                result_ = stop_();
                break;
            case StopBy::AnotherThread:
                // That stop does not wait for this thread: it returns while the callback is busy.
                waitFor([&] { return otherReturned_.load(); }, std::chrono::milliseconds(60000));
                result_ = otherResult_.load();
                break;
            case StopBy::AnotherThreadThenCallback:
                waitFor([&] { return !device_.isStreaming(); }, std::chrono::milliseconds(60000));
                result_ = stop_();
                break;
            }
            stopped_ = true;
            if (stay_) {
                waitFor([&] { return letGo_.load(); }, stayAtMost_.load());
            }
            returned_ = true;
            busy_ = false;
        });
    }
    ~CallbackStop()
    {
        letGo_ = true; // a test that failed meanwhile must not leave the camera's thread held
        waitFor([&] { return !busy_.load(); }, std::chrono::milliseconds(60000));
        joinOther();
        camera_.removeEventsStreamHandleCallback(id_);
    }
    CallbackStop(const CallbackStop&) = delete;
    CallbackStop& operator=(const CallbackStop&) = delete;

    void arm(bool stayUntilLetGo, uint64_t backlog = 10) { arm(StopBy::Callback, stayUntilLetGo, backlog); }
    void arm(StopBy by, bool stay, uint64_t backlog = 10,
             std::chrono::milliseconds stayAtMost = std::chrono::milliseconds(120000))
    {
        joinOther();
        by_ = by;
        stay_ = stay;
        backlog_ = backlog;
        stayAtMost_ = stayAtMost;
        letGo_ = false;
        stopped_ = false;
        returned_ = false;
        otherReturned_ = false;
        result_ = -2;
        armed_ = true;
    }
    // The stop the callback waits for has returned (the callback's own, or the other thread's).
    bool stopped() const
    {
        return waitFor([&] { return stopped_.load(); }, std::chrono::milliseconds(60000));
    }
    int result() const { return result_.load(); }
    void letGo() { letGo_ = true; }
    // The callback has returned, and a stop on another thread too.
    bool returned()
    {
        const bool back = waitFor([&] { return returned_.load(); }, std::chrono::milliseconds(60000));
        const bool otherBack = !other_.joinable() || waitFor([&] { return otherReturned_.load(); },
                                                             std::chrono::milliseconds(60000));
        if (otherBack) {
            joinOther();
        }
        return back && otherBack;
    }
    // What the other thread's stop returned (-2 while it has not).
    int otherResult() const { return otherResult_.load(); }

private:
    void joinOther()
    {
        if (other_.joinable()) {
            withinWatchdog(std::chrono::milliseconds(120000), "the other thread's stop", [&] { other_.join(); });
        }
    }

    Camera& camera_;
    const Device& device_;
    std::function<int()> stop_;
    uint32_t id_ = 0;
    std::thread other_;
    std::atomic<bool> armed_{false};
    std::atomic<StopBy> by_{StopBy::Callback};
    std::atomic<bool> stay_{false};
    std::atomic<uint64_t> backlog_{10};
    std::atomic<std::chrono::milliseconds> stayAtMost_{std::chrono::milliseconds(120000)};
    std::atomic<bool> letGo_{true};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> returned_{false};
    std::atomic<bool> busy_{false}; // the armed callback runs
    std::atomic<bool> otherReturned_{false};
    std::atomic<int> result_{-2};
    std::atomic<int> otherResult_{-2};
};

} // namespace tavrion::test
