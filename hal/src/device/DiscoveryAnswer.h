#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrion/CameraDescription.h"
#include "tavrion/TransportBackend.h"

namespace tavrion {

// Whether a serial can stand for a camera: 1 to 64 bytes, no control characters.
bool isAcceptableSerial(const std::string& serial);

// A display text with control characters and invalid UTF-8 replaced by '?'.
std::string cleanDisplayText(const std::string& text);

// Turns raw device answers into descriptions: malformed answers are skipped with a warning that names
// the kind and the position, never the raw bytes.
std::vector<CameraDescription> describeAnswers(const std::vector<DeviceAnswer>& answers, INTERFACE_TYPE type,
                                               const char* kindName);

} // namespace tavrion
