/*
 * Registers the six 8-bit IMX636 bias rows on the plain register base, without callbacks, and
 * reports the same six names the table gives them.
 */
#include "tavrion/Imx636Biases.h"

#include <utility>

namespace tavrion {

Imx636Biases::Imx636Biases(std::shared_ptr<RegisterController> controller)
    : CameraToolRegister(std::move(controller))
{
    addTableParameters("Imx636Biases");
}

Imx636Biases::~Imx636Biases() = default;

const ToolInfo Imx636Biases::getToolInfo()
{
    return ToolInfo{ToolType::Biases, "Biases", {"bias_fo", "bias_hpf", "bias_diff_on", "bias_diff", "bias_diff_off", "bias_refr"}, "Biases of DVS cameras with IMX636 sensor"};
}

} // namespace tavrion
