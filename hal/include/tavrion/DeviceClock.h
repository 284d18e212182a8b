#pragma once

#include <chrono>

#include "tavrion/Types.h"

namespace tavrion {

// A device's own time in microseconds, running from the device's creation; a stream start never resets it.
class DeviceClock {
public:
    DeviceClock() : origin_(std::chrono::steady_clock::now()) {}

    u64 nowUs() const { return toDeviceTime(std::chrono::steady_clock::now()); }

    u64 toDeviceTime(std::chrono::steady_clock::time_point t) const
    {
        if (t <= origin_) {
            return 0;
        }
        return static_cast<u64>(std::chrono::duration_cast<std::chrono::microseconds>(t - origin_).count());
    }

    std::chrono::steady_clock::time_point origin() const { return origin_; }

private:
    std::chrono::steady_clock::time_point origin_;
};

} // namespace tavrion
