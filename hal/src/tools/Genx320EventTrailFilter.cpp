/*
 * Binds EventTrailFilterTool to the GenX320 rows by passing the table name
 * "Genx320EventTrailFilter", and reports the three names those rows define: enable, threshold and
 * type.
 */
#include "tavrion/Genx320EventTrailFilter.h"

#include <utility>

namespace tavrion {

Genx320EventTrailFilter::Genx320EventTrailFilter(std::shared_ptr<RegisterController> controller) : EventTrailFilterTool(std::move(controller), "Genx320EventTrailFilter") {}

Genx320EventTrailFilter::~Genx320EventTrailFilter() = default;

const ToolInfo Genx320EventTrailFilter::getToolInfo()
{
    return ToolInfo{ToolType::EventTrailFilter, "EventTrailFilter", {"enable", "threshold", "type"}, "Event Trail Filter of DVS cameras with GenX320 sensor"};
}

} // namespace tavrion
