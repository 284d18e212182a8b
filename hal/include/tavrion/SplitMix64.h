#pragma once

#include "tavrion/Types.h"

namespace tavrion {

// A small, fast generator whose sequence is fixed by its seed on every platform.
class SplitMix64 {
public:
    explicit SplitMix64(u64 seed) : state_(seed) {}

    u64 next()
    {
        u64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound) for bound > 0 (the tiny modulo bias does not matter here).
    u64 below(u64 bound) { return next() % bound; }

    // True with probability 1 / period.
    bool oneIn(u64 period) { return period != 0 && below(period) == 0; }

private:
    u64 state_;
};

} // namespace tavrion
