#pragma once

#include <memory>

#include "tavrion/CameraToolRegister.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The bias currents of the IMX636 sensor.
class TAVRION_HAL_EXPORT Imx636Biases : public CameraToolRegister {
public:
    explicit Imx636Biases(std::shared_ptr<RegisterController> controller);
    ~Imx636Biases() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
