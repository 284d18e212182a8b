/*
 * Runs a background loop that hands the current rates to a stored callback about once a second,
 * and once more when the running predicate turns false. start launches the loop unless a live one
 * is still going. The destructor wakes the loop and joins it. mutex_ guards the callback and
 * ended_, but the callback itself runs unlocked so it can call back into the reporter. loopThread_
 * records the loop's thread so that join, called from a callback, refuses to join itself.
 */
#include "tavrion/StatisticsReporter.h"

#include <chrono>
#include <exception>
#include <utility>

#include "tavrion/Logger.h"

namespace tavrion {

StatisticsReporter::~StatisticsReporter()
{
    wake();
    join();
}

void StatisticsReporter::setCallback(Callback fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(fn);
}

void StatisticsReporter::start(Running running, Rates rates)
{
    {
        // The loop tests the flag under this lock before it ends: seen not ended, it goes on.
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable() && !ended_) {
            return;
        }
    }
    // A finished thread must be joined before a new one is assigned; assigning over a joinable
    // std::thread calls std::terminate.
    if (thread_.joinable()) {
        thread_.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
    }
    thread_ = std::thread([this, running = std::move(running), rates = std::move(rates)] { loop(running, rates); });
}

void StatisticsReporter::wake()
{
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
}

bool StatisticsReporter::join()
{
    if (!thread_.joinable()) {
        return true;
    }
    // A callback calling join would wait on its own thread; it gets false instead.
    if (onReporterThread()) {
        return false;
    }
    thread_.join();
    return true;
}

bool StatisticsReporter::onReporterThread() const
{
    return loopThread_.load() == std::this_thread::get_id();
}

bool StatisticsReporter::lockFromCallback(std::unique_lock<std::mutex>& control, const Running& running)
{
    // Polls every millisecond instead of blocking, and returns false with control still unlocked
    // once running() turns false.
    while (!control.try_lock()) {
        if (!running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool StatisticsReporter::lockControl(std::unique_lock<std::mutex>& control, bool onOwnThread, const Running& running)
{
    if (onOwnThread) {
        return lockFromCallback(control, running);
    }
    control.lock();
    return true;
}

void StatisticsReporter::loop(const Running& running, const Rates& rates)
{
    loopThread_ = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // One pass at least: a stop that came before this thread first ran still gets its final report.
    do {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // A stop at 0.3 s with a notify ends the wait then, not at 1 s.
        wake_.wait_until(lock, deadline, [&] { return !running(); });
        // Copied under the lock, so setCallback may replace callback_ while this copy runs.
        Callback callback = callback_;
        if (!callback) {
            // continue jumps to the while test, so with no callback the loop still ends when
            // running() is false.
            continue;
        }
        lock.unlock();
        try {
            callback(rates());
        } catch (const std::exception& e) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Statistics callback threw: %s", e.what());
        } catch (...) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Statistics callback threw");
        }
        callback = nullptr; // what it holds is released outside the lock
        lock.lock();
    } while (running());
    // Set under the lock, so start sees the loop as finished and joins it rather than returning.
    ended_ = true;
    loopThread_ = std::thread::id();
}

} // namespace tavrion
