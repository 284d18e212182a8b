#pragma once

#include <bit>

#include "evt3/Evt3Words.h"
#include "tavrion/Types.h"

namespace tavrion::evt3 {

// The decoding state of one EVT 3.0 stream. Every decoder operation runs the same machine and
// differs only in the sink that receives what it yields.
struct Evt3State {
    u64 wrapBase = 0; // wraps x 2^24
    u32 high = 0;     // TIME_HIGH, 12 bits
    u32 low = 0;      // TIME_LOW, 12 bits
    u64 time = 0;     // highest stream time since the last reset: what outputs carry
    u16 y = 0;
    u16 baseX = 0;
    u8 vectPolarity = 0;
    bool highSeen = false;  // the start-up wait ends with a TIME_HIGH ...
    bool ySeen = false;     // ... and, for events, an EVT_ADDR_Y
    bool halfHeld = false;
    u8 halfByte = 0;

    void reset(u64 t)
    {
        wrapBase = t & ~(kWrapPeriod - 1);
        high = static_cast<u32>((t >> 12) & 0xFFF);
        low = static_cast<u32>(t & 0xFFF);
        time = t;
        highSeen = true;
        ySeen = true;
        halfHeld = false;
    }
};

// Sink: event(x, y, p, t), vector(baseX, mask, y, p, t), trigger(id, value, t).
template <class Sink>
class Evt3StateMachine {
public:
    // triggerValueMask: the EXT_TRIGGER bits that carry the edge value.
    static void run(Evt3State& state, const u8* first, const u8* last, u16 triggerValueMask, Sink& sink)
    {
        if (first >= last) {
            return;
        }
        Evt3State s = state;
        if (s.halfHeld) {
            s.halfHeld = false;
            step(s, static_cast<u16>(s.halfByte | (*first << 8)), triggerValueMask, sink);
            ++first;
        }
        const u8* wordsEnd = first + ((last - first) & ~std::ptrdiff_t{1});
        for (; first != wordsEnd; first += 2) {
            step(s, static_cast<u16>(first[0] | (first[1] << 8)), triggerValueMask, sink);
        }
        if (wordsEnd != last) {
            s.halfHeld = true;
            s.halfByte = *wordsEnd;
        }
        state = s;
    }

private:
    static void updateTime(Evt3State& s)
    {
        const u64 t = s.wrapBase + (u64{s.high} << 12) + s.low;
        if (t > s.time) {
            s.time = t;
        }
    }

    static void timeHigh(Evt3State& s, u32 high)
    {
        // Only a drop of more than half the range is a wrap; smaller steps back are glitches the
        // time follows, and jumps forward (a paused sensor clock) are taken as they come.
        if (high + kHalfHighRange < s.high) {
            s.wrapBase += kWrapPeriod;
        }
        s.high = high;
        // The low part of the old period would put the time up to 4095 us ahead until the next
        // TIME_LOW; the new period's start is the time known for sure.
        s.low = 0;
        s.highSeen = true;
        updateTime(s);
    }

    static void step(Evt3State& s, u16 w, u16 triggerValueMask, Sink& sink)
    {
        switch (w >> 12) {
        case AddrY:
            s.y = w & 0x7FF;
            s.ySeen = true;
            break;
        case AddrX:
            if (s.highSeen && s.ySeen) {
                sink.event(static_cast<u16>(w & 0x7FF), s.y, static_cast<u8>((w >> 11) & 1), s.time);
            }
            break;
        case VectBaseX:
            s.baseX = w & 0x7FF;
            s.vectPolarity = static_cast<u8>((w >> 11) & 1);
            break;
        case Vect12:
            if (s.highSeen && s.ySeen) {
                sink.vector(s.baseX, w & 0xFFFu, s.y, s.vectPolarity, s.time);
            }
            s.baseX = static_cast<u16>(s.baseX + 12);
            break;
        case Vect8:
            if (s.highSeen && s.ySeen) {
                sink.vector(s.baseX, w & 0xFFu, s.y, s.vectPolarity, s.time);
            }
            s.baseX = static_cast<u16>(s.baseX + 8);
            break;
        case TimeLow:
            s.low = w & 0xFFF;
            updateTime(s);
            break;
        case TimeHigh:
            timeHigh(s, w & 0xFFFu);
            break;
        case ExtTrigger:
            if (s.highSeen) {
                sink.trigger(static_cast<i16>((w >> 8) & 0xF), static_cast<i16>(w & triggerValueMask), s.time);
            }
            break;
        default: // OTHERS, CONTINUED_4, CONTINUED_12 and reserved types carry nothing we use
            break;
        }
    }
};

// Counts what decode would deliver.
struct CountingSink {
    u64 count = 0;
    void event(u16, u16, u8, u64) { ++count; }
    void vector(u16, u32 mask, u16, u8, u64) { count += static_cast<u64>(std::popcount(mask)); }
    void trigger(i16, i16, u64) {}
};

// Follows the stream and keeps nothing.
struct ScanningSink {
    void event(u16, u16, u8, u64) {}
    void vector(u16, u32, u16, u8, u64) {}
    void trigger(i16, i16, u64) {}
};

} // namespace tavrion::evt3
