#pragma once

#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

// What a simulated sensor's registers say about its output, sampled by the device before each stretch.
struct SensorOutputState {
    u16 width = 1280;
    u16 height = 720;
    bool triggerEnabled = false;
    // Region of interest: with `roiEnabled`, an event is inside when its column and row are set.
    bool roiEnabled = false;
    bool roiKeepsInside = true;
    std::vector<bool> roiColumns;
    std::vector<bool> roiRows;
    u64 rateLimit = 0; // events per second, 0: none
    double keepOn = 1.0; // share of ON and OFF events the thresholds let through
    double keepOff = 1.0;
};

// What a device emitted, as a decoder must find it.
struct EmissionTruth {
    u64 events = 0;
    u64 triggers = 0;
    u64 firstTimestamp = 0;
    u64 lastTimestamp = 0;
    u64 bytes = 0;

    void addEvent(u64 t)
    {
        if (events + triggers == 0) {
            firstTimestamp = t;
        }
        ++events;
        lastTimestamp = t;
    }
    void addEvents(u64 n, u64 t)
    {
        if (n == 0) {
            return;
        }
        if (events + triggers == 0) {
            firstTimestamp = t;
        }
        events += n;
        lastTimestamp = t;
    }
    void addTrigger(u64 t)
    {
        if (events + triggers == 0) {
            firstTimestamp = t;
        }
        ++triggers;
        lastTimestamp = t;
    }
};

// From byte `offset` of a produced stretch on, the data carry events of device time `time` (and later).
struct TimeMark {
    size_t offset = 0;
    u64 time = 0;
};

// The data of a simulated camera: appends the EVT 3.0 words of device time (from, to] to `out`.
// Called from the device's producer thread only.
class TAVRION_HAL_EXPORT StreamSource {
public:
    virtual ~StreamSource();
    virtual void produce(u64 fromUs, u64 toUs, const SensorOutputState& state, std::vector<u8>& out,
                         EmissionTruth& truth) = 0;
    // Where the event time advances within what the last produce() appended (offsets from the
    // size `out` had then), in stream order; nothing when the source does not track it.
    virtual const std::vector<TimeMark>* lastTimeMarks() const { return nullptr; }
};

} // namespace tavrion::sim
