#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavrion {

// An integer parameter: its range, default and unit, and the functions that read and write it.
struct IntParameterInfo {
    int32_t min = 0;
    int32_t max = 0;
    int32_t defaultValue = 0;
    std::string unit;
    std::function<bool(int&)> getter;
    std::function<bool(int)> setter;
};

} // namespace tavrion
