#pragma once

#include <cstddef>
#include <vector>

#include "tavrion/StreamSource.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

// Replays one pre-encoded stretch of EVT 3.0 words over and over with its time words advanced, so
// that a device can stream at rates the scene generator cannot reach while time runs on. The
// stretch starts at time 0 and lasts `duration` us, a multiple of 4096; it is handed out one
// TIME_HIGH step at a time, as the device's time reaches each step.
class TAVRION_HAL_EXPORT ReplaySource : public StreamSource {
public:
    ReplaySource(std::vector<u8> bytes, u64 events, u64 duration);

    void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                 EmissionTruth& truth) override;

    u64 eventsPerRepetition() const { return events_; }

private:
    struct Step {
        size_t offset; // first byte of the step: its TIME_HIGH word
        u64 time;      // time of the step within the stretch
        u64 events;
    };

    std::vector<u8> bytes_;
    std::vector<Step> steps_;
    u64 events_;
    u64 duration_;
    bool started_ = false;
    u64 base_ = 0;        // device time of the current repetition's start
    size_t nextStep_ = 0; // next step of the current repetition
};

} // namespace tavrion::sim
