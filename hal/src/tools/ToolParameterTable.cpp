/*
 * Holds every tool parameter of every camera in one compile-time table and answers lookups into
 * it. Each row binds a tool and parameter name to a type, range, default, unit, enum options, the
 * register fields it lives in and a conversion kind. conversionText spells out the mapping for
 * readers. Small constexpr builders produce the rows that several sensors repeat with different
 * register names. toolParameters returns the run of rows for one tool, and toolParameter picks one
 * row by name or throws std::out_of_range.
 */
#include "tavrion/ToolParameterTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tavrion {

namespace {

using C = ParameterConversion;
using P = ToolParameterType;
using F = RegisterFieldRef;

// Rows that both event sensors share up to their register names.

constexpr ToolParameterDefinition bias(const char* tool, const char* name, const char* description, F field,
                                       double max, double defaultValue)
{
    // Every bias row is an Int from 0 to max that reads its field unchanged: 255 for the 8-bit
    // IMX636 field, 127 for the 7-bit GenX320 one. Designated initializers must follow
    // ToolParameterDefinition's member order, and members left out take their defaults.
    return {.tool = tool, .toolType = ToolType::Biases, .name = name, .type = P::Int, .description = description,
            .min = 0, .max = max, .defaultValue = defaultValue, .fields = {{field}}, .conversionText = "value = field"};
}

// Both sensors write the same register and field names, so only the tool name varies.
constexpr ToolParameterDefinition syncMode(const char* tool)
{
    // The three options index the field triples listed in conversionText; for example, slave sets
    // time_base_mode 1, external_mode 0 and external_mode_enable 1. No defaultValue is set, so
    // enumParameter would take standalone, the first option.
    return {.tool = tool, .toolType = ToolType::Sync, .name = "mode", .type = P::Enum,
            .description = "Time base: own clock, or shared with other cameras as master or slave",
            .options = {"standalone", "master", "slave"},
            .fields = {{F{"ro/time_base_ctrl", "time_base_mode"}, F{"ro/time_base_ctrl", "external_mode"},
                        F{"ro/time_base_ctrl", "external_mode_enable"}}},
            .conversion = C::TimeBase,
            .conversionText = "standalone: time_base_mode 0, external_mode 1, external_mode_enable 0; "
                              "master: 1, 1, 1; slave: 1, 0, 1"};
}

constexpr ToolParameterDefinition afkDutyCycle(const char* tool)
{
    // The Stepped conversion multiplies the field by 6.25, so the range 0 to 93.75 is field 0 to
    // 15 and the default 50 is field 8. A value between steps rounds to the nearest one.
    return {.tool = tool, .toolType = ToolType::AntiFlicker, .name = "duty_cycle", .type = P::Float,
            .description = "Share of a flicker period in which the light is off, in steps of 6.25 %",
            .min = 0, .max = 93.75, .defaultValue = 50, .unit = "%",
            .fields = {{F{"afk/filter_period", "inverted_duty_cycle"}}}, .conversion = C::Stepped, .scale = 6.25,
            .conversionText = "value = field * 6.25; a set rounds to the nearest step"};
}

// The caller passes the invert field because the two sensors keep it in differently named
// registers.
constexpr ToolParameterDefinition afkFilterMode(const char* tool, F invert)
{
    // optionValues pair with options by index, so drop_flicker writes 0 and keep_flicker writes 1.
    return {.tool = tool, .toolType = ToolType::AntiFlicker, .name = "filter_mode", .type = P::Enum,
            .description = "Drop the flickering events, or keep only them",
            .options = {"drop_flicker", "keep_flicker"}, .optionValues = {0, 1}, .fields = {{invert}},
            .conversion = C::OptionValue, .conversionText = "drop_flicker: invert 0; keep_flicker: invert 1"};
}

constexpr ToolParameterDefinition afkCutoff(const char* tool, const char* name, const char* description,
                                            double defaultValue)
{
    // The parameter name doubles as the field name in afk/filter_period, so it must name a field
    // that exists there. Values run from 0 to 255, unconverted.
    return {.tool = tool, .toolType = ToolType::AntiFlicker, .name = name, .type = P::Int,
            .description = description, .min = 0, .max = 255, .defaultValue = defaultValue,
            .fields = {{F{"afk/filter_period", name}}}, .conversionText = "value = field"};
}

// The stc field always comes first and the trail field second, the same order trailThreshold and
// trailType use.
constexpr ToolParameterDefinition trailEnable(const char* tool, F stc, F trail)
{
    // Per conversionText, a read reports on if either enable is set, and a set writes only the
    // current type's enable and clears the other.
    return {.tool = tool, .toolType = ToolType::EventTrailFilter, .name = "enable", .type = P::Bool,
            .description = "Set whether the event trail filter is enabled", .defaultValue = 0,
            .fields = {{stc, trail}}, .conversion = C::TrailEnable,
            .conversionText = "read: the stc or the trail enable; set: the enable of the current type, the other 0"};
}

constexpr ToolParameterDefinition trailThreshold(const char* tool, F stc, F trail)
{
    // The range is 0 to 524287 us, with a default of 10000. Which of the two threshold fields is
    // used depends on the filter type.
    return {.tool = tool, .toolType = ToolType::EventTrailFilter, .name = "threshold", .type = P::Int,
            .description = "Time within which a further event of a pixel counts as trail",
            .min = 0, .max = 524287, .defaultValue = 10000, .unit = "us", .fields = {{stc, trail}},
            .conversion = C::TrailThreshold,
            .conversionText = "the threshold of the current type"};
}

// The type has no register of its own: it is kept in the tool and inferred from the two enable
// fields.
constexpr ToolParameterDefinition trailType(const char* tool, F stcEnable, F trailEnable)
{
    // The options follow the same stc, trail order as the fields. Per conversionText, changing the
    // type moves the current enable and threshold to the new type's fields.
    return {.tool = tool, .toolType = ToolType::EventTrailFilter, .name = "type", .type = P::Enum,
            .description = "Filter kind: stc keeps the second event of a burst, trail keeps the first",
            .options = {"stc", "trail"}, .fields = {{stcEnable, trailEnable}}, .conversion = C::TrailType,
            .conversionText = "kept in the tool; a change carries the enable and the threshold to the new type's fields"};
}

constexpr ToolParameterDefinition roiEnable(const char* tool)
{
    // Both sensors use the same roi_ctrl field with no conversion, and RoiTool programs the masks
    // before it sets this field.
    return {.tool = tool, .toolType = ToolType::ROI, .name = "enable", .type = P::Bool,
            .description = "Set whether the region of interest is applied", .defaultValue = 0,
            .fields = {{F{"roi_ctrl", "roi_td_en"}}},
            .conversionText = "value = field; enabling programs the window into the masks"};
}

constexpr ToolParameterDefinition roiWindow(const char* tool, const char* name, const char* description,
                                            bool size, double axis, const char* masks, const char* text)
{
    // Start rows run from 0 to axis - 1 with default 0, and size rows from 1 to axis with default
    // axis. For 1280, x runs 0..1279 and x_width 1..1280, which gives a full-width window by
    // default. The single field holds the mask register pattern and the "effective" field that
    // RoiTool fills for each register.
    return {.tool = tool, .toolType = ToolType::ROI, .name = name, .type = P::Int, .description = description,
            .min = size ? 1.0 : 0.0, .max = size ? axis : axis - 1, .defaultValue = size ? axis : 0.0, .unit = "px",
            .fields = {{F{masks, "effective"}}}, .conversion = size ? C::WindowSize : C::WindowStart,
            .conversionText = text};
}

// Shared by both rate-control enable rows, and identical to the text Genx320EventRateControl gives
// its hand-built record. IMX636 reads its enable straight from erc_en. GenX320 marks both rows
// ToolState: they are kept in the tool, and the rate is written as value * 128, so 320 MEv/s
// becomes 40960.
constexpr const char* kRateDescription = "Set whether the Event Rate Control function is enabled";

// The one table of every tool parameter. Names are lower-case words joined by underscores, and the
// names of the open sets (anti-flicker, frame sensor) repeat no other tool's names on a camera.
// Bias ranges and defaults are those of the sensor map's field.
constexpr ToolParameterDefinition kTable[] = {
    // ---- Imx636Biases: "idac_ctl" of each "bias/" register, 8 bits ----
    bias("Imx636Biases", "bias_fo", "Source-follower bias: low-pass filter of the photoreceptor signal",
         F{"bias/bias_fo", "idac_ctl"}, 255, 0),
    bias("Imx636Biases", "bias_hpf", "High-pass filter bias: suppresses slow brightness changes",
         F{"bias/bias_hpf", "idac_ctl"}, 255, 0),
    bias("Imx636Biases", "bias_diff_on", "ON contrast threshold, relative to bias_diff",
         F{"bias/bias_diff_on", "idac_ctl"}, 255, 0),
    bias("Imx636Biases", "bias_diff", "Reference level of the contrast thresholds", F{"bias/bias_diff", "idac_ctl"},
         255, 0x4D),
    bias("Imx636Biases", "bias_diff_off", "OFF contrast threshold, relative to bias_diff",
         F{"bias/bias_diff_off", "idac_ctl"}, 255, 0),
    bias("Imx636Biases", "bias_refr", "Refractory period of a pixel after an event", F{"bias/bias_refr", "idac_ctl"},
         255, 0x14),

    // ---- Genx320Biases: "bias_ctl" of each "bias/" register, 7 bits ----
    bias("Genx320Biases", "bias_pr_hv0", "Photoreceptor bias", F{"bias/bias_pr_hv0", "bias_ctl"}, 127, 0x3D),
    bias("Genx320Biases", "bias_fo_hv0", "Source-follower bias: low-pass filter of the photoreceptor signal",
         F{"bias/bias_fo_hv0", "bias_ctl"}, 127, 0x27),
    bias("Genx320Biases", "bias_hpf_lv0", "High-pass filter bias: suppresses slow brightness changes",
         F{"bias/bias_hpf_lv0", "bias_ctl"}, 127, 0),
    bias("Genx320Biases", "bias_diff_on_lv0", "ON contrast threshold, relative to bias_diff_lv0",
         F{"bias/bias_diff_on_lv0", "bias_ctl"}, 127, 0x18),
    bias("Genx320Biases", "bias_diff_lv0", "Reference level of the contrast thresholds",
         F{"bias/bias_diff_lv0", "bias_ctl"}, 127, 0x33),
    bias("Genx320Biases", "bias_diff_off_lv0", "OFF contrast threshold, relative to bias_diff_lv0",
         F{"bias/bias_diff_off_lv0", "bias_ctl"}, 127, 0x13),
    bias("Genx320Biases", "bias_refr_lv0", "Refractory period of a pixel after an event",
         F{"bias/bias_refr_lv0", "bias_ctl"}, 127, 0x52),

    // ---- Trigger input ----
    // The IMX636 map has no trigger-input field: our devices keep it in a camera-level register.
    {.tool = "Imx636TriggerIn", .toolType = ToolType::TriggerIn, .name = "enable", .type = P::Bool,
     .description = "Set whether trigger-input events are produced", .defaultValue = 0,
     .fields = {{F{"camera/trigger_in_ctrl", "enable"}}}, .address = kCameraTriggerInControl,
     .conversion = C::CameraRegister, .conversionText = "value = bit 0 of camera register 0x00FF0000"},
    {.tool = "Genx320TriggerIn", .toolType = ToolType::TriggerIn, .name = "enable", .type = P::Bool,
     .description = "Set whether trigger-input events are produced", .defaultValue = 1,
     .fields = {{F{"edf/event_type_en", "en_ext_trigger"}}}, .conversionText = "value = field"},

    // ---- Sync: the time-base fields that the sensors' start-up writes ----
    syncMode("Imx636Sync"),
    syncMode("Genx320Sync"),

    // ---- Anti-flicker, on "afk/" ----
    {.tool = "Imx636AntiFlicker", .toolType = ToolType::AntiFlicker, .name = "afk_enable", .type = P::Bool,
     .description = "Set whether the anti-flicker filter is enabled", .defaultValue = 1,
     .fields = {{F{"afk/pipeline_control", "afk_bypass"}}}, .conversion = C::InvertedField,
     .conversionText = "value = !afk_bypass"},
    afkDutyCycle("Imx636AntiFlicker"),
    afkFilterMode("Imx636AntiFlicker", F{"afk/param", "invert"}),
    afkCutoff("Imx636AntiFlicker", "max_cutoff_period", "Longest flicker period that is filtered", 0x9C),
    afkCutoff("Imx636AntiFlicker", "min_cutoff_period", "Shortest flicker period that is filtered", 0xF),

    {.tool = "Genx320AntiFlicker", .toolType = ToolType::AntiFlicker, .name = "afk_enable", .type = P::Bool,
     .description = "Set whether the anti-flicker filter is enabled", .defaultValue = 0,
     .fields = {{F{"afk/pipeline_control", "enable"}}}, .conversionText = "value = field"},
    afkDutyCycle("Genx320AntiFlicker"),
    afkFilterMode("Genx320AntiFlicker", F{"afk/afk_param", "invert"}),
    afkCutoff("Genx320AntiFlicker", "max_cutoff_period", "Longest flicker period that is filtered", 0x9C),
    afkCutoff("Genx320AntiFlicker", "min_cutoff_period", "Shortest flicker period that is filtered", 0xF),

    // ---- Event trail filter, on "stc/" ----
    trailEnable("Imx636EventTrailFilter", F{"stc/stc_param", "stc_enable"}, F{"stc/trail_param", "trail_enable"}),
    trailThreshold("Imx636EventTrailFilter", F{"stc/stc_param", "stc_threshold"},
                   F{"stc/trail_param", "trail_threshold"}),
    trailType("Imx636EventTrailFilter", F{"stc/stc_param", "stc_enable"}, F{"stc/trail_param", "trail_enable"}),

    trailEnable("Genx320EventTrailFilter", F{"stc/stc_param", "enable"}, F{"stc/trail_param", "enable"}),
    trailThreshold("Genx320EventTrailFilter", F{"stc/stc_param", "threshold"}, F{"stc/trail_param", "threshold"}),
    trailType("Genx320EventTrailFilter", F{"stc/stc_param", "enable"}, F{"stc/trail_param", "enable"}),

    // ---- Event rate control, on "erc/" ----
    {.tool = "Imx636EventRateControl", .toolType = ToolType::EventRateControl, .name = "enable", .type = P::Bool,
     .description = kRateDescription, .defaultValue = 0, .fields = {{F{"erc/erc_enable", "erc_en"}}},
     .conversionText = "value = field; enabling programs the rate again, at most the limit"},
    {.tool = "Imx636EventRateControl", .toolType = ToolType::EventRateControl, .name = "max_event_rate",
     .type = P::Int, .description = "Set threshold", .min = 0, .max = 320, .defaultValue = 128,
     .unit = "MEv/s", .fields = {{F{"erc/td_target_event_rate", "target_event_rate"}}},
     .conversion = C::Scaled, .scale = 1,
     .conversionText = "field = value (MEv/s); refused above the limit set by setMaxLimitEventRate"},

    {.tool = "Genx320EventRateControl", .toolType = ToolType::EventRateControl, .name = "enable", .type = P::Bool,
     .description = kRateDescription, .defaultValue = 0, .fields = {{F{"erc/pipeline_control", "enable"}}},
     .conversion = C::ToolState,
     .conversionText = "read from the tool's 16-bit state word; set: the word and the field, "
                       "and enabling programs the rate again, at most the limit"},
    {.tool = "Genx320EventRateControl", .toolType = ToolType::EventRateControl, .name = "max_event_rate",
     .type = P::Int, .description = "Set threshold", .min = 0, .max = 320, .defaultValue = 320,
     .unit = "MEv/s", .fields = {{F{"erc/td_target_event_count", "val"}}}, .conversion = C::ToolState,
     .scale = 128,
     .conversionText = "read from the tool's 32-bit state word; set: the word and field = value * 128 "
                       "(events per 128 us reference period); refused above the limit"},

    // ---- Region of interest: "roi_ctrl" and the "roi/" column and row masks ----
    // Mask bit 0 means the pixel column (row) lies in the window, as the map's alias "enable" = 0 says.
    roiEnable("Imx636ROI"),
    {.tool = "Imx636ROI", .toolType = ToolType::ROI, .name = "mode", .type = P::Enum,
     .description = "roi keeps the events inside the window, roni those outside it",
     .options = {"roi", "roni"}, .optionValues = {1, 0}, .fields = {{F{"roi_ctrl", "td_roi_roni_n_en"}}},
     .conversion = C::OptionValue, .conversionText = "roi: td_roi_roni_n_en 1; roni: 0"},
    roiWindow("Imx636ROI", "x", "First column of the window", false, 1280, "roi/td_roi_x%02u",
              "kept in the tool; the window, clipped to 1280 columns, goes into td_roi_x00..39"),
    roiWindow("Imx636ROI", "y", "First row of the window", false, 720, "roi/td_roi_y%02u",
              "kept in the tool; the window, clipped to 720 rows, goes into td_roi_y00..22"),
    roiWindow("Imx636ROI", "x_width", "Width of the window", true, 1280, "roi/td_roi_x%02u", "kept in the tool; as x"),
    roiWindow("Imx636ROI", "y_height", "Height of the window", true, 720, "roi/td_roi_y%02u", "kept in the tool; as y"),

    // The GenX320 map has no ROI/RONI field: our devices keep the choice in a camera-level register.
    roiEnable("Genx320ROI"),
    {.tool = "Genx320ROI", .toolType = ToolType::ROI, .name = "mode", .type = P::Enum,
     .description = "roi keeps the events inside the window, roni those outside it",
     .options = {"roi", "roni"}, .optionValues = {0, 1}, .fields = {{F{"camera/roi_ctrl", "roni"}}},
     .address = kCameraRoiControl, .conversion = C::CameraRegister,
     .conversionText = "roi: bit 0 of camera register 0x00FF0004 = 0; roni: 1"},
    roiWindow("Genx320ROI", "x", "First column of the window", false, 320, "roi/td_roi_x%02u",
              "kept in the tool; the window, clipped to 320 columns, goes into td_roi_x00..09"),
    roiWindow("Genx320ROI", "y", "First row of the window", false, 320, "roi/td_roi_y%02u",
              "kept in the tool; the window, clipped to 320 rows, goes into td_roi_y00..09"),
    roiWindow("Genx320ROI", "x_width", "Width of the window", true, 320, "roi/td_roi_x%02u", "kept in the tool; as x"),
    roiWindow("Genx320ROI", "y_height", "Height of the window", true, 320, "roi/td_roi_y%02u", "kept in the tool; as y"),

    // ---- Frame sensor, on the frame-sensor table ----
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "auto_exposure", .type = P::Bool,
     .description = "Set whether the frame sensor chooses its exposure itself", .defaultValue = 1,
     .fields = {{F{"aps_exposure", "aps_auto_exposure_en"}}}, .conversionText = "value = field"},
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "auto_gain", .type = P::Bool,
     .description = "Set whether the frame sensor chooses its gain itself", .defaultValue = 1,
     .fields = {{F{"aps_auto_gain", "aps_auto_gain_en"}}}, .conversionText = "value = field"},
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "auto_white_balance", .type = P::Bool,
     .description = "Set whether the frame sensor balances white itself", .defaultValue = 1,
     .fields = {{F{"aps_white_balance", "aps_auto_white_balance_en"}}}, .conversionText = "value = field"},
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "black_level", .type = P::Int,
     .description = "Offset added to the black level of the frames", .min = 0, .max = 1023,
     .defaultValue = 50, .fields = {{F{"aps_blk_level", "aps_blk_level_offset"}}},
     .conversionText = "value = field"},
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "exposure_time", .type = P::Int,
     .description = "Exposure time of a frame", .min = 1, .max = 1048575, .defaultValue = 102, .unit = "us",
     .fields = {{F{"aps_shutter", "aps_shutter_sweep_time"}}}, .conversionText = "value = field (us)"},
    {.tool = "Imx415ApsCtrl", .toolType = ToolType::ApsCtrl, .name = "gain", .type = P::Int,
     .description = "Analogue gain of the frame sensor", .min = 0, .max = 255, .defaultValue = 0,
     .fields = {{F{"aps_gain_control", "aps_gain_pgc"}}}, .conversionText = "value = field"},
};

} // namespace

// Returns the whole table in definition order, including every tool's rows.
std::span<const ToolParameterDefinition> toolParameterTable()
{
    return kTable;
}

// Relies on each tool's rows being contiguous, as every group in the table is. A tool's row placed
// elsewhere would be missed, because the run ends at the first row of another tool.
std::span<const ToolParameterDefinition> toolParameters(std::string_view tool)
{
    const std::span<const ToolParameterDefinition> all(kTable);
    // For "Imx636ROI", first lands on its enable row, and last stops at the first "Genx320ROI"
    // row, giving six rows.
    const auto first = std::find_if(all.begin(), all.end(), [&](const auto& row) { return tool == row.tool; });
    // Starting from first keeps an unknown tool cheap: first is already end, so the span comes
    // back empty.
    const auto last = std::find_if(first, all.end(), [&](const auto& row) { return tool != row.tool; });
    return {first, last};
}

// kTable has static storage, so the returned reference stays valid for the whole program, and
// tools may keep it.
const ToolParameterDefinition& toolParameter(std::string_view tool, std::string_view name)
{
    for (const auto& row : toolParameters(tool)) {
        // If a tool lists a name twice, the earlier row wins.
        if (name == row.name) {
            return row;
        }
    }
    // Throws for an unknown tool or name, so a constructor that looks up a missing row fails
    // during construction.
    throw std::out_of_range("No parameter " + std::string(name) + " in tool " + std::string(tool));
}

} // namespace tavrion
