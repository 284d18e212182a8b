/*
 * Registers the IMX636 trigger-input row, which lives in a camera-level register rather than a
 * sensor field, on the "camera/" prefix, and reports enable.
 */
#include "tavrion/Imx636TriggerIn.h"

#include <utility>

namespace tavrion {

Imx636TriggerIn::Imx636TriggerIn(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "camera/")
{
    addTableParameters("Imx636TriggerIn");
}

Imx636TriggerIn::~Imx636TriggerIn() = default;

const ToolInfo Imx636TriggerIn::getToolInfo()
{
    return ToolInfo{ToolType::TriggerIn, "TriggerIn", {"enable"}, "Trigger in of DVS cameras with IMX636 sensors"};
}

} // namespace tavrion
