#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "Watchdog.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// Once held, the camera's next event callback keeps the camera's thread until let go, so that the
// device's buffers wait in the stream's ring. Made after the camera, gone before it.
template <class Camera>
class CameraThreadHold {
public:
    explicit CameraThreadHold(Camera& camera) : camera_(camera)
    {
        id_ = camera_.addEventsStreamHandleCallback([this](Event2D*, Event2D*) {
            if (!armed_.exchange(false)) {
                return;
            }
            holding_ = true;
            waitFor([&] { return letGo_.load(); }, std::chrono::milliseconds(120000));
            holding_ = false;
        });
    }
    ~CameraThreadHold()
    {
        letGo_ = true; // a test that failed in the hold must not leave the camera's thread held
        camera_.removeEventsStreamHandleCallback(id_);
    }
    CameraThreadHold(const CameraThreadHold&) = delete;
    CameraThreadHold& operator=(const CameraThreadHold&) = delete;

    // True once the camera's thread is held.
    bool hold()
    {
        letGo_ = false;
        armed_ = true;
        return waitFor([&] { return holding_.load(); }, std::chrono::milliseconds(60000));
    }
    void letGo() { letGo_ = true; }

    // Runs `stop` on a thread of its own while the camera's thread is held, and lets that go once
    // `device` no longer streams: a stop that ends the device's stream before it waits for the
    // camera's thread finds everything the device handed over still queued. A stop that waited for
    // the thread first would wait for ever, so the thread goes on after a bound in any case.
    template <class Device, class Stop>
    void stopWhileHeld(const Device& device, Stop&& stop)
    {
        std::thread stopper(std::forward<Stop>(stop));
        waitFor([&] { return !device.isStreaming(); }, std::chrono::milliseconds(10000));
        letGo();
        withinWatchdog(std::chrono::milliseconds(60000), "stop", [&] { stopper.join(); });
    }

private:
    Camera& camera_;
    uint32_t id_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{true};
};

} // namespace tavrion::test
