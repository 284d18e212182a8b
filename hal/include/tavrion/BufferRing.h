#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

using StreamBuffer = std::shared_ptr<std::vector<u8>>;

// The host side of a device stream: a ring of `count` transfer buffers between the device and
// the consumer. Buffers come out oldest first. A full ring drops the device's newest buffer and
// counts it: only such drops are the stream's loss. stop() refuses the device's further buffers
// and leaves what is queued to the consumer, which takes it as before; a wait then ends at once
// once the ring is empty. Waits are bounded.
// Each queued buffer carries the dropped-bytes total of the moment it went in, and nothing is
// joined into a buffer once that total has moved: every gap lies between two buffers, and the
// bytes missing between two buffers a consumer took are the difference of their stamps.
class TAVRION_HAL_EXPORT BufferRing {
public:
    static constexpr std::chrono::milliseconds MaxWait{50};

    BufferRing(size_t count, size_t bufferBytes);
    BufferRing(const BufferRing&) = delete;
    BufferRing& operator=(const BufferRing&) = delete;

    // What became of a buffer the device handed over.
    enum class Push {
        Taken,   // queued, or joined to the newest queued buffer
        Full,    // dropped and counted: the ring was full
        Stopped, // refused: the ring is stopped (not a loss of the stream: it ended)
        Empty,   // no data: nothing to queue
    };

    // Idempotent; start() begins with an empty ring. Whatever it finds queued (a consumer that did
    // not take the rest after a stop, a stream restarted on a device that went away) is dropped and
    // counted: the next buffer carries the gap.
    void start();
    void stop();
    // Consumer side: drops and counts what is queued now, for a consumer that has ended and will
    // take nothing more, so that the loss is counted where it fell rather than at the next start.
    void dropQueued();
    bool isStarted() const { return started_.load(); }

    // Device side. Empty buffers are not queued. `fill`, when given, receives the buffers queued
    // right after it went in.
    Push push(StreamBuffer buffer, size_t* fill = nullptr);
    // As push, but the data join the newest queued buffer while the consumer has not taken it, it
    // has room for them and nothing was dropped since it was queued, as a transfer still open would
    // take them; `joined` tells which.
    Push pushJoining(const StreamBuffer& buffer, size_t* fill = nullptr, bool* joined = nullptr);

    // Consumer side: positive when a buffer is ready, 0 after `maxWait` (at most MaxWait) without
    // data, or at once when stopped and empty.
    int waitNext(std::chrono::milliseconds maxWait = MaxWait);
    // The oldest buffer, if any; `arrived`, when given, receives when it was pushed (a consumer
    // that was busy takes it later than it came), and `droppedBefore` the droppedBytes() total
    // when it was queued: what was dropped before it went in, whenever the consumer comes.
    std::optional<StreamBuffer> pop(std::chrono::steady_clock::time_point* arrived = nullptr,
                                    u64* droppedBefore = nullptr);

    size_t capacity() const { return slots_.size(); }
    // Buffers queued now.
    size_t size() const;
    size_t bufferBytes() const { return bufferBytes_; }
    u64 drops() const { return drops_.load(); }
    // Bytes of the dropped buffers: their sizes, or bufferBytes() for each counted by dropWhenFull.
    // Running totals, never reset: a reader takes the difference over the stretch it cares for.
    u64 droppedBytes() const { return droppedBytes_.load(); }
    // Device side: while the ring is full, counts a buffer as dropped, as push would, without the
    // buffer (the device need not make one the ring cannot take); false when there is room.
    bool dropWhenFull();
    u64 pushed() const { return pushed_.load(); }

private:
    void clearQueued(); // under mutex_: drops and counts what is queued
    Push queue(StreamBuffer buffer, bool join, size_t* fill, bool* joined);

    const size_t bufferBytes_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<StreamBuffer> slots_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_; // of each slot's buffer
    std::vector<u64> droppedBefore_; // of each slot's buffer: droppedBytes_ when it was queued
    size_t head_ = 0;
    size_t size_ = 0;
    std::atomic<bool> started_{false};
    std::atomic<u64> drops_{0};
    std::atomic<u64> droppedBytes_{0};
    std::atomic<u64> pushed_{0};
    std::chrono::steady_clock::time_point lastDropWarning_{};
    u64 dropsAtLastWarning_ = 0;
};

} // namespace tavrion
