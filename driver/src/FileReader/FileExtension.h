#pragma once

#include <string_view>

namespace tavrion {

// True when the text from the path's last '.' to its end is exactly `extension` (dot included).
inline bool hasExactExtension(std::string_view path, std::string_view extension)
{
    const auto dot = path.rfind('.');
    return dot != std::string_view::npos && path.substr(dot) == extension;
}

} // namespace tavrion
