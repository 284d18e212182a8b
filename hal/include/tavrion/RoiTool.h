#pragma once

#include <memory>
#include <string_view>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The region of interest both event sensors share: "enable" and "mode" in registers, and the window
// ("x", "y", "x_width", "y_height") kept in the tool and programmed into the column and row masks.
// Each value is checked against its own range only; the window programmed is the given one clipped
// to the sensor, so the four may be set in any order.
class TAVRION_HAL_EXPORT RoiTool : public CameraToolRegisterWithCallback {
public:
    ~RoiTool() override;

protected:
    RoiTool(std::shared_ptr<RegisterController> controller, std::string_view toolClass);

private:
    struct Axis {
        const ToolParameterDefinition& start;
        const ToolParameterDefinition& size;
        int startValue;
        int sizeValue;
    };

    bool setEnable(bool value);
    bool setWindow(Axis& axis, int& member, int value);
    bool programAxis(const Axis& axis);
    void addAxis(Axis& axis);

    const ToolParameterDefinition& enableRow_;
    Axis x_;
    Axis y_;
};

} // namespace tavrion
