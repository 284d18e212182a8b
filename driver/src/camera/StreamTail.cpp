#include "tavrion/StreamTail.h"

#include <utility>

namespace tavrion {

StreamTail::StreamTail(Record record, Decode decode) : record_(std::move(record)), decode_(std::move(decode)) {}

bool StreamTail::takeKept(std::vector<u8>& buffer)
{
    std::lock_guard lock(mutex_);
    if (kept_.empty()) {
        return false;
    }
    buffer = std::move(kept_.front());
    kept_.pop_front();
    return true;
}

bool StreamTail::next(EventStream& stream)
{
    // Decoding runs outside the lock: the callbacks it calls may stop the camera, and that stop takes it.
    std::vector<u8> kept;
    if (takeKept(kept)) {
        decode_(kept);
        return true;
    }
    if (stream.waitNextBuffer() <= 0) {
        return false;
    }
    std::shared_ptr<std::vector<u8>> buffer;
    {
        std::lock_guard lock(mutex_);
        // A stop may have taken the ring meanwhile: what it kept comes first, at the next call.
        if (!kept_.empty()) {
            return true;
        }
        u64 droppedBefore = 0;
        auto taken = stream.getLatestBuffer(nullptr, &droppedBefore);
        if (!taken || !*taken || (*taken)->empty()) {
            return false;
        }
        buffer = std::move(*taken);
        record_(*buffer, droppedBefore);
    }
    decode_(*buffer);
    return true;
}

void StreamTail::take(EventStream& stream)
{
    std::lock_guard lock(mutex_);
    stream.takeQueued([&](std::vector<u8>& buffer, u64 droppedBefore) {
        record_(buffer, droppedBefore);
        // The ring has let go of it: the bytes move, they are not copied.
        kept_.push_back(std::move(buffer));
    });
}

void StreamTail::drain(EventStream& stream)
{
    take(stream);
    std::vector<u8> kept;
    while (takeKept(kept)) {
        decode_(kept);
    }
}

void StreamTail::markStopped(bool stopped)
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = stopped;
    }
    stoppedChanged_.notify_all();
}

bool StreamTail::stopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StreamTail::waitStopped() const
{
    std::unique_lock lock(mutex_);
    return stoppedChanged_.wait_for(lock, StopWait, [this] { return stopped_; });
}

} // namespace tavrion
