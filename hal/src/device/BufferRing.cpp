/*
 * Passes stream buffers from a device's producer to a consumer through a fixed ring guarded by one
 * mutex. Buffers are queued only between start and stop; a full ring refuses the new buffer and
 * counts it as dropped. Each slot records when it arrived and the dropped byte total at queueing,
 * and pop hands both out so the consumer can tell where data went missing. waitNext blocks until a
 * buffer arrives or the ring stops, and pop takes the oldest.
 */
#include "tavrion/BufferRing.h"

#include <algorithm>

#include "tavrion/Logger.h"

namespace tavrion {

// At least one slot even for a count of 0, so the modulo indexing never divides by zero.
BufferRing::BufferRing(size_t count, size_t bufferBytes)
    : bufferBytes_(bufferBytes), slots_(std::max<size_t>(count, 1)), arrivals_(slots_.size()),
      droppedBefore_(slots_.size())
{
}

void BufferRing::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Leftovers from a previous run are discarded and counted as drops.
    clearQueued();
    started_ = true;
}

void BufferRing::dropQueued()
{
    std::lock_guard<std::mutex> lock(mutex_);
    clearQueued();
}

void BufferRing::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
    }
    // Notified after the lock is released; waking every waiter lets each waitNext return on stop.
    ready_.notify_all();
}

void BufferRing::clearQueued()
{
    // Walks from the head while counting size_ down; each discarded buffer adds to the drop and
    // byte totals. Head goes back to 0 once the ring is empty.
    for (; size_ > 0; --size_) {
        auto& slot = slots_[head_];
        ++drops_;
        droppedBytes_ += slot->size();
        slot.reset();
        head_ = (head_ + 1) % slots_.size();
    }
    head_ = 0;
}

BufferRing::Push BufferRing::push(StreamBuffer buffer, size_t* fill)
{
    return queue(std::move(buffer), false, fill, nullptr);
}

BufferRing::Push BufferRing::pushJoining(const StreamBuffer& buffer, size_t* fill, bool* joined)
{
    // Passed by copy, because joining appends these bytes into the queued buffer.
    return queue(buffer, true, fill, joined);
}

BufferRing::Push BufferRing::queue(StreamBuffer buffer, bool join, size_t* fill, bool* joined)
{
    // Set false first, so every path except a successful join reports false.
    if (joined) {
        *joined = false;
    }
    // Null or empty buffers are refused before the lock, even when stopped.
    if (!buffer || buffer->empty()) {
        return Push::Empty;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            return Push::Stopped;
        }
        if (join && size_ > 0) {
            // The consumer takes buffers under this lock: one still queued is the device's alone.
            // Not once a buffer was dropped after it: these data came after the gap, and joined
            // they would put it inside the buffer, where no stamp can tell it.
            const size_t at = (head_ + size_ - 1) % slots_.size();
            auto& newest = slots_[at];
            // Joins only when nothing was dropped since the newest buffer was queued and the sum
            // fits; with bufferBytes_ 65536, 40000 + 30000 = 70000 is too large and goes to a slot
            // of its own.
            if (droppedBefore_[at] == droppedBytes_.load() && newest->size() + buffer->size() <= bufferBytes_) {
                newest->insert(newest->end(), buffer->begin(), buffer->end());
                if (fill) {
                    *fill = size_;
                }
                if (joined) {
                    *joined = true;
                }
                return Push::Taken;
            }
        }
        // A full ring keeps the queued data and refuses the newcomer, counting its bytes as
        // dropped.
        if (size_ == slots_.size()) {
            const u64 drops = ++drops_;
            droppedBytes_ += buffer->size();
            const auto now = std::chrono::steady_clock::now();
            // Warns at most once a second, giving the total drops and those since the last
            // warning.
            if (now - lastDropWarning_ >= std::chrono::seconds(1)) {
                Logger::Instance().log_(Warn, __FILE__, __LINE__,
                                        "Stream ring full: %llu buffers dropped (%llu since the last warning)",
                                        static_cast<unsigned long long>(drops),
                                        static_cast<unsigned long long>(drops - dropsAtLastWarning_));
                lastDropWarning_ = now;
                dropsAtLastWarning_ = drops;
            }
            return Push::Full;
        }
        const size_t at = (head_ + size_) % slots_.size();
        slots_[at] = std::move(buffer);
        arrivals_[at] = std::chrono::steady_clock::now();
        // The dropped byte total at queue time; a consumer comparing consecutive stamps from pop
        // sees where drops fell between buffers.
        droppedBefore_[at] = droppedBytes_.load();
        ++size_;
        ++pushed_;
        if (fill) {
            *fill = size_;
        }
    }
    // Notified after the lock is released; one waiter suffices for one new buffer.
    ready_.notify_one();
    return Push::Taken;
}

// Counts a drop with no buffer in hand, only while started and full; returns whether it counted
// one.
bool BufferRing::dropWhenFull()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || size_ < slots_.size()) {
        return false;
    }
    ++drops_;
    droppedBytes_ += bufferBytes_; // the size it would have had is not known
    return true;
}

size_t BufferRing::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

int BufferRing::waitNext(std::chrono::milliseconds maxWait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Bounded by both maxWait and MaxWait; the result is the queue size, 0 after a timeout or a
    // stop with nothing queued.
    ready_.wait_for(lock, std::min(maxWait, MaxWait), [this] { return size_ > 0 || !started_; });
    return static_cast<int>(size_);
}

std::optional<StreamBuffer> BufferRing::pop(std::chrono::steady_clock::time_point* arrived, u64* droppedBefore)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == 0) {
        return std::nullopt;
    }
    // The head slot's stamps are read before head moves on.
    if (arrived) {
        *arrived = arrivals_[head_];
    }
    if (droppedBefore) {
        *droppedBefore = droppedBefore_[head_];
    }
    StreamBuffer buffer = std::move(slots_[head_]);
    head_ = (head_ + 1) % slots_.size();
    --size_;
    return buffer;
}

} // namespace tavrion
