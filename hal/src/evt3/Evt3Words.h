#pragma once

#include "tavrion/Types.h"

namespace tavrion::evt3 {

// Word types of EVT 3.0: 16-bit little-endian words, the type in bits 15-12.
enum WordType : u16 {
    AddrY = 0x0,
    AddrX = 0x2,
    VectBaseX = 0x3,
    Vect12 = 0x4,
    Vect8 = 0x5,
    TimeLow = 0x6,
    Continued4 = 0x7,
    TimeHigh = 0x8,
    ExtTrigger = 0xA,
    Others = 0xE,
    Continued12 = 0xF,
};

constexpr u64 kWrapPeriod = u64{1} << 24; // the span of TIME_HIGH and TIME_LOW together, in us
constexpr u32 kHalfHighRange = 2048;      // half the 12-bit TIME_HIGH range

constexpr u16 word(WordType type, u16 payload)
{
    return static_cast<u16>((static_cast<u16>(type) << 12) | (payload & 0x0FFF));
}

} // namespace tavrion::evt3
