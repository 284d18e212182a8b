#pragma once

#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/StreamSource.h"
#include "tavrion/Types.h"

namespace tavrion::sim {

// What a simulated sensor lets out of its scene, by what its registers say: the region of
// interest, the contrast thresholds (a share of each polarity) and the event-rate limit. The event
// cameras and the combined camera shape their scenes alike.
class EventShaper {
public:
    explicit EventShaper(u64 seed);

    // Opens the stretch of device time (fromUs, toUs]: the rate limit's budget for it.
    void beginStretch(u64 fromUs, u64 toUs, const SensorOutputState& state);
    // The events of [first, last) that pass, in their order; valid until the next call.
    const std::vector<Event2D>& shape(const Event2D* first, const Event2D* last, const SensorOutputState& state);
    // Encodes the events of [first, last) that pass and counts them into `truth`.
    void encode(const Event2D* first, const Event2D* last, const SensorOutputState& state, Evt3Encoder& encoder,
                std::vector<u8>& out, EmissionTruth& truth);

private:
    bool keep(const Event2D& e, const SensorOutputState& state);

    SplitMix64 random_;
    std::vector<Event2D> kept_;
    double rateBudget_ = 0;
};

} // namespace tavrion::sim
