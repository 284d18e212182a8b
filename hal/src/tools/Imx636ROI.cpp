/*
 * Hands RoiTool the IMX636 ROI rows, whose 1280 by 720 axes fix the mask counts, and reports the
 * six ROI names.
 */
#include "tavrion/Imx636ROI.h"

#include <utility>

namespace tavrion {

Imx636ROI::Imx636ROI(std::shared_ptr<RegisterController> controller) : RoiTool(std::move(controller), "Imx636ROI") {}

Imx636ROI::~Imx636ROI() = default;

const ToolInfo Imx636ROI::getToolInfo()
{
    return ToolInfo{ToolType::ROI, "ROI", {"enable", "mode", "x", "y", "x_width", "y_height"}, "ROI of DVS cameras with IMX636 sensor"};
}

} // namespace tavrion
