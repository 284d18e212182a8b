#pragma once

#include <memory>

#include "tavrion/EventTrailFilterTool.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The event trail filter of the GenX320 sensor.
class TAVRION_HAL_EXPORT Genx320EventTrailFilter : public EventTrailFilterTool {
public:
    explicit Genx320EventTrailFilter(std::shared_ptr<RegisterController> controller);
    ~Genx320EventTrailFilter() override;

    const ToolInfo getToolInfo() override;
};

} // namespace tavrion
