#pragma once

namespace tavrion {

// The kind of a tool parameter; enum values travel as their option text.
enum class ToolParameterType : int {
    Int = 0,
    Float = 1,
    Bool = 2,
    String = 3,
    Enum = 4,
};

} // namespace tavrion
