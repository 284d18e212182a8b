#pragma once

#include <memory>

#include "tavrion/EventTrailFilterTool.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The event trail filter of the IMX636 sensor.
class TAVRION_HAL_EXPORT Imx636EventTrailFilter : public EventTrailFilterTool {
public:
    explicit Imx636EventTrailFilter(std::shared_ptr<RegisterController> controller);
    ~Imx636EventTrailFilter() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
