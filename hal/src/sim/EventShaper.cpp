/*
 * Filters a simulated sensor's events by its output state: the region of interest, a random share
 * of each polarity, and an event-rate budget. beginStretch opens the budget for each stretch of
 * device time, and shape or encode then spends it. encode takes an unfiltered fast path when no
 * filter is active.
 */
#include "EventShaper.h"

#include <algorithm>

namespace tavrion::sim {

EventShaper::EventShaper(u64 seed) : random_(seed) {}

void EventShaper::beginStretch(u64 fromUs, u64 toUs, const SensorOutputState& state)
{
    if (state.rateLimit > 0 && toUs > fromUs) {
        // Budget for this stretch; unused budget does not pile up beyond one millisecond's worth.
        const double perUs = static_cast<double>(state.rateLimit) / 1e6;
        // At 2,000,000 events/s, perUs is 2. Leftover budget is capped at 2000, and a 500 µs
        // stretch adds 1000.
        rateBudget_ = std::min(rateBudget_, perUs * 1000.0) + perUs * static_cast<double>(toUs - fromUs);
    } else {
        rateBudget_ = 0;
    }
}

bool EventShaper::keep(const Event2D& e, const SensorOutputState& state)
{
    if (state.roiEnabled) {
        // Coordinates beyond the ROI vectors count as outside.
        const bool inside = e.x < state.roiColumns.size() && e.y < state.roiRows.size() && state.roiColumns[e.x] &&
                            state.roiRows[e.y];
        if (inside != state.roiKeepsInside) {
            return false;
        }
    }
    const double share = e.polarity ? state.keepOn : state.keepOff;
    // A full share skips the random draw, so the random sequence only advances for thinned
    // polarities. A share of 0 or less rejects every event.
    if (share >= 1.0) {
        return true;
    }
    // 53 random bits as a fraction in [0, 1).
    return static_cast<double>(random_.next() >> 11) * 0x1.0p-53 < share;
}

const std::vector<Event2D>& EventShaper::shape(const Event2D* first, const Event2D* last,
                                               const SensorOutputState& state)
{
    kept_.clear();
    for (const Event2D* e = first; e < last; ++e) {
        if (keep(*e, state)) {
            kept_.push_back(*e);
        }
    }
    if (state.rateLimit > 0) {
        // The rate limit keeps an even share of the events above it.
        const auto allowed = static_cast<size_t>(std::max(0.0, rateBudget_));
        if (kept_.size() > allowed) {
            size_t w = 0;
            for (size_t i = 0; i < kept_.size(); ++i) {
                // Keeps index i when floor(i·allowed/n) steps up. With n = 5 and allowed 2,
                // indices 2 and 4 are kept, exactly allowed in all.
                if ((i + 1) * allowed / kept_.size() != i * allowed / kept_.size()) {
                    kept_[w++] = kept_[i];
                }
            }
            kept_.resize(w);
        }
        // The kept count never exceeds the floored budget, so the budget does not go negative.
        rateBudget_ -= static_cast<double>(kept_.size());
    }
    return kept_;
}

void EventShaper::encode(const Event2D* first, const Event2D* last, const SensorOutputState& state,
                         Evt3Encoder& encoder, std::vector<u8>& out, EmissionTruth& truth)
{
    // The early return also stops last - first - 1 below from going negative.
    if (first == last) {
        return;
    }
    if (!state.roiEnabled && state.keepOn >= 1.0 && state.keepOff >= 1.0 && state.rateLimit == 0) {
        // Nothing to shape: the scene goes out as it is, without a copy.
        encoder.encodeEvents(first, last, out);
        // truth gets the first timestamp on its own and the rest as one count with the last
        // timestamp, instead of one call per event.
        truth.addEvent(first->timestamp);
        truth.addEvents(static_cast<u64>(last - first - 1), (last - 1)->timestamp);
        return;
    }
    const auto& kept = shape(first, last, state);
    if (kept.empty()) {
        return;
    }
    encoder.encodeEvents(kept.data(), kept.data() + kept.size(), out);
    for (const auto& e : kept) {
        truth.addEvent(e.timestamp);
    }
}

} // namespace tavrion::sim
