/*
 * Builds the set of tools for an event camera, with one family of classes for each of the two
 * sensors. The flag picks the Genx320 or the Imx636 classes. A template then makes one tool per
 * ToolType, and every tool gets the same register controller. The result is a std::map, so it
 * iterates in ToolType order rather than in the order the tools were made.
 */
#include "EventCameraTools.h"

#include "tavrion/Genx320AntiFlicker.h"
#include "tavrion/Genx320Biases.h"
#include "tavrion/Genx320EventRateControl.h"
#include "tavrion/Genx320EventTrailFilter.h"
#include "tavrion/Genx320ROI.h"
#include "tavrion/Genx320Sync.h"
#include "tavrion/Genx320TriggerIn.h"
#include "tavrion/Imx636AntiFlicker.h"
#include "tavrion/Imx636Biases.h"
#include "tavrion/Imx636EventRateControl.h"
#include "tavrion/Imx636EventTrailFilter.h"
#include "tavrion/Imx636ROI.h"
#include "tavrion/Imx636Sync.h"
#include "tavrion/Imx636TriggerIn.h"

namespace tavrion {

namespace {

// Each class must be constructible from the register controller and convertible to a CameraTool
// pointer.
template <class Biases, class TriggerIn, class AntiFlicker, class RateControl, class TrailFilter, class Roi, class Sync>
std::map<ToolType, std::shared_ptr<CameraTool>> makeTools(const std::shared_ptr<RegisterController>& regs)
{
    std::map<ToolType, std::shared_ptr<CameraTool>> tools;
    tools[ToolType::Biases] = std::make_shared<Biases>(regs);
    tools[ToolType::TriggerIn] = std::make_shared<TriggerIn>(regs);
    tools[ToolType::AntiFlicker] = std::make_shared<AntiFlicker>(regs);
    tools[ToolType::EventRateControl] = std::make_shared<RateControl>(regs);
    tools[ToolType::EventTrailFilter] = std::make_shared<TrailFilter>(regs);
    tools[ToolType::ROI] = std::make_shared<Roi>(regs);
    tools[ToolType::Sync] = std::make_shared<Sync>(regs);
    return tools;
}

} // namespace

// Any value other than true for genx320 yields the Imx636 tools; there is no empty or failing
// case.
std::map<ToolType, std::shared_ptr<CameraTool>> createEventCameraTools(bool genx320,
                                                                        const std::shared_ptr<RegisterController>& regs)
{
    if (genx320) {
        return makeTools<Genx320Biases, Genx320TriggerIn, Genx320AntiFlicker, Genx320EventRateControl,
                         Genx320EventTrailFilter, Genx320ROI, Genx320Sync>(regs);
    }
    return makeTools<Imx636Biases, Imx636TriggerIn, Imx636AntiFlicker, Imx636EventRateControl, Imx636EventTrailFilter,
                     Imx636ROI, Imx636Sync>(regs);
}

} // namespace tavrion
