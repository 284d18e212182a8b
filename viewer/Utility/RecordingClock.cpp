/*
 * Runs the clock of a recording on its own thread. start launches the caller's body once, run
 * loops over shows and condition-variable waits, and join wakes the wait and joins the thread.
 */
#include "RecordingClock.h"

#include <utility>

QString formatHms(uint64_t seconds)
{
    // 3725 gives hours 1, minutes 62 % 60 = 2 and seconds 5, so "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

RecordingClock::RecordingClock(const std::atomic<bool>& recording, std::chrono::milliseconds tick)
    : recording_(recording), tick_(tick)
{
}

RecordingClock::~RecordingClock()
{
    join();
}

void RecordingClock::start(std::function<void()> body)
{
    if (!thread_.joinable()) {
        thread_ = std::thread(std::move(body));
    }
}

void RecordingClock::run(const Show& show, const EverySecond& everySecond)
{
    for (uint64_t n = 0; recording_.load(); ++n) {
        show(formatHms(n));
        {
            std::unique_lock lock(mutex_);
            // True only when the wait ended with the flag clear, so everySecond is skipped for a
            // second that was cut short.
            if (wake_.wait_for(lock, tick_, [this] { return !recording_.load(); })) {
                break;
            }
        }
        if (everySecond) {
            everySecond();
        }
    }
    // The empty text clears the shown time.
    show(QString());
}

void RecordingClock::join()
{
    if (!thread_.joinable()) {
        return;
    }
    {
        // Taken so that a clock between its flag check and its wait still sees the wake.
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
    thread_.join();
}
