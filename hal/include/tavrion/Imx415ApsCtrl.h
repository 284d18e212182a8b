#pragma once

#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The frame sensor of the combined camera, on the frame-sensor table; its registers are reached by control transfer.
class TAVRION_HAL_EXPORT Imx415ApsCtrl : public CameraToolRegisterWithCallback {
public:
    explicit Imx415ApsCtrl(std::shared_ptr<RegisterController> controller);
    ~Imx415ApsCtrl() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
