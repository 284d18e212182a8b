#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "Watchdog.h"
#include "tavrion/EventStream.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// Once armed, the camera's next event callback holds the camera's thread until the stream's ring
// has dropped buffers of what the device streamed meanwhile: the host fell behind. Made after the
// camera, gone before it.
template <class Camera>
class RingStall {
public:
    RingStall(Camera& camera, const EventStream& stream) : camera_(camera), stream_(stream)
    {
        id_ = camera_.addEventsStreamHandleCallback([this](Event2D*, Event2D*) { hold(); });
    }
    ~RingStall() { camera_.removeEventsStreamHandleCallback(id_); }
    RingStall(const RingStall&) = delete;
    RingStall& operator=(const RingStall&) = delete;

    void arm() { armed_ = true; }
    // The thread was held until the ring dropped, and let go.
    bool happened() const
    {
        return waitFor([&] { return released_.load(); }, std::chrono::milliseconds(120000)) && dropped_.load();
    }
    u64 droppedBytes() const { return stream_.droppedBytesCounter()(); }
    u64 droppedBytesAtRelease() const { return droppedBytesAtRelease_.load(); }

private:
    void hold()
    {
        if (!armed_.exchange(false)) {
            return;
        }
        const u64 from = stream_.getDroppedBuffers();
        dropped_ = waitFor([&] { return stream_.getDroppedBuffers() > from; }, std::chrono::milliseconds(60000));
        droppedBytesAtRelease_ = droppedBytes();
        released_ = true;
    }

    Camera& camera_;
    const EventStream& stream_;
    uint32_t id_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> released_{false};
    std::atomic<u64> droppedBytesAtRelease_{0};
};

} // namespace tavrion::test
