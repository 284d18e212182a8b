#pragma once

#include <limits>

#include "tavrion/Types.h"

namespace tavrion {

// Times near the top of the u64 range must not wrap to small ones: a loop stepping through them
// would never end. The sum stops at the largest value instead.
inline u64 addSaturating(u64 a, u64 b)
{
    return b > std::numeric_limits<u64>::max() - a ? std::numeric_limits<u64>::max() : a + b;
}

} // namespace tavrion
