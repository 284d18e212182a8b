/*
 * Binds EventTrailFilterTool to the IMX636 rows through the table name "Imx636EventTrailFilter",
 * and reports the enable, threshold and type names those rows define.
 */
#include "tavrion/Imx636EventTrailFilter.h"

#include <utility>

namespace tavrion {

Imx636EventTrailFilter::Imx636EventTrailFilter(std::shared_ptr<RegisterController> controller) : EventTrailFilterTool(std::move(controller), "Imx636EventTrailFilter") {}

Imx636EventTrailFilter::~Imx636EventTrailFilter() = default;

const ToolInfo Imx636EventTrailFilter::getToolInfo()
{
    return ToolInfo{ToolType::EventTrailFilter, "EventTrailFilter", {"enable", "threshold", "type"}, "Event Trail Filter of DVS cameras with IMX636 sensor"};
}

} // namespace tavrion
