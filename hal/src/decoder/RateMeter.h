#pragma once

#include <atomic>
#include <chrono>

#include "tavrion/Types.h"

namespace tavrion {

// A count per whole second of the steady clock. One thread adds; any thread reads the count of
// the last completed second (0 when nothing was added in it).
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;

    static u64 secondOf(Clock::time_point now)
    {
        return static_cast<u64>(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    }

    void add(u64 second, u64 amount)
    {
        u64 current = current_.load(std::memory_order_relaxed);
        if (secondField(current) != (second & kSecondMask)) {
            previous_.store(current, std::memory_order_relaxed);
            current = pack(second, 0);
        }
        current_.store(current + (amount & kCountMask), std::memory_order_release);
    }

    u64 perSecond(u64 nowSecond) const
    {
        const u64 wanted = (nowSecond - 1) & kSecondMask;
        const u64 current = current_.load(std::memory_order_acquire);
        if (secondField(current) == wanted) {
            return current & kCountMask;
        }
        const u64 previous = previous_.load(std::memory_order_relaxed);
        if (secondField(previous) == wanted) {
            return previous & kCountMask;
        }
        return 0;
    }

private:
    // One word holds the second (low 24 bits of it) and the count, so readers never see a torn pair.
    static constexpr unsigned kCountBits = 40;
    static constexpr u64 kCountMask = (u64{1} << kCountBits) - 1;
    static constexpr u64 kSecondMask = (u64{1} << (64 - kCountBits)) - 1;

    static u64 pack(u64 second, u64 count) { return ((second & kSecondMask) << kCountBits) | count; }
    static u64 secondField(u64 packed) { return packed >> kCountBits; }

    // The first second is marked impossible, so an untouched meter reads 0.
    std::atomic<u64> current_{pack(kSecondMask, 0)};
    std::atomic<u64> previous_{pack(kSecondMask, 0)};
};

} // namespace tavrion
