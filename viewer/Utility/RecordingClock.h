#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// "HH:MM:SS" of a count of seconds: hours not wrapped, each part at least two digits
// (3725 -> "01:02:05", 360000 -> "100:00:00").
QString formatHms(uint64_t seconds);

// The running clock of a recording by hand, on a thread of its own. While the recording flag is
// set it shows formatHms(n) for n = 0, 1, 2, … (n counts shows, not wall time) and waits a second
// between them; when it finds the flag clear it shows an empty text and ends. The wait is woken by
// join(), so stopping never waits out the second. `show` and `everySecond` run on the clock thread:
// the caller hands what they do to its own thread.
class RecordingClock {
public:
    using Show = std::function<void(const QString& text)>;
    using EverySecond = std::function<void()>;

    // `tick` is the wait between shows (a second; tests lengthen it to show the wake).
    explicit RecordingClock(const std::atomic<bool>& recording, std::chrono::milliseconds tick = std::chrono::seconds(1));
    // Joins the clock; the owner clears the flag first.
    ~RecordingClock();
    RecordingClock(const RecordingClock&) = delete;
    RecordingClock& operator=(const RecordingClock&) = delete;

    // Starts the clock thread running `body` unless one exists; body calls run().
    void start(std::function<void()> body);
    // The clock's loop. `everySecond` is called after each one-second wait while the flag is
    // still set (before the next show).
    void run(const Show& show, const EverySecond& everySecond);
    // Wakes the clock and joins it when it exists; the caller has cleared the flag.
    void join();
    bool exists() const { return thread_.joinable(); }

private:
    const std::atomic<bool>& recording_;
    const std::chrono::milliseconds tick_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
