#pragma once

#include "tavrion/Types.h"

namespace tavrion {

// What a camera reports once per second about its stream.
struct TrStatisticInfo {
    u64 bandwidth = 0; // bytes per second
    u64 eventRate = 0; // events per second

    TrStatisticInfo() = default;
    TrStatisticInfo(u64 bandwidth_, u64 eventRate_) : bandwidth(bandwidth_), eventRate(eventRate_) {}
};

} // namespace tavrion
