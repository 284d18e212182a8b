#pragma once

#include <functional>
#include <string>

namespace tavrion {

// A free-text parameter; parameter files and panels leave these out.
struct StringParameterInfo {
    std::string defaultValue;
    std::function<bool(std::string&)> getter;
    std::function<bool(const std::string&)> setter;
};

} // namespace tavrion
