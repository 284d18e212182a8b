#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "tavrion/ToolParameterType.h"
#include "tavrion/ToolType.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// How a parameter's value maps onto its registers.
enum class ParameterConversion : std::uint8_t {
    Field,          // value = field (ints and bools)
    InvertedField,  // bool value = !field
    Scaled,         // field = value * scale
    Stepped,        // float value = field * scale
    OptionValue,    // enum: option i <-> field value optionValues[i]
    CameraRegister, // like OptionValue or Field, on bit 0 of a camera-level register at `address`
    TimeBase,       // Sync: fields[0..2] = time_base_mode, external_mode, external_mode_enable
    TrailEnable,    // fields[0] = stc enable, fields[1] = trail enable; the tool's type picks one
    TrailThreshold, // fields[0] = stc threshold, fields[1] = trail threshold; the tool's type picks one
    TrailType,      // kept in the tool; a change carries enable and threshold from fields[0] (stc) to [1] (trail)
    WindowStart,    // ROI x or y: mask registers fields[0].reg % index, 32 columns or rows each
    WindowSize,     // ROI x_width or y_height: the same masks; max is the sensor's size on that axis
    ToolState,      // kept in the tool; fields[0] is programmed from it
};

// A field of a sensor table (or, for CameraRegister, the documented name of a camera-level register).
struct RegisterFieldRef {
    const char* reg = "";
    const char* field = "";
};

// One parameter of one tool class: what it is, what callers see, and where its value goes.
struct ToolParameterDefinition {
    const char* tool = "";          // tool class
    ToolType toolType = ToolType::Biases;
    const char* name = "";
    ToolParameterType type = ToolParameterType::Int;
    const char* description = "";
    double min = 0;                 // ints and floats
    double max = 0;
    double defaultValue = 0;        // ints, floats, bools (0 or 1); enums default to options[0]
    const char* unit = "";
    std::array<const char*, 4> options{};     // enum texts, null-terminated
    std::array<std::uint32_t, 4> optionValues{};
    std::array<RegisterFieldRef, 3> fields{};
    std::uint32_t address = 0;      // CameraRegister only
    ParameterConversion conversion = ParameterConversion::Field;
    double scale = 1;
    const char* conversionText = "";

    std::size_t optionCount() const
    {
        std::size_t n = 0;
        while (n < options.size() && options[n] != nullptr) {
            ++n;
        }
        return n;
    }
};

// Registers of our devices outside the sensor tables, for features whose sensor map has no field.
inline constexpr std::uint32_t kCameraTriggerInControl = 0x00FF0000; // bit 0: trigger input enabled
inline constexpr std::uint32_t kCameraRoiControl = 0x00FF0004;       // bit 0: ROI keeps the outside (roni)

// Every parameter of every tool class, in the order each tool registers them.
TAVRION_HAL_EXPORT std::span<const ToolParameterDefinition> toolParameterTable();

// The rows of one tool class, in table order.
TAVRION_HAL_EXPORT std::span<const ToolParameterDefinition> toolParameters(std::string_view tool);

// One row; throws std::out_of_range when the tool class has no such parameter.
TAVRION_HAL_EXPORT const ToolParameterDefinition& toolParameter(std::string_view tool, std::string_view name);

} // namespace tavrion
