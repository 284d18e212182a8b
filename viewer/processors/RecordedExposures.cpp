/*
 * Works out, for each recorded frame, the event-time edge of its exposure and the sync that closes
 * its events, and finds which frame a playback picture at a given event time shows by a binary
 * search over those syncs. The constructor sorts the frame times, collects the sync triggers and
 * picks each frame's sync; frameAt depends on the syncs never decreasing.
 */
#include "RecordedExposures.h"

#include <tavrion/KelvraCamera.h>

#include <algorithm>
#include <utility>

namespace {

// The smallest step between frame times: a lost frame doubles a step, never halves it.
std::uint64_t periodOf(const std::vector<std::uint64_t>& times)
{
    std::uint64_t period = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const std::uint64_t step = times[i] - times[i - 1];
        if (step > 0 && (period == 0 || step < period)) {
            period = step;
        }
    }
    return period;
}

} // namespace

RecordedExposures::RecordedExposures(std::vector<std::uint64_t> frameTimes, std::uint64_t offset,
                                     const std::vector<tavrion::EventTriggerIn>& triggers, std::uint64_t recordedUntil)
    : times_(std::move(frameTimes)), offset_(offset)
{
    std::sort(times_.begin(), times_.end());
    std::vector<std::uint64_t> recorded;
    for (const tavrion::EventTriggerIn& trigger : triggers) {
        if (trigger.polarity == SyncPolarity) {
            recorded.push_back(trigger.timestamp);
        }
    }
    std::sort(recorded.begin(), recorded.end());
    const std::uint64_t period = periodOf(times_);
    // Without a period (fewer than two distinct frame times) reach is NoSync: any later sync
    // matches, and a frame with none after it gets NoSync once the recording holds any sync.
    const std::uint64_t reach = period == 0 ? NoSync : period / 2;
    syncs_.reserve(times_.size());
    for (std::size_t i = 0; i < times_.size(); ++i) {
        const std::uint64_t edge = edgeOf(i);
        const auto first = std::lower_bound(recorded.begin(), recorded.end(), edge);
        std::uint64_t sync = edge + SyncAfterEdgeUs;
        // Example: frames 20000 us apart give a reach of 10000. An edge at 50000 takes a sync at
        // 51200, but one at 63000 is too late, so the frame takes edge plus SyncAfterEdgeUs unless
        // edge plus reach passes recordedUntil.
        if (first != recorded.end() && *first - edge <= reach) {
            sync = *first;
        } else if (!recorded.empty() && (reach == NoSync || edge + reach > recordedUntil)) {
            sync = NoSync; // it would have come after the recording ended
        }
        // Syncs grow with the frames, which the choice of a picture's frame relies on.
        syncs_.push_back(syncs_.empty() ? sync : std::max(sync, syncs_.back()));
    }
}

std::uint64_t RecordedExposures::edgeOf(std::size_t frame) const
{
    const std::uint64_t end = times_[frame] + offset_;
    return end > tavrion::KelvraCamera::WindowTailUs ? end - tavrion::KelvraCamera::WindowTailUs : 0;
}

std::optional<std::size_t> RecordedExposures::frameAt(std::uint64_t t) const
{
    const auto after = std::upper_bound(syncs_.begin(), syncs_.end(), t);
    // The entry before the first sync above t is the newest at or before t; a NoSync there means
    // no frame is shown.
    if (after == syncs_.begin() || *(after - 1) == NoSync) {
        return std::nullopt;
    }
    return std::size_t(after - syncs_.begin()) - 1;
}
