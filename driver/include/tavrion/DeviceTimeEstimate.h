#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The host's steady-clock time of a device time, learnt from a stream whose data reach the host
// late by a varying delay. Each sample pairs a host time with a device time the stream has just
// delivered; the sample with the smallest difference in the last one to two Spans has the
// smallest delay, so it stands for the offset, and late samples never move the estimate. Not
// thread-safe: one thread samples and asks.
class TAVRION_DRIVER_EXPORT DeviceTimeEstimate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Span{1000};

    void sample(Clock::time_point host, uint64_t deviceUs);
    // Nothing before the first sample.
    std::optional<Clock::time_point> hostTime(uint64_t deviceUs) const;
    void clear();

private:
    struct Bucket {
        Clock::time_point begin;
        Clock::duration offset; // smallest host time minus device time
    };
    std::optional<Bucket> current_;
    std::optional<Bucket> previous_;
};

} // namespace tavrion
