/*
 * Registers the five IMX636 anti-flicker rows, including the inverted bypass enable and the 6.25 %
 * duty-cycle steps, and reports whatever names registration produced.
 */
#include "tavrion/Imx636AntiFlicker.h"

#include <utility>

namespace tavrion {

Imx636AntiFlicker::Imx636AntiFlicker(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "afk/")
{
    addTableParameters("Imx636AntiFlicker");
}

Imx636AntiFlicker::~Imx636AntiFlicker() = default;

const ToolInfo Imx636AntiFlicker::getToolInfo()
{
    return ToolInfo{ToolType::AntiFlicker, "AntiFlicker", registeredParameterNames(), "Anti flicker of DVS cameras with IMX636 sensor."};
}

} // namespace tavrion
