/*
 * Builds the anti-flicker tool from the rows defined for "Genx320AntiFlicker", and reports the
 * names that actually registered in its tool info.
 */
#include "tavrion/Genx320AntiFlicker.h"

#include <utility>

namespace tavrion {

Genx320AntiFlicker::Genx320AntiFlicker(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "afk/")
{
    addTableParameters("Genx320AntiFlicker");
}

Genx320AntiFlicker::~Genx320AntiFlicker() = default;

const ToolInfo Genx320AntiFlicker::getToolInfo()
{
    return ToolInfo{ToolType::AntiFlicker, "AntiFlicker", registeredParameterNames(), "Anti flicker of DVS cameras with GenX320 sensor."};
}

} // namespace tavrion
