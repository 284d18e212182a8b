#pragma once

#include <memory>

#include "tavrion/RoiTool.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The region of interest of the GenX320 sensor (320 x 320).
class TAVRION_HAL_EXPORT Genx320ROI : public RoiTool {
public:
    explicit Genx320ROI(std::shared_ptr<RegisterController> controller);
    ~Genx320ROI() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
