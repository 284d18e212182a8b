/*
 * Resolves, once at construction, where the trigger enable, ROI, event-rate control and contrast
 * thresholds live: either as fields of the chosen register map or as camera-level addresses named
 * by the tool parameter table. sample reads those places from a register file and fills
 * SensorOutputState with the trigger flag, per-line ROI inside flags, a rate limit in events per
 * second and the kept share of ON and OFF events. resolveParameter turns a parameter or field it
 * cannot find into an empty optional, and sample leaves the matching state fields unset for those.
 */
#include "SensorRegisterView.h"

#include <cstdio>
#include <stdexcept>

#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/ToolParameterTable.h"

namespace tavrion::sim {

namespace {

// Lines covered by one mask register, one bit per line.
constexpr u16 kMaskLines = 32;

// The share of events a threshold lets through: all at its reset value, none at its maximum.
double shareAt(u32 value, u32 base, double max)
{
    // At or below the reset value every event is kept. A maximum not above the base also keeps
    // all, instead of dividing by zero or a negative span.
    if (value <= base || max <= base) {
        return 1.0;
    }
    // Linear between base and max. Example: base 100, max 255, value 178 gives (255 - 178) / 155,
    // about 0.5.
    const double share = (max - value) / (max - base);
    return share < 0 ? 0 : share;
}

} // namespace

u32 SensorRegisterView::FieldRef::read(const SimulatedRegisterFile& registers) const
{
    // The mask picks the field's bits and start shifts them down to bit 0.
    return (registers.peek(address) & mask) >> start;
}

SensorRegisterView::SensorRegisterView(bool genx320, u16 width, u16 height)
    : map_(genx320 ? genx320RegisterMap : imx636RegisterMap, genx320 ? genx320RegisterMapSize : imx636RegisterMapSize),
      width_(width), height_(height)
{
    // Tool names in the parameter table carry the sensor family as a prefix.
    const std::string family = genx320 ? "Genx320" : "Imx636";
    const auto& trigger = toolParameter(family + "TriggerIn", "enable");
    // A trigger enable bound to a camera register is read as bit 0 of that address; otherwise it
    // is a sensor field.
    if (trigger.conversion == ParameterConversion::CameraRegister) {
        triggerAddress_ = trigger.address;
    } else {
        triggerEnable_ = resolveParameter(family + "TriggerIn", "enable");
    }
    roiEnable_ = resolveParameter(family + "ROI", "enable");
    const auto& mode = toolParameter(family + "ROI", "mode");
    // The mode option labelled "roi" gives the value that keeps the inside; without one,
    // roiKeepValue_ stays 1.
    for (size_t i = 0; i < mode.optionCount(); ++i) {
        if (std::string(mode.options[i]) == "roi") {
            roiKeepValue_ = mode.optionValues[i];
        }
    }
    if (mode.conversion == ParameterConversion::CameraRegister) {
        roiModeAddress_ = mode.address;
    } else {
        roiMode_ = resolveParameter(family + "ROI", "mode");
    }
    // One mask field per 32 lines, e.g. 40 for a width of 1280.
    columnMasks_ = resolveMasks(family + "ROI", "x", width_);
    rowMasks_ = resolveMasks(family + "ROI", "y", height_);
    rateEnable_ = resolveParameter(family + "EventRateControl", "enable");
    rate_ = resolveParameter(family + "EventRateControl", "max_event_rate");
    rateScale_ = toolParameter(family + "EventRateControl", "max_event_rate").scale;
    const char* on = genx320 ? "bias_diff_on_lv0" : "bias_diff_on";
    const char* off = genx320 ? "bias_diff_off_lv0" : "bias_diff_off";
    thresholdOn_ = resolveParameter(family + "Biases", on);
    thresholdOff_ = resolveParameter(family + "Biases", off);
    // The ON threshold's maximum serves both polarities.
    thresholdMax_ = toolParameter(family + "Biases", on).max;
}

std::optional<SensorRegisterView::FieldRef> SensorRegisterView::resolve(const std::string& reg,
                                                                        const std::string& field) const
{
    // An unknown register or field yields no reference, not an error.
    const Register* r = map_.find(reg);
    if (r == nullptr) {
        return std::nullopt;
    }
    auto it = r->get_fields().find(field);
    if (it == r->get_fields().end()) {
        return std::nullopt;
    }
    return FieldRef{r->get_address(), it->second.get_mask(), it->second.get_start(), it->second.get_default_value()};
}

std::optional<SensorRegisterView::FieldRef> SensorRegisterView::resolveParameter(const std::string& tool,
                                                                                 const std::string& name,
                                                                                 size_t index) const
{
    try {
        // An out_of_range from the table lookup means the parameter is absent, and the caller gets
        // an empty optional.
        const auto& row = toolParameter(tool, name);
        return resolve(row.fields[index].reg, row.fields[index].field);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::vector<SensorRegisterView::FieldRef> SensorRegisterView::resolveMasks(const std::string& tool,
                                                                           const std::string& name, u16 lines) const
{
    std::vector<FieldRef> masks;
    const auto& row = toolParameter(tool, name);
    for (unsigned k = 0; k * kMaskLines < lines; ++k) {
        char reg[64];
        // The table's register name is a printf pattern filled with the mask index. Names the map
        // lacks are skipped, so there can be fewer masks than lines need.
        std::snprintf(reg, sizeof reg, row.fields[0].reg, k);
        if (auto ref = resolve(reg, row.fields[0].field)) {
            masks.push_back(*ref);
        }
    }
    return masks;
}

void SensorRegisterView::sample(const SimulatedRegisterFile& registers, SensorOutputState& state)
{
    if (triggerEnable_) {
        state.triggerEnabled = triggerEnable_->read(registers) != 0;
    } else {
        // Address 0 means no known trigger register, which reads as disabled.
        state.triggerEnabled = triggerAddress_ != 0 && (registers.peek(triggerAddress_) & 1u) != 0;
    }
    state.roiEnabled = roiEnable_ && roiEnable_->read(registers) != 0;
    if (state.roiEnabled) {
        // The camera-level mode is read as bit 0 of its register.
        const u32 mode = roiMode_ ? roiMode_->read(registers) : (registers.peek(roiModeAddress_) & 1u);
        state.roiKeepsInside = mode == roiKeepValue_;
        // A set mask bit marks a line outside the window.
        auto lines = [&](const std::vector<FieldRef>& masks, u16 count) {
            std::vector<bool> inside(count, false);
            // Lines past the last resolved mask stay false, that is outside the window.
            for (u16 line = 0; line < count && line / kMaskLines < masks.size(); ++line) {
                const u32 bits = masks[line / kMaskLines].read(registers);
                inside[line] = ((bits >> (line % kMaskLines)) & 1u) == 0;
            }
            return inside;
        };
        state.roiColumns = lines(columnMasks_, width_);
        state.roiRows = lines(rowMasks_, height_);
    }
    // Reset on every sample, so clearing the enable removes the limit.
    state.rateLimit = 0;
    if (rateEnable_ && rate_ && rateEnable_->read(registers) != 0 && rateScale_ > 0) {
        // Register value over the scale, times one million. Example: 500 with scale 100 gives
        // 5000000 events per second.
        const double limit = static_cast<double>(rate_->read(registers)) / rateScale_ * 1e6;
        state.rateLimit = limit < 1 ? 1 : static_cast<u64>(limit); // 0 would read as no limit
    }
    // When either threshold is unresolved, keepOn and keepOff keep whatever values state already
    // held.
    if (thresholdOn_ && thresholdOff_) {
        const u32 on = thresholdOn_->read(registers);
        const u32 off = thresholdOff_->read(registers);
        // Relative to the sensor's reset values: the higher a threshold, the fewer events of its polarity.
        state.keepOn = shareAt(on, thresholdOn_->defaultValue, thresholdMax_);
        state.keepOff = shareAt(off, thresholdOff_->defaultValue, thresholdMax_);
    }
}

} // namespace tavrion::sim
