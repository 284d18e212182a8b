#pragma once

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

// Waits for `condition` up to `limit`; true once it holds.
template <typename C>
bool waitFor(C&& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}
