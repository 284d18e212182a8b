#pragma once

#include <string>

#include "tavrion/CameraToolAccess.h"
#include "tavrion/ConfigFileOutput.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// Camera parameter files: one JSON object per tool name, holding parameter name -> value.
// `sourceUnit` names the camera class in the log lines (e.g. "src/camera/DvsCamera").

// Writes the value of every parameter of every tool. The file is built next to `path` and renamed
// over it, so a failure leaves an existing file as it was. False when the file could not be written,
// or when some value could not be read (it is left out and logged; the rest is written).
// `output` replaces the ordinary file, for tests; null means the ordinary file.
TAVRION_DRIVER_EXPORT bool exportCameraConfigParams(const CameraToolAccess& camera, const std::string& path,
                                                    const char* sourceUnit, ConfigFileOutput* output = nullptr);

// Writes `text` as the whole content of the file at `path`: into a new file beside it, flushed to the
// disk, then renamed over it, so a failure at any step leaves an existing file as it was and no
// temporary file behind. False, with an error line naming `path`, when any step failed.
// `output` replaces the ordinary file, for tests; null means the ordinary file.
TAVRION_DRIVER_EXPORT bool writeConfigFileText(const std::string& path, const std::string& text, const char* sourceUnit,
                                               ConfigFileOutput* output = nullptr);

// Applies a parameter file to the camera's tools, value by value. True only when the file parsed as
// a JSON object and every value given for a tool that the camera has was applied; tools the camera
// lacks are skipped with a warning. Never throws.
TAVRION_DRIVER_EXPORT bool loadCameraConfigParams(const CameraToolAccess& camera, const std::string& path,
                                                  const char* sourceUnit);

} // namespace tavrion
