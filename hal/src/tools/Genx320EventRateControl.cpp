/*
 * Drives the GenX320 event rate control from state held in the tool. enabled_ and maxEventRate_
 * answer every read, so the getters never touch the sensor, and registers change only through the
 * enable field and programRate. The constructor builds both records by hand, with the table's 0 to
 * 320 MEv/s range and default of 320. limit_, set by setMaxLimitEventRate, refuses higher rates
 * and caps the rate written on enable.
 */
#include "tavrion/Genx320EventRateControl.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tavrion {

namespace {

// Each call looks the row up in the table, and toolParameter throws std::out_of_range if the row
// is missing.
const ToolParameterDefinition& enableRow()
{
    return toolParameter("Genx320EventRateControl", "enable");
}

const ToolParameterDefinition& rateRow()
{
    return toolParameter("Genx320EventRateControl", "max_event_rate");
}

} // namespace

Genx320EventRateControl::Genx320EventRateControl(std::shared_ptr<RegisterController> controller)
    : CameraToolRegisterWithCallback(std::move(controller), "erc/")
{
    BoolParameterInfo enable;
    enable.defaultValue = false;
    // The lambdas capture this, so the records must not be called after the tool is destroyed.
    enable.getter = [this](bool& v) { return getEnable(v); };
    enable.setter = [this](bool v) { return setEnable(v); };

    IntParameterInfo rate;
    rate.min = 0;
    rate.max = 320;
    rate.defaultValue = 320;
    rate.unit = "MEv/s";
    rate.getter = [this](int& v) { return getMaxEventRate(v); };
    rate.setter = [this](int v) { return setMaxEventRate(v); };

    params_.emplace_back("enable", "Set whether the Event Rate Control function is enabled", ToolParameterType::Bool,
                         std::move(enable));
    params_.emplace_back("max_event_rate", "Set threshold", ToolParameterType::Int, std::move(rate));
    for (const auto& param : params_) {
        addRegister2Map(param);
    }
}

Genx320EventRateControl::~Genx320EventRateControl() = default;

const ToolInfo Genx320EventRateControl::getToolInfo()
{
    return ToolInfo{ToolType::EventRateControl, "EventRateControl", {"enable", "max_event_rate"},
                    "ERC of DVS cameras with GenX320 sensor"};
}

void Genx320EventRateControl::setMaxLimitEventRate(uint32_t limit)
{
    std::lock_guard<std::mutex> lock(toolMutex());
    limit_ = limit;
}

bool Genx320EventRateControl::getEnable(bool& value)
{
    value = enabled_ != 0;
    return true;
}

bool Genx320EventRateControl::setEnable(bool value)
{
    // With maxEventRate_ 320 and limit_ 200, enabling writes 200 * 128 = 25600 before the enable
    // bit. enabled_ changes only after both writes succeed, and disabling writes no rate.
    if (value && !programRate(std::min(maxEventRate_, limit_))) {
        return false;
    }
    if (!writeField(enableRow().fields[0], value ? 1U : 0U)) {
        return false;
    }
    enabled_ = value ? 1 : 0;
    return true;
}

bool Genx320EventRateControl::getMaxEventRate(int& value)
{
    value = static_cast<int>(maxEventRate_);
    return true;
}

bool Genx320EventRateControl::setMaxEventRate(int value)
{
    // A negative value converts to a huge unsigned number, so it fails the limit check unless
    // limit_ is that large. If the write fails, maxEventRate_ keeps its old value, and the field
    // is written even while the control is disabled.
    if (static_cast<uint32_t>(value) > limit_ || !programRate(static_cast<uint32_t>(value))) {
        return false;
    }
    maxEventRate_ = static_cast<uint32_t>(value);
    return true;
}

bool Genx320EventRateControl::programRate(uint32_t rate)
{
    // The row's scale of 128 turns MEv/s into the field's count, so 320 becomes 40960.
    return writeField(rateRow().fields[0], rate * static_cast<u32>(rateRow().scale));
}

} // namespace tavrion
