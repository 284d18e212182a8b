#pragma once

#include <memory>
#include <vector>

#include "EventShaper.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/SimulatedDevice.h"
#include "tavrion/StreamSource.h"
#include "tavrion/SyntheticEventGenerator.h"

namespace tavrion::sim {

// The synthetic scene of a simulated event camera, shaped by what its registers say: the region
// of interest, the event-rate limit, the contrast thresholds and the trigger enable. One encoder
// serves the device's whole life, so the device's time runs on across streams and pauses.
class SceneSource : public StreamSource {
public:
    explicit SceneSource(const SceneSettings& scene);

    void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                 EmissionTruth& truth) override;

private:
    SceneSettings scene_;
    std::unique_ptr<SyntheticEventGenerator> generator_;
    u64 restarts_ = 0;
    // Edges keep their period across the generator's restarts after a pause: they run from the
    // first stretch's start, so a device that keeps skipping ahead still delivers them on time.
    u64 edgeAnchor_ = 0;
    u64 edgesDone_ = 0;
    bool anchored_ = false;
    Evt3Encoder encoder_;
    EventShaper shaper_;
    SyntheticStretch stretch_;
};

} // namespace tavrion::sim
