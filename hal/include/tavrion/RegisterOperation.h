#pragma once

#include "tavrion/Types.h"

namespace tavrion {

// One step of a register script.
struct RegisterOperation {
    // 2 write `value` to `address`; 3 masked write (bits of `mask` take the bits of `value`);
    // 4 wait `delay` microseconds (scaled by the device's delay scale).
    u32 op;
    u32 address;
    u32 value;
    u32 mask;
    u32 delay;

    static constexpr u32 Write = 2;
    static constexpr u32 MaskedWrite = 3;
    static constexpr u32 Delay = 4;

    friend bool operator==(const RegisterOperation&, const RegisterOperation&) = default;
};

} // namespace tavrion
