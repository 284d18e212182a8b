/*
 * Exposes the seven GenX320 bias rows of the parameter table as one Biases tool. The constructor
 * registers the rows under the tool name "Genx320Biases", and getToolInfo lists the same names.
 */
#include "tavrion/Genx320Biases.h"

#include <utility>

namespace tavrion {

Genx320Biases::Genx320Biases(std::shared_ptr<RegisterController> controller)
    : CameraToolRegister(std::move(controller))
{
    addTableParameters("Genx320Biases");
}

Genx320Biases::~Genx320Biases() = default;

const ToolInfo Genx320Biases::getToolInfo()
{
    return ToolInfo{ToolType::Biases, "Biases", {"bias_pr_hv0", "bias_fo_hv0", "bias_hpf_lv0", "bias_diff_on_lv0", "bias_diff_lv0", "bias_diff_off_lv0", "bias_refr_lv0"}, "Biases of DVS cameras with GenX320 sensor"};
}

} // namespace tavrion
