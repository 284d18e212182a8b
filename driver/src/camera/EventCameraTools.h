#pragma once

#include <map>
#include <memory>

#include "tavrion/CameraTool.h"
#include "tavrion/RegisterController.h"
#include "tavrion/ToolType.h"

namespace tavrion {

// The seven tools of an event camera, in their order of creation: Biases, TriggerIn, AntiFlicker,
// EventRateControl, EventTrailFilter, ROI, Sync.
std::map<ToolType, std::shared_ptr<CameraTool>> createEventCameraTools(bool genx320,
                                                                        const std::shared_ptr<RegisterController>& regs);

} // namespace tavrion
