/*
 * Drives the IMX636 event rate control directly in sensor registers. Every getter reads an erc
 * field and every setter writes one, so no value but limit_ is kept in the tool. Both table rows
 * are bound to these methods through addCallbackParameter. The limit from setMaxLimitEventRate
 * refuses higher rates and lowers the stored rate when enabling.
 */
#include "tavrion/Imx636EventRateControl.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tavrion {

Imx636EventRateControl::Imx636EventRateControl(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "erc/"),
      enableRow_(toolParameter("Imx636EventRateControl", "enable")),
      rateRow_(toolParameter("Imx636EventRateControl", "max_event_rate"))
{
    addCallbackParameter(
        enableRow_, [this](bool& v) { return getEnable(v); }, [this](bool v) { return setEnable(v); });
    addCallbackParameter(
        rateRow_, [this](int& v) { return getMaxEventRate(v); }, [this](int v) { return setMaxEventRate(v); });
}

Imx636EventRateControl::~Imx636EventRateControl() = default;

const ToolInfo Imx636EventRateControl::getToolInfo()
{
    return ToolInfo{ToolType::EventRateControl, "EventRateControl", {"enable", "max_event_rate"},
                    "ERC of DVS cameras with IMX636 sensor"};
}

void Imx636EventRateControl::setMaxLimitEventRate(uint32_t limit)
{
    std::lock_guard<std::mutex> lock(toolMutex());
    limit_ = limit;
}

bool Imx636EventRateControl::getEnable(bool& value)
{
    u32 raw = 0;
    if (!readField(enableRow_.fields[0], raw)) {
        return false;
    }
    value = raw != 0;
    return true;
}

bool Imx636EventRateControl::setEnable(bool value)
{
    if (value) {
        int rate = 0;
        if (!getMaxEventRate(rate)) {
            return false;
        }
        // With the table's scale of 1, a stored rate of 200 and limit_ 150 rewrite the field to
        // 150 before the enable bit, so later reads return 150. A rate under the limit is not
        // rewritten.
        const auto capped = std::min(static_cast<uint32_t>(rate), limit_);
        if (capped != static_cast<uint32_t>(rate) && !writeField(rateRow_.fields[0], capped)) {
            return false;
        }
    }
    return writeField(enableRow_.fields[0], value ? 1U : 0U);
}

bool Imx636EventRateControl::getMaxEventRate(int& value)
{
    u32 raw = 0;
    if (!readField(rateRow_.fields[0], raw)) {
        return false;
    }
    // Integer division by the row's scale, 1 in the table, turns the raw field back into MEv/s.
    value = static_cast<int>(raw / static_cast<u32>(rateRow_.scale));
    return true;
}

bool Imx636EventRateControl::setMaxEventRate(int value)
{
    // A negative value becomes a huge unsigned number here and is refused unless limit_ is that
    // large.
    if (static_cast<uint32_t>(value) > limit_) {
        return false;
    }
    return writeField(rateRow_.fields[0], static_cast<u32>(value) * static_cast<u32>(rateRow_.scale));
}

} // namespace tavrion
