#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tavrion/TrStatisticInfo.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A camera's statistics thread: once a second while the stream runs, and once more when it stops,
// the one statistics callback gets the stream's rates. What the callback throws is logged and the
// reports go on. A callback may stop its own camera: the thread cannot join itself, so join()
// refuses on it, and the thread ends once the callback returns; the next start or the camera's
// destructor joins it.
class TAVRION_DRIVER_EXPORT StatisticsReporter {
public:
    using Callback = std::function<void(TrStatisticInfo)>;
    using Rates = std::function<TrStatisticInfo()>;
    using Running = std::function<bool()>;

    StatisticsReporter() = default;
    StatisticsReporter(const StatisticsReporter&) = delete;
    StatisticsReporter& operator=(const StatisticsReporter&) = delete;
    ~StatisticsReporter();

    void setCallback(Callback fn);
    // Starts reporting while `running` holds (the caller sets its flag first). A thread still
    // reporting goes on with the flag set again; one that has ended is joined and replaced.
    void start(Running running, Rates rates);
    // Ends the wait of the current second: call once the running flag was cleared.
    void wake();
    // Waits for the thread to end. False, waiting for nothing, on the thread itself.
    bool join();
    bool onReporterThread() const;
    // Takes a camera's control lock on one of its own threads (this callback, a stream thread): a
    // start or stop that holds it may be joining this very thread, so the wait gives up (false)
    // once `running` no longer holds.
    static bool lockFromCallback(std::unique_lock<std::mutex>& control, const Running& running);
    // Takes a camera's control lock for one of its operations: on a caller's thread it waits, on
    // one of the camera's own threads it gives up as lockFromCallback does.
    static bool lockControl(std::unique_lock<std::mutex>& control, bool onOwnThread, const Running& running);

private:
    void loop(const Running& running, const Rates& rates);

    std::thread thread_;
    std::atomic<std::thread::id> loopThread_{}; // the thread in the loop, for callers on any thread
    std::mutex mutex_;
    std::condition_variable wake_;
    Callback callback_;  // under mutex_
    bool ended_ = false; // under mutex_: the loop has returned
};

} // namespace tavrion
