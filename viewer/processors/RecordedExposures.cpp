#include "RecordedExposures.h"

#include <tavrion/KelvraCamera.h>

#include <algorithm>
#include <utility>

RecordedExposures::RecordedExposures(std::vector<std::uint64_t> frameTimes, std::uint64_t offset)
    : times_(std::move(frameTimes)), offset_(offset)
{
    std::sort(times_.begin(), times_.end());
}

std::uint64_t RecordedExposures::edgeOf(std::size_t frame) const
{
    const std::uint64_t end = times_[frame] + offset_;
    return end > tavrion::KelvraCamera::WindowTailUs ? end - tavrion::KelvraCamera::WindowTailUs : 0;
}

std::optional<std::size_t> RecordedExposures::frameAt(std::uint64_t t) const
{
    // Syncs grow with the frame times: the frames up to the answer have theirs at or before t.
    std::size_t first = 0;
    std::size_t count = times_.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (syncOf(first + half) <= t) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first == 0) {
        return std::nullopt;
    }
    return first - 1;
}
