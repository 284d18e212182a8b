#include "tavrion/EventStream.h"

#include <stdexcept>
#include <utility>

namespace tavrion {

EventStream::EventStream(std::unique_ptr<DataTransfer> transfer) : transfer_(std::move(transfer))
{
    if (!transfer_) {
        throw std::invalid_argument("EventStream: no data transfer");
    }
}

EventStream::~EventStream()
{
    stop();
}

void EventStream::start()
{
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        ++stateChanges_;
    }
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
    // No data source is attached yet: wait out the bound, or until start or stop changes the state.
    std::unique_lock lock(mutex_);
    const u64 seen = stateChanges_;
    wake_.wait_for(lock, WaitTimeout, [&] { return stateChanges_ != seen; });
    return 0;
}

std::optional<std::shared_ptr<std::vector<u8>>> EventStream::getLatestBuffer()
{
    return std::nullopt;
}

} // namespace tavrion
