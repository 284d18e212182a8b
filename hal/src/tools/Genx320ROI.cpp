/*
 * Hands RoiTool the GenX320 ROI rows, whose 320-pixel axes fix the mask count, and reports the six
 * ROI parameter names.
 */
#include "tavrion/Genx320ROI.h"

#include <utility>

namespace tavrion {

Genx320ROI::Genx320ROI(std::shared_ptr<RegisterController> controller) : RoiTool(std::move(controller), "Genx320ROI") {}

Genx320ROI::~Genx320ROI() = default;

const ToolInfo Genx320ROI::getToolInfo()
{
    return ToolInfo{ToolType::ROI, "ROI", {"enable", "mode", "x", "y", "x_width", "y_height"}, "ROI of DVS cameras with GenX320 sensor"};
}

} // namespace tavrion
