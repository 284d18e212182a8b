/*
 * Turns one stretch of device time into device bytes. Synthetic scene events up to toUs are
 * interleaved in time order with the trigger edges the shared FusionTiming reports. They are
 * filtered by EventShaper, EVT3-encoded and then byte-swapped. The generator and encoder carry
 * their time across calls, and the generator is rebuilt when it falls behind a stretch.
 */
#include "FusionSceneSource.h"

#include <algorithm>
#include <utility>


namespace tavrion::sim {

namespace {

Evt3EncoderOptions twoBitTriggers()
{
    Evt3EncoderOptions options;
    options.triggerValueBits = 2;
    return options;
}

} // namespace

FusionSceneSource::FusionSceneSource(const SceneSettings& scene, std::shared_ptr<FusionTiming> timing)
    : scene_(scene), timing_(std::move(timing)), encoder_(twoBitTriggers()), shaper_(scene.seed ^ 0x5CE4E)
{
}

void FusionSceneSource::produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                                EmissionTruth& truth)
{
    // An empty or reversed stretch adds nothing and leaves the rate budget as it was.
    if (toUs <= fromUs) {
        return;
    }
    const size_t begin = out.size();
    shaper_.beginStretch(fromUs, toUs, state);
    stretch_.clear();
    if (scene_.eventRate > 0) {
        if (!generator_ || generator_->currentTime() < fromUs) {
            // First stretch, or the sensor was paused: the scene goes on from now.
            SyntheticStreamOptions options;
            // restarts_ gives each restart its own seed, and the start time never precedes time
            // the encoder has already emitted.
            options.seed = scene_.seed + restarts_++;
            options.startTime = std::max(fromUs, encoder_.currentTime());
            options.eventRate = scene_.eventRate;
            options.width = state.width;
            options.height = state.height;
            generator_ = std::make_unique<SyntheticEventGenerator>(options);
        }
        if (generator_->currentTime() < toUs) {
            generator_->next(toUs - generator_->currentTime(), stretch_);
        }
    }
    edges_.clear();
    timing_->collectEdges(fromUs, toUs, edges_);

    const Event2D* next = stretch_.events.data();
    const Event2D* end = next + stretch_.events.size();
    for (const auto& edge : edges_) {
        // Events up to and including the edge's time go before its trigger. With an edge at 100,
        // events at 99 and 100 come first and 101 comes after.
        const Event2D* upTo = std::upper_bound(next, end, edge.time,
                                               [](u64 t, const Event2D& e) { return t < e.timestamp; });
        shaper_.encode(next, upTo, state, encoder_, out, truth);
        next = upTo;
        // A trigger older than the encoder's time is dropped and not counted, so output time never
        // goes backwards.
        if (state.triggerEnabled && edge.time >= encoder_.currentTime()) {
            encoder_.encodeTrigger(EventTriggerIn(0, edge.value, edge.time), out);
            truth.addTrigger(edge.time);
        }
    }
    shaper_.encode(next, end, state, encoder_, out, truth);
    encoder_.advanceTo(std::max(toUs, encoder_.currentTime()), out);
    // The device sends each 16-bit word most significant byte first.
    for (size_t i = begin; i + 1 < out.size(); i += 2) {
        std::swap(out[i], out[i + 1]);
    }
}

} // namespace tavrion::sim
