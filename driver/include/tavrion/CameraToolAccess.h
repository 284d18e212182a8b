#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavrion/CameraTool.h"
#include "tavrion/ToolInfo.h"
#include "tavrion/ToolType.h"

namespace tavrion {

// The three things parameter files need from a camera: its tools' descriptions, and a tool by
// type or by name. Both camera interfaces hand themselves over through cameraToolAccess().
struct CameraToolAccess {
    std::function<std::vector<ToolInfo>()> allToolsInfo;
    std::function<std::shared_ptr<CameraTool>(ToolType)> toolByType;
    std::function<std::shared_ptr<CameraTool>(const std::string&)> toolByName;
};

// The view of any camera class with getAllToolsInfo(), getTool(ToolType) and getTool(std::string).
template <class Camera>
CameraToolAccess cameraToolAccess(Camera& camera)
{
    return CameraToolAccess{
        [&camera] { return camera.getAllToolsInfo(); },
        [&camera](ToolType type) { return camera.getTool(type); },
        [&camera](const std::string& name) { return camera.getTool(std::string(name)); },
    };
}

} // namespace tavrion
