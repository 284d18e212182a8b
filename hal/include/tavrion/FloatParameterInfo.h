#pragma once

#include <functional>
#include <string>

namespace tavrion {

// A floating-point parameter: its range, default and unit, and the functions that read and write it.
struct FloatParameterInfo {
    float min = 0.0F;
    float max = 0.0F;
    float defaultValue = 0.0F;
    std::string unit;
    std::function<bool(float&)> getter;
    std::function<bool(float)> setter;
};

} // namespace tavrion
