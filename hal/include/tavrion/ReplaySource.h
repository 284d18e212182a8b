#pragma once

#include <cstddef>
#include <vector>

#include "tavrion/StreamSource.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

// Replays one pre-encoded stretch of EVT 3.0 words over and over with its time words advanced, so
// that a device can stream at rates the scene generator cannot reach while time runs on. The
// stretch starts at time 0 and lasts `duration` us, a multiple of 4096; it is handed out as the
// device's time reaches the time of its words, as a sensor emits them.
class TAVRION_HAL_EXPORT ReplaySource : public StreamSource {
public:
    ReplaySource(std::vector<u8> bytes, u64 events, u64 duration);

    void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                 EmissionTruth& truth) override;

    const std::vector<TimeMark>* lastTimeMarks() const override { return &lastMarks_; }

    u64 eventsPerRepetition() const { return events_; }

private:
    // The words from one time word up to the next one.
    struct Slice {
        size_t offset;  // first byte: a TIME_HIGH or TIME_LOW word
        u64 time;       // time within the stretch
        u64 events;
        bool timeHigh;  // its first word is a TIME_HIGH, advanced per repetition
    };

    void skipTo(u64 fromUs);

    std::vector<u8> bytes_;
    std::vector<Slice> slices_;
    u64 events_;
    u64 duration_;
    bool started_ = false;
    u64 base_ = 0;         // device time of the current repetition's start
    size_t nextSlice_ = 0; // next slice of the current repetition
    std::vector<TimeMark> lastMarks_;
};

} // namespace tavrion::sim
