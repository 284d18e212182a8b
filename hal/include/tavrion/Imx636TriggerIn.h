#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The trigger input of IMX636 cameras (a camera-level register: the sensor map has none).
class TAVRION_HAL_EXPORT Imx636TriggerIn : public CameraToolRegisterWithCallback {
public:
    explicit Imx636TriggerIn(std::shared_ptr<RegisterController> controller);
    ~Imx636TriggerIn() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
