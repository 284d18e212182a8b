#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The anti-flicker filter of the IMX636 sensor.
class TAVRION_HAL_EXPORT Imx636AntiFlicker : public CameraToolRegisterWithCallback {
public:
    explicit Imx636AntiFlicker(std::shared_ptr<RegisterController> controller);
    ~Imx636AntiFlicker() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
