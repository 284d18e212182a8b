#include "SceneSource.h"

#include <algorithm>

namespace tavrion::sim {

SceneSource::SceneSource(const SceneSettings& scene) : scene_(scene), shaper_(scene.seed ^ 0x5CE4E) {}

void SceneSource::produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                          EmissionTruth& truth)
{
    if (toUs <= fromUs) {
        return;
    }
    shaper_.beginStretch(fromUs, toUs, state);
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
            shaper_.encode(events + done, events + before, state, encoder_, out, truth);
            done = before;
            if (state.triggerEnabled) {
                encoder_.encodeTrigger(stretch_.triggers[i], out);
                truth.addTrigger(stretch_.triggers[i].timestamp);
            }
        }
        shaper_.encode(events + done, events + stretch_.events.size(), state, encoder_, out, truth);
    }
    // Time words through quiet stretches, so the host's time runs on.
    encoder_.advanceTo(toUs, out);
}

} // namespace tavrion::sim
