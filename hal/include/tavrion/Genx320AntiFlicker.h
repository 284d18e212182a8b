#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The anti-flicker filter of the GenX320 sensor.
class TAVRION_HAL_EXPORT Genx320AntiFlicker : public CameraToolRegisterWithCallback {
public:
    explicit Genx320AntiFlicker(std::shared_ptr<RegisterController> controller);
    ~Genx320AntiFlicker() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
