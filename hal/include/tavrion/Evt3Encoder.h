#pragma once

#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/SplitMix64.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

struct Evt3EncoderOptions {
    // Runs of one time, row and polarity as VECT_BASE_X with VECT_12/VECT_8 words; else EVT_ADDR_X only.
    bool vectors = true;
    // About one in `paddingPeriod` words is followed by an OTHERS word with CONTINUED_4/CONTINUED_12
    // words, or by a word of a reserved type (0 = never). Fixed by `paddingSeed`.
    u32 paddingPeriod = 0;
    u64 paddingSeed = 1;
    // After every TIME_HIGH step whose index is a multiple of this (0 = never), one step back and
    // forward again. Never at the first step of a 24-bit period, where the step back would read
    // as a jump forward.
    u64 backStepPeriod = 0;
    // Bits of EXT_TRIGGER carrying the edge value: 1 (bit 0) or 2 (bits 1-0, the combined camera's).
    unsigned triggerValueBits = 1;
};

// Writes events and trigger edges, given in non-decreasing time, as EVT 3.0 words the way a sensor
// does: a TIME_HIGH at every step of the high part, a TIME_LOW after each TIME_HIGH (before the
// next item, whatever its low part) and when the low part changes, an EVT_ADDR_Y when the row
// changes, vectors for runs and EVT_ADDR_X words otherwise. The bytes are appended to `out`,
// little-endian. Input that cannot be written (time going back, x or y above 2047, trigger channel
// above 15, edge value out of range) throws std::invalid_argument and writes nothing of that call.
class TAVRION_HAL_EXPORT Evt3Encoder {
public:
    explicit Evt3Encoder(Evt3EncoderOptions options = {});

    void encodeEvents(const Event2D* first, const Event2D* last, std::vector<u8>& out);
    void encodeEvents(const std::vector<Event2D>& events, std::vector<u8>& out)
    {
        encodeEvents(events.data(), events.data() + events.size(), out);
    }
    void encodeTrigger(const EventTriggerIn& trigger, std::vector<u8>& out);
    // The TIME_HIGH steps up to t, as a sensor writes them through a quiet stretch.
    void advanceTo(u64 t, std::vector<u8>& out);

    bool started() const { return started_; }
    // The time of the last item written (or reached by advanceTo).
    u64 currentTime() const { return time_; }

private:
    void checkTime(u64 t) const;
    void moveTo(u64 t, std::vector<u8>& out);
    void stepHigh(std::vector<u8>& out);
    void put(u16 word, std::vector<u8>& out);
    void putPadding(std::vector<u8>& out);
    void putRow(u16 y, std::vector<u8>& out);
    void putVectorRun(const Event2D* first, const Event2D* last, std::vector<u8>& out);

    Evt3EncoderOptions options_;
    SplitMix64 random_;
    bool started_ = false;
    u64 time_ = 0;
    u64 highIndex_ = 0; // time >> 12 of the last TIME_HIGH
    static constexpr u32 kNoLow = 0x1000; // no TIME_LOW since the last TIME_HIGH
    u32 low_ = kNoLow;
    bool rowKnown_ = false;
    u16 y_ = 0;
};

} // namespace tavrion
