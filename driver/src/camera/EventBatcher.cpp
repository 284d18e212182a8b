#include "tavrion/EventBatcher.h"

#include "tavrion/BinarySearchTimestamp.h"

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

u64 saturatingAdd(u64 a, u64 b)
{
    return a > ~u64{0} - b ? ~u64{0} : a + b;
}

} // namespace

void EventBatcher::setBatchEventsNum(u64 eventsNum)
{
    if (eventsNum == 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Batch events num must be at least 1, kept %llu",
                                static_cast<unsigned long long>(getBatchEventsNum()));
        return;
    }
    std::lock_guard<std::mutex> lock(modeMutex_);
    eventsNum_ = eventsNum;
    mode_ = 1;
}

void EventBatcher::setBatchEventsTime(u64 eventsTime)
{
    if (eventsTime == 0) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Batch events time must be at least 1 us, kept %llu",
                                static_cast<unsigned long long>(getBatchEventsTime()));
        return;
    }
    std::lock_guard<std::mutex> lock(modeMutex_);
    eventsTime_ = eventsTime;
    mode_ = 2;
}

u32 EventBatcher::getBatchMode() const
{
    std::lock_guard<std::mutex> lock(modeMutex_);
    return mode_;
}

u64 EventBatcher::getBatchEventsNum() const
{
    std::lock_guard<std::mutex> lock(modeMutex_);
    return eventsNum_;
}

u64 EventBatcher::getBatchEventsTime() const
{
    std::lock_guard<std::mutex> lock(modeMutex_);
    return eventsTime_;
}

void EventBatcher::complete(Pair& pair, u32 mode)
{
    if (completedHook_) {
        completedHook_(mode, pair.filling);
    }
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        pair.ready.clear();
        pair.ready.swap(pair.filling);
        ++pair.completed;
    }
    pair.condition.notify_all();
}

void EventBatcher::addEvents(const Event2D* first, const Event2D* last)
{
    u32 mode;
    u64 n;
    u64 t;
    {
        std::lock_guard<std::mutex> lock(modeMutex_);
        mode = mode_;
        n = eventsNum_;
        t = eventsTime_;
    }
    if (mode == 1) {
        addByCount(first, last, n);
    } else if (mode == 2) {
        addByTime(first, last, t);
    }
}

void EventBatcher::addByCount(const Event2D* first, const Event2D* last, u64 n)
{
    auto& filling = count_.filling;
    while (first != last) {
        const u64 held = filling.size();
        const u64 room = held >= n ? 0 : n - held;
        const u64 remaining = static_cast<u64>(last - first);
        if (remaining <= room) {
            filling.insert(filling.end(), first, last);
            return;
        }
        filling.insert(filling.end(), first, first + room);
        first += room;
        complete(count_, 1);
    }
}

void EventBatcher::addByTime(const Event2D* first, const Event2D* last, u64 t)
{
    if (first == last) {
        return;
    }
    auto& filling = time_.filling;
    const u64 start = filling.empty() ? first->timestamp : filling.front().timestamp;
    u64 boundary = saturatingAdd(start, t);
    const u64 lastTimestamp = (last - 1)->timestamp;
    while (true) {
        if (lastTimestamp <= boundary) {
            filling.insert(filling.end(), first, last);
            return;
        }
        const Event2D* cut = binarySearchTimestamp(first, last, boundary);
        filling.insert(filling.end(), first, cut);
        complete(time_, 2);
        first = cut;
        boundary = saturatingAdd(boundary, t);
    }
}

bool EventBatcher::getNextBatch(std::vector<Event2D>& batch)
{
    batch.clear();
    const u32 mode = getBatchMode();
    if (mode == 0) {
        return false;
    }
    Pair& pair = mode == 1 ? count_ : time_;
    const u64 stopsAtCall = stops_.load();
    u64 completedAtCall;
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        completedAtCall = pair.completed;
    }
    if (beforeWaitHook_) {
        beforeWaitHook_();
    }
    std::unique_lock<std::mutex> lock(pair.mutex);
    pair.condition.wait(lock, [&] {
        return pair.completed != completedAtCall || stops_.load() != stopsAtCall || !running_.load();
    });
    batch.swap(pair.ready);
    return true;
}

void EventBatcher::begin()
{
    count_.filling.clear();
    time_.filling.clear();
    running_ = true;
}

void EventBatcher::end()
{
    running_ = false;
    releaseWaiters();
}

void EventBatcher::releaseWaiters()
{
    ++stops_;
    for (Pair* pair : {&count_, &time_}) {
        // Taking the mutex orders the change before any waiter's next predicate check.
        { std::lock_guard<std::mutex> lock(pair->mutex); }
        pair->condition.notify_all();
    }
}

void EventBatcher::setBatchCompletedHook(std::function<void(u32, const std::vector<Event2D>&)> hook)
{
    completedHook_ = std::move(hook);
}

void EventBatcher::setBeforeWaitHook(std::function<void()> hook)
{
    beforeWaitHook_ = std::move(hook);
}

} // namespace tavrion
