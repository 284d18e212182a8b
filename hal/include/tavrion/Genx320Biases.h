#pragma once

#include <memory>

#include "tavrion/CameraToolRegister.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The bias currents of the GenX320 sensor.
class TAVRION_HAL_EXPORT Genx320Biases : public CameraToolRegister {
public:
    explicit Genx320Biases(std::shared_ptr<RegisterController> controller);
    ~Genx320Biases() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
