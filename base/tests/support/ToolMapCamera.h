#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavrion/CameraTool.h"

namespace tavrion::testing {

// The tool side of a camera: tools by type, listed in type order and found by type or by name,
// as the camera classes hold them.
class ToolMapCamera {
public:
    void add(std::shared_ptr<CameraTool> tool)
    {
        const auto info = tool->getToolInfo();
        tools[info.type] = std::move(tool);
    }
    std::vector<ToolInfo> getAllToolsInfo()
    {
        std::vector<ToolInfo> infos;
        for (const auto& [type, tool] : tools) {
            infos.push_back(tool->getToolInfo());
        }
        return infos;
    }
    std::shared_ptr<CameraTool> getTool(ToolType type)
    {
        const auto it = tools.find(type);
        return it == tools.end() ? nullptr : it->second;
    }
    std::shared_ptr<CameraTool> getTool(std::string name)
    {
        for (const auto& [type, tool] : tools) {
            if (tool->getToolInfo().name == name) {
                return tool;
            }
        }
        return nullptr;
    }

    std::map<ToolType, std::shared_ptr<CameraTool>> tools;
};

} // namespace tavrion::testing
