#pragma once

#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

struct SyntheticStreamOptions {
    u64 seed = 1;
    // Time of the first event, in us; pick one just below a multiple of 2^24 to get wraps early.
    u64 startTime = 0;
    // Mean events per second.
    u64 eventRate = 10'000'000;
    // Trigger edges every this many us from the start time (0 = none), their values cycled.
    u64 triggerPeriod = 0;
    std::vector<i16> triggerValues = {1, 0};
    i16 triggerChannel = 0;
    // The scene's size; at most 2048 x 2048 (the encoding's address range).
    u16 width = 1280;
    u16 height = 720;
    // Of every `quietEvery` us, the last `quietLength` us have no events (0 = never quiet).
    u64 quietEvery = 0;
    u64 quietLength = 0;
    // Begin as a stream joined part-way: words a decoder that was never reset must skip (and one
    // trigger at the start time it must deliver) come before the stream gets in step. The expected
    // times are the stream's own, so a joining decoder, which counts wraps from 0, matches them
    // for start times below 2^24.
    bool beginPartWay = false;
    Evt3EncoderOptions encoder;
};

// Where the scene's bar is at time t (us) on a scene `width` columns wide: the columns from
// `trailing` to `leading`, both included, wrapping past the last column (then trailing > leading).
// Its leading edge sends ON events, its trailing edge OFF events.
struct SyntheticBar {
    u16 trailing = 0;
    u16 leading = 0;
};
TAVRION_HAL_EXPORT SyntheticBar syntheticBarAt(u64 t, u16 width);

// One stretch of a synthetic stream: the bytes and exactly what a decoder must deliver for them.
struct TAVRION_HAL_EXPORT SyntheticStretch {
    std::vector<u8> bytes;
    std::vector<Event2D> events;
    std::vector<EventTriggerIn> triggers;
    // Per trigger, the number of this stretch's events that come before it in the stream.
    std::vector<u64> eventsBeforeTrigger;

    void clear();
    // Appends another stretch (its trigger positions shifted accordingly).
    void append(const SyntheticStretch& other);
};

// A moving bar with noise, as an event sensor sees it, at a configurable rate, with trigger edges.
// Deterministic from its options; the stream does not depend on how it is cut into stretches.
// Shaped like camera data: about 3 bytes per event, most of them in vectors.
class TAVRION_HAL_EXPORT SyntheticEventGenerator {
public:
    // Throws std::invalid_argument for a size above 2048 x 2048, an event rate of 0 or above 10^9
    // per second, a trigger value the encoder cannot write, or a quiet stretch not shorter than its period.
    explicit SyntheticEventGenerator(SyntheticStreamOptions options);

    // The stretch [currentTime(), currentTime() + duration); `out` is cleared first.
    void next(u64 duration, SyntheticStretch& out);
    SyntheticStretch next(u64 duration);

    u64 currentTime() const { return now_; }
    const SyntheticStreamOptions& options() const { return options_; }

private:
    void putLeadIn(SyntheticStretch& out);
    void putTriggersBefore(u64 t, SyntheticStretch& out);
    void flushEvents(SyntheticStretch& out);
    void makeBurst(u64 t);
    u64 skipQuiet(u64 t) const;

    SyntheticStreamOptions options_;
    Evt3Encoder encoder_;
    SplitMix64 random_;
    u64 now_;
    u64 fineTime_;        // time of the next burst in 1/1024 us
    u64 fineStep_;        // 1/1024 us per event at the configured rate
    u64 triggersDone_ = 0;
    bool leadInDone_;
    std::vector<Event2D> pending_; // events of the stretch not yet encoded
};

} // namespace tavrion
