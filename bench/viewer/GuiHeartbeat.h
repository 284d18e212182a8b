#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The GUI thread's heartbeat: a 5 ms timer whose gaps show how long the GUI thread was held;
// reported as the longest and the 99th-percentile gap in milliseconds.
class GuiHeartbeat {
public:
    GuiHeartbeat()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) {
                gaps_.push_back(double(now - last_) / 1e6);
            }
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }

    // Stops watching, for a stretch where the GUI thread may wait (a dialog's close), and goes on
    // counting from now.
    void pause() { timer_.stop(); }
    void resume()
    {
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }

    void report(benchmark::State& state)
    {
        if (gaps_.empty()) {
            return;
        }
        std::sort(gaps_.begin(), gaps_.end());
        state.counters["gap_max_ms"] = gaps_.back();
        state.counters["gap_p99_ms"] = gaps_[std::min(gaps_.size() - 1, size_t(0.99 * double(gaps_.size())))];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> gaps_;
};
