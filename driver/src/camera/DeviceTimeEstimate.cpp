/*
 * Maps device timestamps in microseconds to host clock time. Each time bucket of length Span keeps
 * the smallest host-minus-device offset seen in it. sample feeds in pairs, hostTime converts using
 * the lower of the current and previous bucket offsets, and clear forgets both buckets.
 */
#include "tavrion/DeviceTimeEstimate.h"

#include <algorithm>

namespace tavrion {

namespace {

DeviceTimeEstimate::Clock::duration offsetOf(DeviceTimeEstimate::Clock::time_point host, uint64_t deviceUs)
{
    return host.time_since_epoch() -
           std::chrono::duration_cast<DeviceTimeEstimate::Clock::duration>(
               std::chrono::microseconds(static_cast<int64_t>(deviceUs)));
}

} // namespace

void DeviceTimeEstimate::sample(Clock::time_point host, uint64_t deviceUs)
{
    const auto offset = offsetOf(host, deviceUs);
    if (!current_ || host - current_->begin >= Span) {
        // A new bucket: estimates follow a drifting or restarted clock within two Spans.
        const bool stale = current_ && host - current_->begin >= 2 * Span;
        previous_ = stale ? std::nullopt : current_;
        current_ = Bucket{host, offset};
        return;
    }
    // Example: host 1000 us with device 900 gives offset 100; a later host 2050 with device 1960
    // gives 90, so the bucket keeps 90.
    current_->offset = std::min(current_->offset, offset);
}

std::optional<DeviceTimeEstimate::Clock::time_point> DeviceTimeEstimate::hostTime(uint64_t deviceUs) const
{
    if (!current_) {
        return std::nullopt;
    }
    auto offset = current_->offset;
    if (previous_) {
        offset = std::min(offset, previous_->offset);
    }
    // With offset 90, hostTime(3000) gives host time 3090 us since the clock's epoch.
    return Clock::time_point(offset + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::microseconds(static_cast<int64_t>(deviceUs))));
}

void DeviceTimeEstimate::clear()
{
    current_.reset();
    previous_.reset();
}

} // namespace tavrion
