#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tavrion/CameraToolRegisterWithCallback.h"
#include "tavrion/FullParamteterInfo.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The event rate control of the GenX320 sensor. Its values are the tool's two state words, which
// its setters also program into the "erc/" registers.
class TAVRION_HAL_EXPORT Genx320EventRateControl : public CameraToolRegisterWithCallback {
public:
    explicit Genx320EventRateControl(std::shared_ptr<RegisterController> controller);
    ~Genx320EventRateControl() override;

    const ToolInfo getToolInfo() override;

    // Stores the highest rate that may be programmed from now on; the records keep max 320.
    // A later "max_event_rate" above it is refused, and enabling programs at most it.
    void setMaxLimitEventRate(uint32_t limit);

private:
    bool getEnable(bool& value);
    bool setEnable(bool value);
    bool getMaxEventRate(int& value);
    bool setMaxEventRate(int value);
    bool programRate(uint32_t rate);

    uint16_t enabled_ = 0;
    uint32_t maxEventRate_ = 320;
    uint32_t limit_ = 320;
    std::vector<FullParamteterInfo> params_;
};

} // namespace tavrion
