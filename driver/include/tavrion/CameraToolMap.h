#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavrion/CameraTool.h"
#include "tavrion/ToolInfo.h"
#include "tavrion/ToolType.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// A camera's parameter tools by type, in ascending ToolType order, and the lookups that both camera
// interfaces offer on it. `sourceUnit` names the camera class in the log lines.
using CameraToolMap = std::map<ToolType, std::shared_ptr<CameraTool>>;

TAVRION_DRIVER_EXPORT std::vector<ToolInfo> allToolsInfoOf(const CameraToolMap& tools);
// Missing: logs "Tool not found" at error level and returns an empty pointer.
TAVRION_DRIVER_EXPORT std::shared_ptr<CameraTool> toolOf(const CameraToolMap& tools, ToolType type,
                                                         const char* sourceUnit);
// The first tool whose ToolInfo name is exactly `name`; empty without a log entry.
TAVRION_DRIVER_EXPORT std::shared_ptr<CameraTool> toolNamed(const CameraToolMap& tools, const std::string& name);
// Missing: logs "Tool not found" at error level and throws std::runtime_error("Tool not found").
TAVRION_DRIVER_EXPORT ToolInfo toolInfoOf(const CameraToolMap& tools, ToolType type, const char* sourceUnit);

} // namespace tavrion
