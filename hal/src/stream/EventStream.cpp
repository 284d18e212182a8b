/*
 * Turns a data transfer into a start/stop event stream with a blocking wait and an oldest-first
 * pop. A buffer ring, sized bufferCount buffers of bufferBytes, exists only when the transfer's
 * interface is a `DeviceInterface`. `start` attaches the ring to that device's link at the
 * transfer's endpoint, and `stop` (also run by the destructor) detaches it. Without a ring, waits
 * only time out or wake on start/stop, and no buffer is ever returned. `started_` and
 * `stateChanges_` are guarded by `mutex_`.
 */
#include "tavrion/EventStream.h"

#include <stdexcept>
#include <utility>

#include "tavrion/DeviceInterface.h"

namespace tavrion {

EventStream::EventStream(std::unique_ptr<DataTransfer> transfer) : transfer_(std::move(transfer))
{
    if (!transfer_) {
        throw std::invalid_argument("EventStream: no data transfer");
    }
    // Other interface types get no ring, so every ring-dependent call below becomes a no-op or
    // returns empty.
    if (dynamic_cast<DeviceInterface*>(transfer_->getInterface().get()) != nullptr) {
        const auto& p = transfer_->getParameters();
        ring_ = std::make_shared<BufferRing>(p.bufferCount, p.bufferBytes);
    }
}

namespace {

DeviceLink* linkOf(const DataTransfer& transfer)
{
    auto* device = dynamic_cast<DeviceInterface*>(transfer.getInterface().get());
    return device ? device->link().get() : nullptr;
}

} // namespace

EventStream::~EventStream()
{
    stop();
}

void EventStream::start()
{
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            // A stream that was never stopped (its device went away meanwhile) holds stale data.
            if (ring_) {
                ring_->start();
            }
            return;
        }
        started_ = true;
        // Bumping the counter is what releases a ring-less `waitNextBuffer` early.
        ++stateChanges_;
        if (ring_) {
            ring_->start();
            linkOf(*transfer_)->attachStream(transfer_->getParameters().endpoint, ring_);
        }
    }
    // Notifying after the lock is released lets woken waiters take `mutex_` at once.
    wake_.notify_all();
}

void EventStream::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            return;
        }
        started_ = false;
        ++stateChanges_;
        if (ring_) {
            ring_->stop();
            linkOf(*transfer_)->detachStream(transfer_->getParameters().endpoint, ring_);
        }
    }
    wake_.notify_all();
}

bool EventStream::isStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

int EventStream::waitNextBuffer()
{
    if (ring_) {
        return ring_->waitNext(WaitTimeout);
    }
    // No data source is attached yet: wait out the bound, or until start or stop changes the state.
    std::unique_lock lock(mutex_);
    // The predicate compares against the count seen on entry, so spurious wakeups keep waiting.
    // Only a real start or stop, or the `WaitTimeout` bound, ends the wait.
    const u64 seen = stateChanges_;
    wake_.wait_for(lock, WaitTimeout, [&] { return stateChanges_ != seen; });
    return 0;
}

std::optional<std::shared_ptr<std::vector<u8>>> EventStream::getLatestBuffer(std::chrono::steady_clock::time_point* arrived,
                                                                              u64* droppedBefore)
{
    // The drop count is reset first, so callers read 0 when nothing is popped.
    if (droppedBefore) {
        *droppedBefore = 0;
    }
    if (ring_) {
        return ring_->pop(arrived, droppedBefore); // oldest first: taking the newest would punch holes in the stream
    }
    return std::nullopt;
}

void EventStream::takeQueued(const std::function<void(std::vector<u8>& buffer, u64 droppedBefore)>& take)
{
    if (!ring_) {
        return;
    }
    // Bounded to one ring's worth of pops, so a producer that keeps refilling cannot hold the
    // caller in this loop indefinitely.
    for (size_t left = ring_->capacity(); left > 0; --left) {
        u64 droppedBefore = 0;
        auto buffer = ring_->pop(nullptr, &droppedBefore);
        if (!buffer) {
            return;
        }
        // Null or empty buffers are skipped but still use up one of the bounded pops, and their
        // `droppedBefore` is not passed on.
        if (*buffer && !(*buffer)->empty()) {
            take(**buffer, droppedBefore);
        }
    }
}

void EventStream::dropQueued()
{
    if (ring_) {
        ring_->dropQueued();
    }
}

u64 EventStream::getDroppedBuffers() const
{
    return ring_ ? ring_->drops() : 0;
}

std::function<u64()> EventStream::droppedBuffersCounter() const
{
    // The lambda keeps its own `shared_ptr` to the ring, so the counter stays usable after the
    // stream is destroyed.
    return [ring = ring_] { return ring ? ring->drops() : 0; };
}

std::function<u64()> EventStream::droppedBytesCounter() const
{
    return [ring = ring_] { return ring ? ring->droppedBytes() : 0; };
}

} // namespace tavrion
