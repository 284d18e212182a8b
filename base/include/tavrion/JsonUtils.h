#pragma once

#include <string>
#include <vector>

#include "tavrion/CalibratorParameters.h"
#include "tavrion/Types.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

// The calibration JSON document: written with 4-space indentation and a final line feed.
// Each returns false after logging the reason at Error; none throws.
TAVRION_BASE_EXPORT bool paramToJsonFile(CalibratorParameters& params, std::string path);
TAVRION_BASE_EXPORT bool jsonFileToParam(std::string path, CalibratorParameters& params);
// Fields read before a failure keep their new values; callers discard params on false.
TAVRION_BASE_EXPORT bool jsonDataToParam(std::vector<u8>& bytes, CalibratorParameters& params);

} // namespace tavrion
