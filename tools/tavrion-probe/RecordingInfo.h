#pragma once

#include <string>
#include <vector>

#include "tavrion/Types.h"

namespace probe {

// Reads a recording back through the driver's readers and prints what it holds: a ".raw" (events,
// time range, header facts), an ".mp4" (size, codec, frames and their times) or a calibration
// ".json". 0 when the file reads back, 1 when it does not, 2 for a path of another kind.
int printRecordingInfo(const std::string& path);

// Prints the files of a finished combined-camera set and checks its video against the exposure ends
// of the frames the camera delivered: each of them within the video's time range is in the video.
void reportSet(const std::string& base, const std::vector<tavrion::u64>& frameEnds);

} // namespace probe
