/*
 * Registers the GenX320 sync row, one enum over three "ro/time_base_ctrl" fields, on a base built
 * with the "ro/" prefix, and reports its single parameter, mode.
 */
#include "tavrion/Genx320Sync.h"

#include <utility>

namespace tavrion {

Genx320Sync::Genx320Sync(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "ro/")
{
    addTableParameters("Genx320Sync");
}

Genx320Sync::~Genx320Sync() = default;

const ToolInfo Genx320Sync::getToolInfo()
{
    return ToolInfo{ToolType::Sync, "Sync", {"mode"}, "Sync of DVS cameras with GenX320 sensors"};
}

} // namespace tavrion
