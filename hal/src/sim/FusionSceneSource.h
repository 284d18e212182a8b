#pragma once

#include <memory>
#include <vector>

#include "EventShaper.h"
#include "FusionTiming.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/SimulatedDevice.h"
#include "tavrion/StreamSource.h"
#include "tavrion/SyntheticEventGenerator.h"

namespace tavrion::sim {

// The combined camera's event endpoint: the synthetic scene, shaped by the event sensor's registers as
// an event camera's is, with the frame schedule's trigger edges (edge value in bits 1-0 of
// EXT_TRIGGER), every byte pair swapped as the device sends it.
class FusionSceneSource : public StreamSource {
public:
    FusionSceneSource(const SceneSettings& scene, std::shared_ptr<FusionTiming> timing);

    void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                 EmissionTruth& truth) override;

private:
    SceneSettings scene_;
    std::shared_ptr<FusionTiming> timing_;
    std::unique_ptr<SyntheticEventGenerator> generator_;
    u64 restarts_ = 0;
    Evt3Encoder encoder_;
    EventShaper shaper_;
    SyntheticStretch stretch_;
    std::vector<FusionEdge> edges_;
};

} // namespace tavrion::sim
