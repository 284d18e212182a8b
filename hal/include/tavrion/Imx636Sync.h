#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The time-base mode of IMX636 cameras.
class TAVRION_HAL_EXPORT Imx636Sync : public CameraToolRegisterWithCallback {
public:
    explicit Imx636Sync(std::shared_ptr<RegisterController> controller);
    ~Imx636Sync() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
