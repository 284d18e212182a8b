#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "Watchdog.h"
#include "tavrion/EventStream.h"
#include "tavrion/Event2D.h"

namespace tavrion::test {

// Once armed, the camera's next event callback holds the camera's thread until the stream's ring
// has dropped buffers of what the device streamed meanwhile: the host fell behind. The buffers
// still queued when the thread goes on were all queued before the first of those drops, so the
// stall's gap lies between them and the buffers queued after the release: it is inside a recording
// that takes both. Made after the camera, gone before it.
template <class Camera>
class RingStall {
public:
    RingStall(Camera& camera, const EventStream& stream) : camera_(camera), stream_(stream)
    {
        id_ = camera_.addEventsStreamHandleCallback([this](Event2D* first, Event2D* last) {
            if (first != last) {
                newest_ = (last - 1)->timestamp;
            }
            hold();
        });
    }
    ~RingStall()
    {
        letGo(); // a test that failed in the stall must not leave the camera's thread held
        camera_.removeEventsStreamHandleCallback(id_);
    }
    RingStall(const RingStall&) = delete;
    RingStall& operator=(const RingStall&) = delete;

    // `untilLetGo`: the thread stays held after the drops until letGo(), so that a test acts in
    // the stall (a recording started or stopped while the ring drops).
    void arm(bool untilLetGo = false)
    {
        untilLetGo_ = untilLetGo;
        letGo_ = !untilLetGo;
        armed_ = true;
    }
    // The thread is held and the ring has dropped `buffers` buffers since the hold began.
    bool dropped(u64 buffers = 1) const
    {
        return waitFor([&] { return holding_.load() && stream_.getDroppedBuffers() >= dropsAtHold_.load() + buffers; },
                       std::chrono::milliseconds(60000));
    }
    void letGo() { letGo_ = true; }
    // The thread was held until the ring dropped, and let go.
    bool happened() const
    {
        return waitFor([&] { return released_.load(); }, std::chrono::milliseconds(120000)) && dropped_.load();
    }
    u64 droppedBytes() const { return stream_.droppedBytesCounter()(); }
    // The ring's total when the hold began: the stamp of every buffer the stall left queued is at most this.
    u64 droppedBytesAtHold() const { return droppedBytesAtHold_.load(); }
    // Its total when the thread went on: the stamp of every buffer queued later is at least this.
    u64 droppedBytesAtRelease() const { return droppedBytesAtRelease_.load(); }
    // Waits until the camera has decoded an event later than device time `t`: read after the
    // release, it was in a buffer queued after it, beyond the stall's gap.
    bool decodedPast(u64 t) const
    {
        return waitFor([&] { return newest_.load() > t; }, std::chrono::milliseconds(60000));
    }

private:
    void hold()
    {
        if (!armed_.exchange(false)) {
            return;
        }
        droppedBytesAtHold_ = droppedBytes();
        dropsAtHold_ = stream_.getDroppedBuffers();
        holding_ = true;
        const u64 from = dropsAtHold_.load();
        dropped_ = waitFor([&] { return stream_.getDroppedBuffers() > from; }, std::chrono::milliseconds(60000));
        if (untilLetGo_) {
            waitFor([&] { return letGo_.load(); }, std::chrono::milliseconds(120000));
        }
        droppedBytesAtRelease_ = droppedBytes();
        holding_ = false;
        released_ = true;
    }

    Camera& camera_;
    const EventStream& stream_;
    uint32_t id_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> untilLetGo_{false};
    std::atomic<bool> letGo_{true};
    std::atomic<bool> holding_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> released_{false};
    std::atomic<u64> dropsAtHold_{0};
    std::atomic<u64> droppedBytesAtHold_{0};
    std::atomic<u64> droppedBytesAtRelease_{0};
    std::atomic<u64> newest_{0};
};

} // namespace tavrion::test
