#pragma once

#include <cstdint>
#include <memory>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The event rate control of the IMX636 sensor: "enable" and "max_event_rate" in the "erc/" registers.
class TAVRION_HAL_EXPORT Imx636EventRateControl : public CameraToolRegisterWithCallback {
public:
    explicit Imx636EventRateControl(std::shared_ptr<RegisterController> controller);
    ~Imx636EventRateControl() override;

    const ToolInfo getToolInfo() override;

    // Stores the highest rate that may be programmed from now on; the records keep their range.
    // A later "max_event_rate" above it is refused, and enabling programs at most it.
    void setMaxLimitEventRate(uint32_t limit);

private:
    bool getEnable(bool& value);
    bool setEnable(bool value);
    bool getMaxEventRate(int& value);
    bool setMaxEventRate(int value);

    const ToolParameterDefinition& enableRow_;
    const ToolParameterDefinition& rateRow_;
    uint32_t limit_ = 320;
};

} // namespace tavrion
