#pragma once

#include <optional>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

// What the simulated combined camera writes into each frame: its counter and the time of the
// rising edge that ended its exposure.
struct FusionFrameStamp {
    u64 counter = 0;
    u64 edgeUs = 0;

    friend bool operator==(const FusionFrameStamp&, const FusionFrameStamp&) = default;
};

// The stamp lives in the top rows of the picture as blocks of StampBlockPixels square, each dark
// (bit 0) or bright (bit 1), behind a marker: large enough to survive the colour conversion and
// a video's compression.
inline constexpr int StampBlockPixels = 32;
inline constexpr int StampBits = 4 + 32 + 64; // marker, counter (low 32 bits), edge time
inline constexpr int StampMinimumWidth = StampBits * StampBlockPixels;

// Writes the stamp into the Y plane of an NV12 picture of width x height (at least
// StampMinimumWidth x StampBlockPixels), and its chroma there to neutral. False when too small.
TAVRION_HAL_EXPORT bool writeFusionFrameStamp(u8* nv12, int width, int height, const FusionFrameStamp& stamp);
// Reads the stamp back from an NV12 picture or from a 3-byte BGR picture; nothing when the picture
// is too small or carries no marker.
TAVRION_HAL_EXPORT std::optional<FusionFrameStamp> readFusionFrameStampNv12(const u8* nv12, int width, int height);
TAVRION_HAL_EXPORT std::optional<FusionFrameStamp> readFusionFrameStampBgr(const u8* bgr, int width, int height);

} // namespace tavrion::sim
