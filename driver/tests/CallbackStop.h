#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "Watchdog.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// Once armed, the camera's next event callback waits until the device has handed over `backlog`
// more buffers (they wait in the ring, as behind a slow callback), stops the camera from there, as
// a program does that has seen enough, and then either returns or stays until let go, so that the
// test acts on the recordings on its own thread while the callback is still busy. Made after the
// camera, gone before it.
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
            const uint64_t from = device_.truth().handOvers;
            waitFor([&] { return device_.truth().handOvers >= from + backlog_; }, std::chrono::milliseconds(60000));
            result_ = stop_();
            stopped_ = true;
            if (stay_) {
                waitFor([&] { return letGo_.load(); }, std::chrono::milliseconds(120000));
            }
            returned_ = true;
        });
    }
    ~CallbackStop()
    {
        letGo_ = true; // a test that failed meanwhile must not leave the camera's thread held
        camera_.removeEventsStreamHandleCallback(id_);
    }
    CallbackStop(const CallbackStop&) = delete;
    CallbackStop& operator=(const CallbackStop&) = delete;

    void arm(bool stayUntilLetGo, uint64_t backlog = 10)
    {
        stay_ = stayUntilLetGo;
        backlog_ = backlog;
        letGo_ = false;
        stopped_ = false;
        returned_ = false;
        result_ = -2;
        armed_ = true;
    }
    // The stop has returned inside the callback.
    bool stopped() const
    {
        return waitFor([&] { return stopped_.load(); }, std::chrono::milliseconds(60000));
    }
    int result() const { return result_.load(); }
    void letGo() { letGo_ = true; }
    bool returned() const
    {
        return waitFor([&] { return returned_.load(); }, std::chrono::milliseconds(60000));
    }

private:
    Camera& camera_;
    const Device& device_;
    std::function<int()> stop_;
    uint32_t id_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> stay_{false};
    std::atomic<uint64_t> backlog_{10};
    std::atomic<bool> letGo_{true};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> returned_{false};
    std::atomic<int> result_{-2};
};

} // namespace tavrion::test
