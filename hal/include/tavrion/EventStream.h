#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tavrion/BufferRing.h"
#include "tavrion/DataTransfer.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The raw buffers of one data transfer. Start and stop may be called any number of times; a wait
// returns within WaitTimeout when no data flows, and at once when the stream stops.
// Over a device interface the stream carries the device's data: a ring of the transfer's buffer
// count, each of up to its buffer bytes, handed out oldest first; start begins with an empty ring.
// What the device handed over before a stop is still handed out after it, until the ring is empty:
// a consumer that takes it keeps the whole stream up to the stop.
class TAVRION_HAL_EXPORT EventStream {
public:
    static constexpr std::chrono::milliseconds WaitTimeout{20};

    explicit EventStream(std::unique_ptr<DataTransfer> transfer);
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream();

    void start();
    void stop();
    bool isStarted() const;

    // > 0 when a buffer is ready for getLatestBuffer, 0 after the bounded wait without data.
    int waitNextBuffer();
    // The ready buffer, or nothing; `arrived`, when given and known, receives when it came in, and
    // `droppedBefore`, when given, the dropped-bytes total when it was queued (0 without a device
    // ring): the bytes missing between two buffers are the difference of theirs.
    std::optional<std::shared_ptr<std::vector<u8>>> getLatestBuffer(std::chrono::steady_clock::time_point* arrived = nullptr,
                                                                     u64* droppedBefore = nullptr);

    // Hands what is queued now to `take`, oldest first, with each buffer's dropped-bytes total,
    // without waiting: after a stop, the rest of what the device handed over. At most the ring's
    // buffer count, so that a stream still running cannot keep the caller.
    void takeQueued(const std::function<void(std::vector<u8>& buffer, u64 droppedBefore)>& take);
    // Drops what is queued now and counts it among the dropped buffers: for a consumer that has
    // ended and takes nothing more.
    void dropQueued();

    const DataTransfer& getDataTransfer() const { return *transfer_; }
    // Buffers lost in the ring: those the device could not hand over because it was full. What a
    // stop finds queued is still handed out, until the ring is empty.
    u64 getDroppedBuffers() const;
    // The running total of their bytes, readable after the stream is gone (0 without a device ring).
    // A reading places no gap in the data: a recorder goes by the stamps of the buffers it wrote.
    std::function<u64()> droppedBytesCounter() const;
    // The running count of the dropped buffers, readable after the stream is gone (0 without a device ring).
    std::function<u64()> droppedBuffersCounter() const;

private:
    std::unique_ptr<DataTransfer> transfer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    u64 stateChanges_ = 0;
    std::shared_ptr<BufferRing> ring_; // set when the interface is a device's
};

} // namespace tavrion
