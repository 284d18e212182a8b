/*
 * Registers the six IMX415 frame-sensor rows over the control-transfer register path. It builds
 * its name list from registeredParameterNames() instead of a fixed list.
 */
#include "tavrion/Imx415ApsCtrl.h"

#include <utility>

namespace tavrion {

Imx415ApsCtrl::Imx415ApsCtrl(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "aps_", RegisterPath::ControlTransfer)
{
    addTableParameters("Imx415ApsCtrl");
}

Imx415ApsCtrl::~Imx415ApsCtrl() = default;

const ToolInfo Imx415ApsCtrl::getToolInfo()
{
    return ToolInfo{ToolType::ApsCtrl, "ApsCtrl", registeredParameterNames(), "Ctrl of APS cameras with IMX415 sonsors"};
}

} // namespace tavrion
