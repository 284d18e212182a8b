#pragma once

#include <string>
#include <vector>

#include "tavrion/ToolType.h"

namespace tavrion {

// What a tool says about itself: its type, name, parameter names and a one-line description.
struct ToolInfo {
    ToolType type = ToolType::Biases;
    std::string name;
    std::vector<std::string> params;
    std::string description;
};

} // namespace tavrion
