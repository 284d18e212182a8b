#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

// Runs `fn` and aborts the whole test program when it does not return in time: a hang must not
// stall the suite, and a thread stuck in a wait cannot be cleaned up otherwise.
template <typename F>
auto withinWatchdog(std::chrono::milliseconds limit, const char* what, F&& fn)
{
    auto task = std::async(std::launch::async, std::forward<F>(fn));
    if (task.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: %s did not return within %lld ms\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    return task.get();
}

// Waits for `condition` up to `limit`; true once it holds. Checks with short pauses rather than
// spinning: on a loaded machine with few cores a spinning test takes the time of the very threads
// it waits for (and the locks its condition reads). The default bound suits a loaded two-core
// machine under the sanitizers; a condition that holds returns as soon as it is seen.
template <typename C>
bool waitFor(C&& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(50);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    return true;
}
