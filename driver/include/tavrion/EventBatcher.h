#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Cuts the decoded event stream into batches by count (mode 1) or by time (mode 2) and hands the
// newest completed batch to getNextBatch. The acquisition thread calls addEvents; any thread may
// call the rest. Shared by every camera engine.
class TAVRION_DRIVER_EXPORT EventBatcher {
public:
    static constexpr u64 DefaultEventsNum = 131072;
    static constexpr u64 DefaultEventsTime = 10000;

    EventBatcher() = default;
    EventBatcher(const EventBatcher&) = delete;
    EventBatcher& operator=(const EventBatcher&) = delete;

    // Choose the mode; 0 is refused with an error and changes neither value nor mode.
    void setBatchEventsNum(u64 eventsNum);
    void setBatchEventsTime(u64 eventsTime);
    u32 getBatchMode() const;
    u64 getBatchEventsNum() const;
    u64 getBatchEventsTime() const;

    // Acquisition thread: one decoded range in timestamp order.
    void addEvents(const Event2D* first, const Event2D* last);

    // Clears `batch`; with a mode chosen, waits until a batch completes after the call began, a stop
    // happens after the call began, or the stream is not running; then hands over the ready slot and
    // returns true. Without a mode it returns false at once.
    bool getNextBatch(std::vector<Event2D>& batch);

    // The stream starts: empties the filling batches of both modes and lets waits block again.
    // Call while the acquisition thread is not running.
    void begin();
    // The stream stops: every waiter is released now, and later calls do not block.
    void end();
    // Releases every current waiter without changing the running state.
    void releaseWaiters();
    bool isRunning() const { return running_.load(); }

    // Tests: runs inside getNextBatch after the call began and before it waits.
    void setBeforeWaitHook(std::function<void()> hook);
    // Tests: sees every completed batch (mode, events) on the acquisition thread. Set it before streaming.
    void setBatchCompletedHook(std::function<void(u32, const std::vector<Event2D>&)> hook);
    // Tests: the batch being filled in a mode; only while nothing streams.
    const std::vector<Event2D>& fillingBatch(u32 mode) const { return mode == 1 ? count_.filling : time_.filling; }

private:
    struct Pair {
        std::mutex mutex;
        std::condition_variable condition;
        std::vector<Event2D> ready;
        u64 completed = 0; // guarded by mutex
        std::vector<Event2D> filling; // acquisition thread only (and begin)
        std::atomic<size_t> largest{0}; // the most events a completed batch held
    };

    void complete(Pair& pair, u32 mode);
    // Makes room in the filling batch for `needed` events; `expected` is what the batch will
    // likely hold when complete.
    static void reserveFilling(Pair& pair, size_t needed, size_t expected);
    // The caller's storage, sized for the batches it will receive, becomes the next ready slot:
    // it is grown here, on the caller's thread, not on the acquisition thread.
    static void prepareStorage(const Pair& pair, std::vector<Event2D>& batch);
    void addByCount(const Event2D* first, const Event2D* last, u64 n);
    void addByTime(const Event2D* first, const Event2D* last, u64 t);

    mutable std::mutex modeMutex_;
    u32 mode_ = 0;
    u64 eventsNum_ = DefaultEventsNum;
    u64 eventsTime_ = DefaultEventsTime;

    Pair count_;
    Pair time_;
    std::atomic<u64> stops_{0};
    std::atomic<bool> running_{false};
    std::function<void()> beforeWaitHook_;
    std::function<void(u32, const std::vector<Event2D>&)> completedHook_;
};

} // namespace tavrion
