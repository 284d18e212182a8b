/*
 * Produces a synthetic event stream one stretch at a time. The generator makes the events up to
 * toUs, and it is rebuilt with a new seed whenever it has fallen behind fromUs. Trigger edges fall
 * at fixed half-period steps from an anchor set on the first stretch. The shaper encodes the
 * events in time order between edges, and the encoder then writes time words up to toUs.
 */
#include "SceneSource.h"

#include <algorithm>

namespace tavrion::sim {

SceneSource::SceneSource(const SceneSettings& scene) : scene_(scene), shaper_(scene.seed ^ 0x5CE4E) {}

void SceneSource::produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                          EmissionTruth& truth)
{
    // An empty or backward stretch produces nothing and changes no state.
    if (toUs <= fromUs) {
        return;
    }
    shaper_.beginStretch(fromUs, toUs, state);
    if (!anchored_) {
        anchored_ = true;
        edgeAnchor_ = fromUs;
    }
    // With an event rate of 0 no generator is ever built, and then no edges go out either.
    if (scene_.eventRate > 0 && (!generator_ || generator_->currentTime() < fromUs)) {
        // First stretch, or the sensor was paused: the scene goes on from now.
        SyntheticStreamOptions options;
        // restarts_ changes the seed, so a restarted scene does not repeat the last one.
        options.seed = scene_.seed + restarts_++;
        options.startTime = fromUs;
        options.eventRate = scene_.eventRate;
        options.width = state.width;
        options.height = state.height;
        generator_ = std::make_unique<SyntheticEventGenerator>(options);
    }
    // Example: triggerPeriodUs 1000 gives an edge every 500 us. A period below 2 gives a step of
    // 0, and then no edges.
    const u64 edgeStep = scene_.triggerPeriodUs / 2; // a rising and a falling edge per period
    const std::vector<i16> edgeValues = SyntheticStreamOptions{}.triggerValues;
    const Event2D* events = nullptr;
    const Event2D* eventsEnd = nullptr;
    if (generator_ && generator_->currentTime() < toUs) {
        generator_->next(toUs - generator_->currentTime(), stretch_);
        events = stretch_.events.data();
        eventsEnd = events + stretch_.events.size();
    }
    const Event2D* done = events;
    while (generator_ && edgeStep > 0) {
        // Edge n + 1 falls at anchor + (n + 1) * step, e.g. anchor 0 and step 500 give 500, 1000,
        // 1500.
        const u64 at = edgeAnchor_ + (edgesDone_ + 1) * edgeStep;
        if (at >= toUs) {
            break;
        }
        const i16 value = edgeValues[edgesDone_ % edgeValues.size()];
        ++edgesDone_;
        if (at < fromUs) {
            continue; // skipped time passes without edges, as without events
        }
        // Events before the edge are encoded first, so events and the trigger stay in time order.
        const Event2D* before =
            std::lower_bound(done, eventsEnd, at, [](const Event2D& e, u64 t) { return e.timestamp < t; });
        shaper_.encode(done, before, state, encoder_, out, truth);
        done = before;
        // A disabled trigger still counts the edge, so the values keep their place in the cycle.
        if (state.triggerEnabled) {
            const EventTriggerIn trigger(0, value, at);
            encoder_.encodeTrigger(trigger, out);
            truth.addTrigger(trigger.timestamp);
        }
    }
    shaper_.encode(done, eventsEnd, state, encoder_, out, truth);
    // Time words through quiet stretches, so the host's time runs on.
    encoder_.advanceTo(toUs, out);
}

} // namespace tavrion::sim
