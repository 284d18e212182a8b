#pragma once

#include <string>
#include <vector>

#include "tavrion/DvsCameraManager.h"
#include "tavrion/Types.h"

namespace probe {

// The combined camera is the one whose product text is exactly this.
inline constexpr const char* FusionProduct = "Kelvra";

struct FusionRun {
    std::string serial;
    double seconds = 5;
    double frameRate = 0; // frames per second of the simulated camera; 0 keeps the device's own
};

// Streams both sensors, printing frames, sync signals and events once a second, and the statistics.
int streamFusion(tavrion::DvsCameraManager& manager, const FusionRun& run);

// Records both sensors as `base`.raw, `base`.mp4 and, with calibration on the camera, `base`.json.
// The files are complete once the camera object is gone (its video thread finishes the video).
// `frameEnds`: the exposure end of every frame the camera delivered.
int recordFusion(tavrion::DvsCameraManager& manager, const FusionRun& run, const std::string& base,
                 std::vector<tavrion::u64>& frameEnds);

} // namespace probe
