/*
 * Implements a region of interest as per-axis bit masks. The start and size of each axis are kept
 * in the tool, and each change rewrites that axis's mask registers: one bit per pixel column or
 * row, with 1 meaning outside the window. Enable is read from the sensor, and the four window
 * parameters call setWindow, which calls programAxis. Turning the filter on writes both masks
 * before the enable field.
 */
#include "tavrion/RoiTool.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tavrion {

namespace {

constexpr int kMaskBits = 32;

} // namespace

RoiTool::RoiTool(std::shared_ptr<RegisterController> controller, std::string_view toolClass)
    : CameraToolRegisterWithCallback(std::move(controller), "roi/"),
      enableRow_(toolParameter(toolClass, "enable")),
      x_{toolParameter(toolClass, "x"), toolParameter(toolClass, "x_width"), 0, 0},
      y_{toolParameter(toolClass, "y"), toolParameter(toolClass, "y_height"), 0, 0}
{
    // Start from the table defaults, which give the full sensor: start 0 and a size equal to the
    // axis length.
    for (Axis* axis : {&x_, &y_}) {
        axis->startValue = static_cast<int>(axis->start.defaultValue);
        axis->sizeValue = static_cast<int>(axis->size.defaultValue);
    }
    addCallbackParameter(
        enableRow_,
        [this](bool& v) {
            u32 raw = 0;
            // v is assigned only when the read succeeds, and the comma expression makes that
            // branch yield true.
            return readField(enableRow_.fields[0], raw) && (v = raw != 0, true);
        },
        [this](bool v) { return setEnable(v); });
    addTableParameter(toolParameter(toolClass, "mode"));
    addAxis(x_);
    addAxis(y_);
}

RoiTool::~RoiTool() = default;

void RoiTool::addAxis(Axis& axis)
{
    // The getters return the cached value without reading the sensor. The lambdas hold a reference
    // to the Axis member, so they stay valid only while this tool lives.
    addCallbackParameter(
        axis.start, [&axis](int& v) { return v = axis.startValue, true; },
        [this, &axis](int v) { return setWindow(axis, axis.startValue, v); });
    addCallbackParameter(
        axis.size, [&axis](int& v) { return v = axis.sizeValue, true; },
        [this, &axis](int v) { return setWindow(axis, axis.sizeValue, v); });
}

bool RoiTool::setEnable(bool value)
{
    // The masks first, so that the window applies from the moment the filter is on.
    if (value && (!programAxis(x_) || !programAxis(y_))) {
        return false;
    }
    return writeField(enableRow_.fields[0], value ? 1U : 0U);
}

// Assigns first and rolls back if programming fails, so the cached value changes only on success.
// Mask registers written before the failing one keep their new values.
bool RoiTool::setWindow(Axis& axis, int& member, int value)
{
    const int previous = member;
    member = value;
    if (!programAxis(axis)) {
        member = previous;
        return false;
    }
    return true;
}

bool RoiTool::programAxis(const Axis& axis)
{
    const int length = static_cast<int>(axis.size.max);
    const int first = axis.startValue;
    // Example: start 30 and size 10 clear bits 30 and 31 of register 0 and bits 0 to 7 of register
    // 1. A start at or past the end leaves every bit set.
    const int end = std::min(first + axis.sizeValue, length);
    const int registers = (length + kMaskBits - 1) / kMaskBits;
    for (int k = 0; k < registers; ++k) {
        u32 mask = 0;
        for (int bit = 0; bit < kMaskBits; ++bit) {
            const int line = k * kMaskBits + bit;
            if (line < first || line >= end) {
                mask |= 1U << bit; // outside the window
            }
        }
        char name[64];
        // The start row's register name is a printf pattern such as "roi/td_roi_x%02u", so k = 5
        // names "roi/td_roi_x05". name must outlive the writeField call.
        std::snprintf(name, sizeof name, axis.start.fields[0].reg, static_cast<unsigned>(k));
        if (!writeField(RegisterFieldRef{name, axis.start.fields[0].field}, mask)) {
            return false;
        }
    }
    return true;
}

} // namespace tavrion
