#pragma once

#include <memory>

#include "tavrion/RoiTool.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The region of interest of the IMX636 sensor (1280 x 720).
class TAVRION_HAL_EXPORT Imx636ROI : public RoiTool {
public:
    explicit Imx636ROI(std::shared_ptr<RegisterController> controller);
    ~Imx636ROI() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
