#include "SceneSource.h"

#include <algorithm>

namespace tavrion::sim {

SceneSource::SceneSource(const SceneSettings& scene) : scene_(scene), random_(scene.seed ^ 0x5CE4E) {}

bool SceneSource::keep(const Event2D& e, const SensorOutputState& state)
{
    if (state.roiEnabled) {
        const bool inside = e.x < state.roiColumns.size() && e.y < state.roiRows.size() && state.roiColumns[e.x] &&
                            state.roiRows[e.y];
        if (inside != state.roiKeepsInside) {
            return false;
        }
    }
    const double share = e.polarity ? state.keepOn : state.keepOff;
    if (share >= 1.0) {
        return true;
    }
    // 53 random bits as a fraction in [0, 1).
    return static_cast<double>(random_.next() >> 11) * 0x1.0p-53 < share;
}

void SceneSource::encodeKept(const Event2D* first, const Event2D* last, const SensorOutputState& state,
                             std::vector<u8>& out, EmissionTruth& truth)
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
                if ((i + 1) * allowed / kept_.size() != i * allowed / kept_.size()) {
                    kept_[w++] = kept_[i];
                }
            }
            kept_.resize(w);
        }
        rateBudget_ -= static_cast<double>(kept_.size());
    }
    if (kept_.empty()) {
        return;
    }
    encoder_.encodeEvents(kept_.data(), kept_.data() + kept_.size(), out);
    for (const auto& e : kept_) {
        truth.addEvent(e.timestamp);
    }
}

void SceneSource::produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                          EmissionTruth& truth)
{
    if (toUs <= fromUs) {
        return;
    }
    if (state.rateLimit > 0) {
        // Budget for this stretch; unused budget does not pile up beyond one millisecond's worth.
        const double perUs = static_cast<double>(state.rateLimit) / 1e6;
        rateBudget_ = std::min(rateBudget_, perUs * 1000.0) + perUs * static_cast<double>(toUs - fromUs);
    } else {
        rateBudget_ = 0;
    }
    if (scene_.eventRate > 0 && (!generator_ || generator_->currentTime() < fromUs)) {
        // First stretch, or the sensor was paused: the scene goes on from now.
        SyntheticStreamOptions options;
        options.seed = scene_.seed + restarts_++;
        options.startTime = fromUs;
        options.eventRate = scene_.eventRate;
        options.triggerPeriod = scene_.triggerPeriodUs / 2; // a rising and a falling edge per period
        options.width = state.width;
        options.height = state.height;
        generator_ = std::make_unique<SyntheticEventGenerator>(options);
    }
    if (generator_ && generator_->currentTime() < toUs) {
        generator_->next(toUs - generator_->currentTime(), stretch_);
        const Event2D* events = stretch_.events.data();
        u64 done = 0;
        for (size_t i = 0; i < stretch_.triggers.size(); ++i) {
            const u64 before = stretch_.eventsBeforeTrigger[i];
            encodeKept(events + done, events + before, state, out, truth);
            done = before;
            if (state.triggerEnabled) {
                encoder_.encodeTrigger(stretch_.triggers[i], out);
                truth.addTrigger(stretch_.triggers[i].timestamp);
            }
        }
        encodeKept(events + done, events + stretch_.events.size(), state, out, truth);
    }
    // Time words through quiet stretches, so the host's time runs on.
    encoder_.advanceTo(toUs, out);
}

} // namespace tavrion::sim
