#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavrion {

// A parameter that takes one of a list of texts; the first option is the default.
struct EnumParameterInfo {
    std::vector<std::string> options;
    std::string defaultValue;
    std::function<bool(std::string&)> getter;
    std::function<bool(const std::string&)> setter;
};

} // namespace tavrion
