#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Times each iteration of a latency benchmark and reports its median and 99th percentile in
// milliseconds as counters; the targets are stated on the p99.
class LatencySamples {
public:
    using Clock = std::chrono::steady_clock;

    void start() { m_started = Clock::now(); }

    // Ends one sample and hands its time to a benchmark that uses manual time.
    void stop(benchmark::State& state)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
        m_seconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }

    void report(benchmark::State& state)
    {
        if (m_seconds.empty()) {
            return;
        }
        std::sort(m_seconds.begin(), m_seconds.end());
        state.counters["median_ms"] = 1e3 * at(0.5);
        state.counters["p99_ms"] = 1e3 * at(0.99);
    }

private:
    double at(double quantile) const
    {
        const auto index = static_cast<size_t>(quantile * static_cast<double>(m_seconds.size() - 1) + 0.5);
        return m_seconds[std::min(index, m_seconds.size() - 1)];
    }

    Clock::time_point m_started;
    std::vector<double> m_seconds;
};
