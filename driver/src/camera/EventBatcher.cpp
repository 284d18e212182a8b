/*
 * Groups incoming events into batches either by count (mode 1) or by timestamp window (mode 2); in
 * mode 0 events are ignored. Each mode has its own Pair. The producer appends to filling, and on
 * completion swaps it with ready under the pair's mutex, bumps completed and wakes waiters.
 * getNextBatch waits for a completion newer than the call, a stop or the end of running, then
 * swaps ready out. begin resets the partial batches and end releases every waiter.
 */
#include "tavrion/EventBatcher.h"

#include <algorithm>
#include <limits>

#include "BatchStorage.h"
#include "tavrion/BinarySearchTimestamp.h"

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

u64 saturatingAdd(u64 a, u64 b)
{
    // Example: a = max - 5 and b = 10 give max, so a far boundary never wraps to a small one.
    return a > ~u64{0} - b ? ~u64{0} : a + b;
}

size_t toSize(u64 v)
{
    // Caps a u64 count where size_t is narrower.
    return v > std::numeric_limits<size_t>::max() ? std::numeric_limits<size_t>::max() : static_cast<size_t>(v);
}

// Room for an eighth more than the largest batch seen, as windows vary.
size_t withMargin(size_t n)
{
    // Example: 800 becomes 900; near the top of size_t the value stays as it is instead of
    // wrapping.
    return n > std::numeric_limits<size_t>::max() - n / 8 ? n : n + n / 8;
}

// Events a window of `t` us will hold at the rate of `count` events over `spanUs` us.
size_t eventsInWindow(size_t count, u64 spanUs, u64 t)
{
    // The + 1 keeps a zero span from dividing by zero. Example: 1000 events over a span of 499 us
    // with t = 1000 estimate 2000, returned as 2250.
    const double estimate = static_cast<double>(count) * static_cast<double>(t) / static_cast<double>(spanUs + 1);
    return estimate >= static_cast<double>(std::numeric_limits<size_t>::max()) ? std::numeric_limits<size_t>::max()
                                                                                : withMargin(static_cast<size_t>(estimate));
}

} // namespace

void EventBatcher::setBatchEventsNum(u64 eventsNum)
{
    // A zero is refused and the previous value and mode are kept. Each setter also switches the
    // mode, so the later call decides how events are batched.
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
    // The hook sees the batch before it moves to ready.
    if (completedHook_) {
        completedHook_(mode, pair.filling);
    }
    if (pair.filling.size() > pair.largest.load(std::memory_order_relaxed)) {
        pair.largest.store(pair.filling.size(), std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        // An earlier batch that no consumer took is cleared here, so waiters only ever get the
        // latest completed batch; its old storage becomes the new filling.
        pair.ready.clear();
        pair.ready.swap(pair.filling);
        ++pair.completed;
    }
    pair.condition.notify_all();
    // The storage handed back is empty now: growing it costs no copy.
    const size_t largest = pair.largest.load(std::memory_order_relaxed);
    // Example: with a largest batch of 800, the emptied filling grows to 900, so the next batch
    // does not reallocate mid-stream.
    if (pair.filling.capacity() < largest) {
        BatchStorage::growTo(pair.filling, withMargin(largest), largest);
    }
}

void EventBatcher::reserveFilling(Pair& pair, size_t needed, size_t expected)
{
    auto& filling = pair.filling;
    if (needed <= filling.capacity()) {
        return;
    }
    // nextCapacity is given the current capacity, what is needed now, the expected batch size and
    // the largest batch plus margin.
    const size_t known = withMargin(pair.largest.load(std::memory_order_relaxed));
    BatchStorage::growTo(filling, BatchStorage::nextCapacity(filling.capacity(), needed, expected, known), needed);
}

void EventBatcher::prepareStorage(const Pair& pair, std::vector<Event2D>& batch)
{
    const size_t largest = pair.largest.load(std::memory_order_relaxed);
    // Growing the consumer's vector before the swap means the storage it hands over to ready
    // already fits the largest batch seen.
    if (batch.capacity() < largest) {
        BatchStorage::growTo(batch, withMargin(largest), largest);
    }
}

void EventBatcher::addEvents(const Event2D* first, const Event2D* last)
{
    u32 mode;
    u64 n;
    u64 t;
    {
        // The three settings are read together, so one call batches with one consistent mode and
        // size.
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
        // Example: with n = 4, 3 held and 6 arriving, 1 goes in and completes a batch, 4 go in and
        // complete another, and the last 1 stays. A batch that fills exactly is completed only
        // when a later event arrives.
        const u64 room = held >= n ? 0 : n - held;
        const u64 remaining = static_cast<u64>(last - first);
        if (remaining <= room) {
            reserveFilling(count_, filling.size() + remaining, toSize(n));
            filling.insert(filling.end(), first, last);
            return;
        }
        reserveFilling(count_, filling.size() + room, toSize(n));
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
    // A window starts at the first event it holds. Example: t = 100 and a first event at 1000 give
    // a boundary of 1100.
    const u64 start = filling.empty() ? first->timestamp : filling.front().timestamp;
    u64 boundary = saturatingAdd(start, t);
    const u64 lastTimestamp = (last - 1)->timestamp;
    // Before the events go in, room for them, sized by the rate seen in this window so far.
    auto makeRoom = [&](const Event2D* from, const Event2D* to) {
        if (from == to) {
            return;
        }
        const size_t needed = filling.size() + static_cast<size_t>(to - from);
        if (needed > filling.capacity()) {
            const u64 windowStart = filling.empty() ? from->timestamp : filling.front().timestamp;
            // Span runs from the window's first event to the last event going in; the min stops an
            // earlier out-of-order timestamp from underflowing.
            const u64 span = (to - 1)->timestamp - std::min(windowStart, (to - 1)->timestamp);
            reserveFilling(time_, needed, eventsInWindow(needed, span, t));
        }
    };
    while (true) {
        // When even the last event is at or before the boundary, everything joins the current
        // window.
        if (lastTimestamp <= boundary) {
            makeRoom(first, last);
            filling.insert(filling.end(), first, last);
            return;
        }
        const Event2D* cut = binarySearchTimestamp(first, last, boundary);
        makeRoom(first, cut);
        filling.insert(filling.end(), first, cut);
        complete(time_, 2);
        first = cut;
        // The next window follows the previous boundary by t. Example: with events up to 1250,
        // batches are cut at 1100 and 1200, and the boundary 1300 then takes the rest.
        boundary = saturatingAdd(boundary, t);
    }
}

bool EventBatcher::getNextBatch(std::vector<Event2D>& batch)
{
    // Returns false only when no mode is set; a stop returns true with whatever ready holds, which
    // may be empty.
    batch.clear();
    const u32 mode = getBatchMode();
    if (mode == 0) {
        return false;
    }
    // The pair follows the mode at the call, so a mode switch during the wait leaves this caller
    // on the old pair until a stop.
    Pair& pair = mode == 1 ? count_ : time_;
    // Both counters are read before the hook and the wait, so a completion or stop during either
    // still ends the wait. A batch completed before the call is not taken; the caller waits for
    // the next one.
    const u64 stopsAtCall = stops_.load();
    u64 completedAtCall;
    {
        std::lock_guard<std::mutex> lock(pair.mutex);
        completedAtCall = pair.completed;
    }
    prepareStorage(pair, batch);
    if (beforeWaitHook_) {
        beforeWaitHook_();
    }
    std::unique_lock<std::mutex> lock(pair.mutex);
    pair.condition.wait(lock, [&] {
        // When not running, the wait returns at once, so a call after end never blocks.
        return pair.completed != completedAtCall || stops_.load() != stopsAtCall || !running_.load();
    });
    batch.swap(pair.ready);
    return true;
}

void EventBatcher::begin()
{
    // Partial batches from an earlier run are discarded; ready and the completion counts stay.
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
    // The changed stops_ count wakes waiters even if running_ is set true again before they check.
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
