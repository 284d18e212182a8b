#pragma once

#include <functional>

namespace tavrion {

// A switch parameter: its default and the functions that read and write it.
struct BoolParameterInfo {
    bool defaultValue = false;
    std::function<bool(bool&)> getter;
    std::function<bool(bool)> setter;
};

} // namespace tavrion
