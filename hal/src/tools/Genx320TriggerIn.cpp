/*
 * Registers the GenX320 trigger-input row, a boolean on the edf/event_type_en field that defaults
 * to on, and reports enable as its only parameter.
 */
#include "tavrion/Genx320TriggerIn.h"

#include <utility>

namespace tavrion {

Genx320TriggerIn::Genx320TriggerIn(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "edf/")
{
    addTableParameters("Genx320TriggerIn");
}

Genx320TriggerIn::~Genx320TriggerIn() = default;

const ToolInfo Genx320TriggerIn::getToolInfo()
{
    return ToolInfo{ToolType::TriggerIn, "TriggerIn", {"enable"}, "Trigger in of DVS cameras with GenX320 sensor"};
}

} // namespace tavrion
