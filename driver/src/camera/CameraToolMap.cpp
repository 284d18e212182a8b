/*
 * Free helpers over a map from ToolType to shared CameraTool: they list every tool's ToolInfo,
 * find a tool by type or by name, or fetch one type's info. A type lookup that misses logs an
 * Error under the caller's sourceUnit; the tool lookup then returns nullptr, while the info lookup
 * throws std::runtime_error.
 */
#include "tavrion/CameraToolMap.h"

#include <stdexcept>

#include "tavrion/Logger.h"

namespace tavrion {

std::vector<ToolInfo> allToolsInfoOf(const CameraToolMap& tools)
{
    std::vector<ToolInfo> infos;
    infos.reserve(tools.size());
    for (const auto& [type, tool] : tools) {
        infos.push_back(tool->getToolInfo());
    }
    return infos;
}

std::shared_ptr<CameraTool> toolOf(const CameraToolMap& tools, ToolType type, const char* sourceUnit)
{
    auto it = tools.find(type);
    if (it == tools.end()) {
        // The log pairs the caller's unit name with this file's line number.
        Logger::Instance().log_(Error, sourceUnit, __LINE__, "Tool not found");
        return nullptr;
    }
    return it->second;
}

// Linear scan in map order: the first tool whose info name matches wins, and no match returns
// nullptr without logging.
std::shared_ptr<CameraTool> toolNamed(const CameraToolMap& tools, const std::string& name)
{
    for (const auto& [type, tool] : tools) {
        if (tool->getToolInfo().name == name) {
            return tool;
        }
    }
    return nullptr;
}

ToolInfo toolInfoOf(const CameraToolMap& tools, ToolType type, const char* sourceUnit)
{
    auto it = tools.find(type);
    if (it == tools.end()) {
        Logger::Instance().log_(Error, sourceUnit, __LINE__, "Tool not found");
        throw std::runtime_error("Tool not found");
    }
    return it->second->getToolInfo();
}

} // namespace tavrion
