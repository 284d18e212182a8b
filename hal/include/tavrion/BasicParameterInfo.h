#pragma once

#include <string>

#include "tavrion/ToolParameterType.h"

namespace tavrion {

// Name, tool-tip text and kind of one tool parameter.
struct BasicParameterInfo {
    std::string name;
    std::string description;
    ToolParameterType type = ToolParameterType::Int;
};

} // namespace tavrion
