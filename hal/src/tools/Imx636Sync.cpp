/*
 * Registers the IMX636 sync row, an enum over three "ro/time_base_ctrl" fields, on a base built
 * with the "ro/" prefix, and reports its single parameter, mode.
 */
#include "tavrion/Imx636Sync.h"

#include <utility>

namespace tavrion {

Imx636Sync::Imx636Sync(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "ro/")
{
    addTableParameters("Imx636Sync");
}

Imx636Sync::~Imx636Sync() = default;

const ToolInfo Imx636Sync::getToolInfo()
{
    return ToolInfo{ToolType::Sync, "Sync", {"mode"}, "Sync of DVS cameras with IMX636 sensors"};
}

} // namespace tavrion
