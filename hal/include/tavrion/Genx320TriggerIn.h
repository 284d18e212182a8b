/*
 * A register-backed tool for the trigger input of GenX320 cameras, built on a shared register
 * controller and describing its parameters through getToolInfo.
 */
#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The trigger input of GenX320 cameras.
class TAVRION_HAL_EXPORT Genx320TriggerIn : public CameraToolRegisterWithCallback {
public:
    explicit Genx320TriggerIn(std::shared_ptr<RegisterController> controller);
    ~Genx320TriggerIn() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
