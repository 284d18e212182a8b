#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "tavrion/EventStream.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The way of a camera's event stream from its ring into the recording and the decoder, shared by
// the camera's acquisition thread and its stops. The thread takes each buffer out of the ring and
// records it under one lock; a stop, once the device no longer hands over, takes the ring's rest
// under the same lock and records it at once, whatever thread it runs on and wherever the
// acquisition thread is (in a slow callback, or the stop's own caller). So each byte lands in the
// recording that ran at the stop whatever is done to the recordings once the stop returned, and a
// recording started later gets none of it. The buffers a stop took are kept for the decoder: the
// acquisition thread decodes them before anything it takes later, so the decoder still sees the
// stream in order.
class TAVRION_DRIVER_EXPORT StreamTail {
public:
    using Record = std::function<void(std::vector<u8>& buffer, u64 droppedBefore)>;
    using Decode = std::function<void(std::vector<u8>& buffer)>;

    // `record` gets each buffer first (and may change it in place), under the lock, so it only
    // hands the buffer on; `decode` gets it after, as `record` left it, outside the lock.
    StreamTail(Record record, Decode decode);
    StreamTail(const StreamTail&) = delete;
    StreamTail& operator=(const StreamTail&) = delete;

    // How long a stop that finds another stop under way waits for it to stop the device's stream.
    static constexpr std::chrono::seconds StopWait{10};

    // Acquisition thread: the stream's next buffer, recorded, then decoded: first what a stop took
    // (recorded already), else the ring's next, recorded under the lock. False when nothing came
    // within the stream's bounded wait.
    bool next(EventStream& stream);
    // A stop, once the device no longer hands over: what the ring still queues is recorded now and
    // kept for the decoder.
    void take(EventStream& stream);
    // Acquisition thread, as it ends: the ring's rest recorded, then everything kept decoded.
    void drain(EventStream& stream);

    // Set by the stop of the stream once the device's stream has stopped; cleared by a start,
    // before the acquisition thread runs.
    void markStopped(bool stopped);
    bool stopped() const;
    // For a stop that finds another stop under way, which holds the camera's control and may be
    // waiting for the calling thread: true once that stop has marked the stream stopped (it stops
    // the device before it waits for any thread), false after StopWait. Meanwhile the device
    // may still hand over, into the ring, for the take that follows.
    bool waitStopped() const;

private:
    // The oldest kept buffer into `buffer`; false when none is kept.
    bool takeKept(std::vector<u8>& buffer);

    const Record record_;
    const Decode decode_;
    mutable std::mutex mutex_;
    mutable std::condition_variable stoppedChanged_;
    std::deque<std::vector<u8>> kept_; // under mutex_
    bool stopped_ = false;             // under mutex_
};

} // namespace tavrion
