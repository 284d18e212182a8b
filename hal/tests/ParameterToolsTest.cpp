/*
 * Runs every camera tool through parameterized tests that hold it to the shared parameter table.
 * Each ToolCase builds its tool over a ToolTestDevice of the matching sensor. The tests then
 * compare the tool's description and parameter records with the table, and its readings on a fresh
 * device with the table's defaults. They also require that refused values cause no register
 * traffic, that a failing device makes register-backed values fail, and that a set lands in the
 * bound register field. Table-wide tests check that each tool's rows sit together, how names are
 * spelled, and that open sets share no name with the camera's other tools. The last tests cover
 * tools whose behaviour the table alone does not describe: Sync modes, the trail filter type, ROI
 * masks, ERC limits and the APS shutter.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolTestDevice.h"
#include "tavrion/Genx320AntiFlicker.h"
#include "tavrion/Genx320Biases.h"
#include "tavrion/Genx320EventRateControl.h"
#include "tavrion/Genx320EventTrailFilter.h"
#include "tavrion/Genx320ROI.h"
#include "tavrion/Genx320Sync.h"
#include "tavrion/Genx320TriggerIn.h"
#include "tavrion/Imx415ApsCtrl.h"
#include "tavrion/Imx636AntiFlicker.h"
#include "tavrion/Imx636Biases.h"
#include "tavrion/Imx636EventRateControl.h"
#include "tavrion/Imx636EventTrailFilter.h"
#include "tavrion/Imx636ROI.h"
#include "tavrion/Imx636Sync.h"
#include "tavrion/Imx636TriggerIn.h"
#include "tavrion/ToolParameterTable.h"

namespace tavrion {
namespace {

using testing::ToolTestDevice;
using Maker = std::function<std::shared_ptr<CameraTool>(std::shared_ptr<RegisterController>)>;

// Turns a tool class into a Maker value, so one case table can build tools of many types. The
// controller is moved into the tool's constructor.
template <class Tool>
Maker maker()
{
    return [](std::shared_ptr<RegisterController> c) { return std::make_shared<Tool>(std::move(c)); };
}

// cls serves twice: as the test name suffix and as the key into toolParameters and toolParameter.
// params is compared, order included, with what getToolInfo reports.
struct ToolCase {
    const char* cls;
    ToolTestDevice::Sensor sensor;
    Maker make;
    ToolType type;
    const char* name;
    std::vector<std::string> params;
    const char* description;
};

// The anti-flicker and ROI parameter lists are the same for both sensors, so each pair of cases
// shares one vector.
const std::vector<std::string> kAfk = {"afk_enable", "duty_cycle", "filter_mode", "max_cutoff_period",
                                       "min_cutoff_period"};
const std::vector<std::string> kRoi = {"enable", "mode", "x", "y", "x_width", "y_height"};

const std::vector<ToolCase>& toolCases()
{
    using S = ToolTestDevice;
    // Built once, on the first call, and then returned by reference, so ValuesIn and every test
    // read the same case list.
    static const std::vector<ToolCase> cases = {
        {"Imx636Biases", S::Imx636, maker<Imx636Biases>(), ToolType::Biases, "Biases",
         {"bias_fo", "bias_hpf", "bias_diff_on", "bias_diff", "bias_diff_off", "bias_refr"},
         "Biases of DVS cameras with IMX636 sensor"},
        {"Genx320Biases", S::Genx320, maker<Genx320Biases>(), ToolType::Biases, "Biases",
         {"bias_pr_hv0", "bias_fo_hv0", "bias_hpf_lv0", "bias_diff_on_lv0", "bias_diff_lv0", "bias_diff_off_lv0",
          "bias_refr_lv0"},
         "Biases of DVS cameras with GenX320 sensor"},
        {"Imx636TriggerIn", S::Imx636, maker<Imx636TriggerIn>(), ToolType::TriggerIn, "TriggerIn", {"enable"},
         "Trigger in of DVS cameras with IMX636 sensors"},
        {"Genx320TriggerIn", S::Genx320, maker<Genx320TriggerIn>(), ToolType::TriggerIn, "TriggerIn", {"enable"},
         "Trigger in of DVS cameras with GenX320 sensor"},
        {"Imx636Sync", S::Imx636, maker<Imx636Sync>(), ToolType::Sync, "Sync", {"mode"},
         "Sync of DVS cameras with IMX636 sensors"},
        {"Genx320Sync", S::Genx320, maker<Genx320Sync>(), ToolType::Sync, "Sync", {"mode"},
         "Sync of DVS cameras with GenX320 sensors"},
        {"Imx636AntiFlicker", S::Imx636, maker<Imx636AntiFlicker>(), ToolType::AntiFlicker, "AntiFlicker", kAfk,
         "Anti flicker of DVS cameras with IMX636 sensor."},
        {"Genx320AntiFlicker", S::Genx320, maker<Genx320AntiFlicker>(), ToolType::AntiFlicker, "AntiFlicker", kAfk,
         "Anti flicker of DVS cameras with GenX320 sensor."},
        {"Imx636EventTrailFilter", S::Imx636, maker<Imx636EventTrailFilter>(), ToolType::EventTrailFilter,
         "EventTrailFilter", {"enable", "threshold", "type"}, "Event Trail Filter of DVS cameras with IMX636 sensor"},
        {"Genx320EventTrailFilter", S::Genx320, maker<Genx320EventTrailFilter>(), ToolType::EventTrailFilter,
         "EventTrailFilter", {"enable", "threshold", "type"}, "Event Trail Filter of DVS cameras with GenX320 sensor"},
        {"Imx636EventRateControl", S::Imx636, maker<Imx636EventRateControl>(), ToolType::EventRateControl,
         "EventRateControl", {"enable", "max_event_rate"}, "ERC of DVS cameras with IMX636 sensor"},
        {"Genx320EventRateControl", S::Genx320, maker<Genx320EventRateControl>(), ToolType::EventRateControl,
         "EventRateControl", {"enable", "max_event_rate"}, "ERC of DVS cameras with GenX320 sensor"},
        {"Imx636ROI", S::Imx636, maker<Imx636ROI>(), ToolType::ROI, "ROI", kRoi, "ROI of DVS cameras with IMX636 sensor"},
        {"Genx320ROI", S::Genx320, maker<Genx320ROI>(), ToolType::ROI, "ROI", kRoi,
         "ROI of DVS cameras with GenX320 sensor"},
        {"Imx415ApsCtrl", S::Imx415, maker<Imx415ApsCtrl>(), ToolType::ApsCtrl, "ApsCtrl",
         {"auto_exposure", "auto_gain", "auto_white_balance", "black_level", "exposure_time", "gain"},
         "Ctrl of APS cameras with IMX415 sonsors"},
    };
    return cases;
}

class ParameterTool : public ::testing::TestWithParam<ToolCase> {
protected:
    // device is declared before tool, so it is built first. The tool's constructor therefore
    // receives an already made controller; reordering the two members would pass it an unbuilt
    // device.
    ParameterTool() : device(GetParam().sensor), tool(GetParam().make(device.controller)) {}

    ToolTestDevice device;
    std::shared_ptr<CameraTool> tool;
};

// Each cls appears only once in the table, so names such as
// AllTools/ParameterTool.DescribesItselfExactly/Imx636ROI are unique. They contain only letters
// and digits, as gtest requires.
std::string caseName(const ::testing::TestParamInfo<ToolCase>& info)
{
    return info.param.cls;
}

TEST_P(ParameterTool, DescribesItselfExactly)
{
    const auto info = tool->getToolInfo();
    EXPECT_EQ(info.type, GetParam().type);
    EXPECT_EQ(info.name, GetParam().name);
    EXPECT_EQ(info.params, GetParam().params);
    EXPECT_EQ(info.description, GetParam().description);
}

TEST_P(ParameterTool, RecordsAreThoseOfTheParameterTable)
{
    // The tool must report exactly the table's rows: the counts match, and each row name appears
    // once among the tool's records.
    const auto rows = toolParameters(GetParam().cls);
    const auto infos = tool->getAllParamInfo();
    ASSERT_EQ(infos.size(), rows.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(infos.count(row.name), 1U);
        const auto& basic = infos.at(row.name);
        EXPECT_EQ(basic.type, row.type);
        EXPECT_EQ(basic.description, row.description);
        // The basic record gives only type and description. The range, default and unit come from
        // the typed getParamInfo overload that matches the row's type.
        switch (row.type) {
        case ToolParameterType::Int: {
            IntParameterInfo info;
            ASSERT_TRUE(tool->getParamInfo(row.name, info));
            EXPECT_EQ(info.min, row.min);
            EXPECT_EQ(info.max, row.max);
            EXPECT_EQ(info.defaultValue, row.defaultValue);
            EXPECT_EQ(info.unit, row.unit);
            break;
        }
        case ToolParameterType::Float: {
            FloatParameterInfo info;
            ASSERT_TRUE(tool->getParamInfo(row.name, info));
            // The table stores limits in a numeric type wider than float, so they are narrowed
            // before the float comparison.
            EXPECT_FLOAT_EQ(info.min, static_cast<float>(row.min));
            EXPECT_FLOAT_EQ(info.max, static_cast<float>(row.max));
            EXPECT_FLOAT_EQ(info.defaultValue, static_cast<float>(row.defaultValue));
            EXPECT_EQ(info.unit, row.unit);
            break;
        }
        case ToolParameterType::Bool: {
            BoolParameterInfo info;
            ASSERT_TRUE(tool->getParamInfo(row.name, info));
            // The table stores a bool default as a number, where any nonzero value means true.
            EXPECT_EQ(info.defaultValue, row.defaultValue != 0);
            break;
        }
        case ToolParameterType::Enum: {
            EnumParameterInfo info;
            ASSERT_TRUE(tool->getParamInfo(row.name, info));
            // Enum options must match in count and order, and the default is always the first
            // option.
            ASSERT_EQ(info.options.size(), row.optionCount());
            for (std::size_t i = 0; i < row.optionCount(); ++i) {
                EXPECT_EQ(info.options[i], row.options[i]);
            }
            EXPECT_EQ(info.defaultValue, row.options[0]);
            break;
        }
        case ToolParameterType::String:
            // A String row would show up here as a failure, since no tool is expected to have one.
            ADD_FAILURE() << "no tool has string parameters";
            break;
        }
    }
}

// The value a parameter reports on a device that was just reset.
TEST_P(ParameterTool, AFreshDeviceReportsTheRecordsDefaults)
{
    for (const auto& row : toolParameters(GetParam().cls)) {
        SCOPED_TRACE(row.name);
        switch (row.type) {
        case ToolParameterType::Int: {
            int value = -1;
            ASSERT_TRUE(tool->getParam(row.name, value));
            EXPECT_EQ(value, row.defaultValue);
            break;
        }
        case ToolParameterType::Float: {
            float value = -1;
            ASSERT_TRUE(tool->getParam(row.name, value));
            EXPECT_FLOAT_EQ(value, static_cast<float>(row.defaultValue));
            break;
        }
        case ToolParameterType::Bool: {
            // The output starts as the opposite of the expected default. A getParam that returned
            // true without writing would then fail the check.
            bool value = row.defaultValue == 0;
            ASSERT_TRUE(tool->getParam(row.name, value));
            EXPECT_EQ(value, row.defaultValue != 0);
            break;
        }
        case ToolParameterType::Enum: {
            std::string value;
            ASSERT_TRUE(tool->getParam(row.name, value));
            EXPECT_EQ(value, row.options[0]);
            break;
        }
        case ToolParameterType::String:
            break;
        }
    }
}

TEST_P(ParameterTool, RefusedCallsTouchNoRegister)
{
    // The log is enabled and cleared, so any register access made by the refused calls below shows
    // up in the final emptiness check.
    device.file->setLogEnabled(true);
    device.file->clearLog();
    for (const auto& row : toolParameters(GetParam().cls)) {
        SCOPED_TRACE(row.name);
        switch (row.type) {
        case ToolParameterType::Int:
            // Values one past each end of the range are refused, and so is a call through an
            // overload of the wrong type.
            EXPECT_FALSE(tool->setParam(row.name, static_cast<int>(row.max) + 1));
            EXPECT_FALSE(tool->setParam(row.name, static_cast<int>(row.min) - 1));
            EXPECT_FALSE(tool->setParam(row.name, true));
            break;
        case ToolParameterType::Float:
            EXPECT_FALSE(tool->setParam(row.name, static_cast<float>(row.max) + 1.0F));
            // NaN fails every range comparison, so it must be refused like an out-of-range value.
            EXPECT_FALSE(tool->setParam(row.name, std::nanf("")));
            EXPECT_FALSE(tool->setParam(row.name, 1));
            break;
        case ToolParameterType::Bool:
            EXPECT_FALSE(tool->setParam(row.name, 1));
            EXPECT_FALSE(tool->setParam(row.name, "true"));
            break;
        case ToolParameterType::Enum:
            EXPECT_FALSE(tool->setParam(row.name, "no such option"));
            // Options match exactly: a valid option with a trailing space is refused.
            EXPECT_FALSE(tool->setParam(row.name, std::string(row.options[0]) + " "));
            EXPECT_FALSE(tool->setParam(row.name, 0));
            break;
        case ToolParameterType::String:
            break;
        }
    }
    // Unknown names are refused whatever the value type.
    EXPECT_FALSE(tool->setParam("no_such_parameter", 1));
    EXPECT_FALSE(tool->setParam("no_such_parameter", false));
    EXPECT_TRUE(device.file->getLog().empty());
}

TEST_P(ParameterTool, AFailingDeviceMakesTheRegisterValuesFail)
{
    // With FailAll set, every register access fails from here on, for both reads and writes.
    device.file->injectFailure(SimulatedRegisterFile::FailAll);
    for (const auto& row : toolParameters(GetParam().cls)) {
        // These conversions keep their value inside the tool, so they still read successfully
        // without the device and are skipped.
        if (row.conversion == ParameterConversion::ToolState || row.conversion == ParameterConversion::TrailType ||
            row.conversion == ParameterConversion::WindowStart || row.conversion == ParameterConversion::WindowSize) {
            continue; // values kept in the tool read without the device
        }
        SCOPED_TRACE(row.name);
        switch (row.type) {
        case ToolParameterType::Int: {
            int value = -7;
            EXPECT_FALSE(tool->getParam(row.name, value));
            // A failed getParam must leave the caller's variable as it was.
            EXPECT_EQ(value, -7);
            EXPECT_FALSE(tool->setParam(row.name, static_cast<int>(row.min)));
            break;
        }
        case ToolParameterType::Float: {
            float value = -7;
            EXPECT_FALSE(tool->getParam(row.name, value));
            EXPECT_FALSE(tool->setParam(row.name, static_cast<float>(row.min)));
            break;
        }
        case ToolParameterType::Bool: {
            bool value = false;
            EXPECT_FALSE(tool->getParam(row.name, value));
            EXPECT_FALSE(tool->setParam(row.name, true));
            break;
        }
        case ToolParameterType::Enum: {
            std::string value = "kept";
            EXPECT_FALSE(tool->getParam(row.name, value));
            EXPECT_EQ(value, "kept");
            // The set tries the last option, a real value that fails only because the device is
            // failing.
            EXPECT_FALSE(tool->setParam(row.name, std::string(row.options[row.optionCount() - 1])));
            break;
        }
        case ToolParameterType::String:
            break;
        }
    }
}

// Every parameter bound to registers by data alone: a set lands in its field as the table's
// conversion says, and reads back.
TEST_P(ParameterTool, ASetLandsInTheBoundFieldAndReadsBack)
{
    using C = ParameterConversion;
    for (const auto& row : toolParameters(GetParam().cls)) {
        const auto c = row.conversion;
        // Only conversions that map straight onto a register field or a camera register are
        // checked. Values kept in the tool, or built by tool logic, are left to the tests further
        // down.
        if (c != C::Field && c != C::InvertedField && c != C::Scaled && c != C::Stepped && c != C::OptionValue &&
            c != C::CameraRegister) {
            continue;
        }
        SCOPED_TRACE(row.name);
        u32 expected = 0;
        switch (row.type) {
        case ToolParameterType::Int: {
            // The value set is the row's maximum. The field must then hold value times scale; a
            // row with max 10 and scale 4 would expect 40.
            const int value = static_cast<int>(row.max);
            ASSERT_TRUE(tool->setParam(row.name, value));
            int back = -1;
            ASSERT_TRUE(tool->getParam(row.name, back));
            EXPECT_EQ(back, value);
            expected = static_cast<u32>(value) * static_cast<u32>(row.scale);
            break;
        }
        case ToolParameterType::Float: {
            const float value = static_cast<float>(row.max);
            ASSERT_TRUE(tool->setParam(row.name, value));
            float back = -1;
            ASSERT_TRUE(tool->getParam(row.name, back));
            EXPECT_FLOAT_EQ(back, value);
            // A float is stored as max divided by scale, rounded to the nearest integer. With max
            // 2.5 and scale 0.5 the field would hold 5.
            expected = static_cast<u32>(std::lround(row.max / row.scale));
            break;
        }
        case ToolParameterType::Bool: {
            // The value set is the opposite of the default, so a field left at its reset value
            // cannot pass.
            const bool value = row.defaultValue == 0;
            ASSERT_TRUE(tool->setParam(row.name, value));
            bool back = !value;
            ASSERT_TRUE(tool->getParam(row.name, back));
            EXPECT_EQ(back, value);
            // An InvertedField stores the negation. Setting true gives 1 in a plain field but 0 in
            // an inverted one.
            expected = value != (c == C::InvertedField) ? 1U : 0U;
            break;
        }
        case ToolParameterType::Enum: {
            const auto last = row.optionCount() - 1;
            ASSERT_TRUE(tool->setParam(row.name, row.options[last]));
            std::string back;
            ASSERT_TRUE(tool->getParam(row.name, back));
            EXPECT_EQ(back, row.options[last]);
            // An enum field holds the raw value paired with the chosen option, not its index.
            expected = row.optionValues[last];
            break;
        }
        case ToolParameterType::String:
            // A String row skips the register check along with the rest of this loop pass.
            continue;
        }
        // A CameraRegister row is checked only in bit 0 of its plain address. Imx415 fields are
        // read back through controlField and all other sensors through field.
        if (c == C::CameraRegister) {
            EXPECT_EQ(device.file->peek(row.address) & 1U, expected);
        } else if (GetParam().sensor == ToolTestDevice::Imx415) {
            EXPECT_EQ(device.controlField(row.fields[0].reg, row.fields[0].field), expected);
        } else {
            EXPECT_EQ(device.field(row.fields[0].reg, row.fields[0].field), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTools, ParameterTool, ::testing::ValuesIn(toolCases()), caseName);

TEST(ParameterTable, RowsOfOneToolAreTogetherAndNamesAreLowerCaseWords)
{
    // finished holds the tools whose run of rows has ended. Meeting one of them again means its
    // rows are split.
    std::set<std::string> finished;
    std::string current;
    for (const auto& row : toolParameterTable()) {
        if (current != row.tool) {
            EXPECT_EQ(finished.count(row.tool), 0U) << row.tool << " is split";
            finished.insert(current);
            current = row.tool;
        }
        for (const char* p = row.name; *p != '\0'; ++p) {
            // Names may hold only lowercase letters, digits and underscores.
            EXPECT_TRUE((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') << row.name;
        }
    }
    // Asking for a name the tool does not have throws instead of returning an empty row.
    EXPECT_THROW(toolParameter("Imx636ROI", "width"), std::out_of_range);
}

// Values travel to the viewer's rows by name alone: the open sets repeat no name of another tool
// of the same camera.
TEST(ParameterTable, OpenSetsShareNoNameWithTheCamerasOtherTools)
{
    // The first item of each pair is the tool whose names are checked. The second lists the tools
    // of the same camera that it must not share a name with.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cameras = {
        {"Imx636AntiFlicker",
         {"Imx636Biases", "Imx636TriggerIn", "Imx636Sync", "Imx636EventTrailFilter", "Imx636EventRateControl",
          "Imx636ROI", "Imx415ApsCtrl"}},
        {"Genx320AntiFlicker",
         {"Genx320Biases", "Genx320TriggerIn", "Genx320Sync", "Genx320EventTrailFilter", "Genx320EventRateControl",
          "Genx320ROI"}},
        {"Imx415ApsCtrl",
         {"Imx636Biases", "Imx636AntiFlicker", "Imx636EventTrailFilter", "Imx636EventRateControl", "Imx636ROI"}},
    };
    for (const auto& [open, others] : cameras) {
        for (const auto& row : toolParameters(open)) {
            for (const auto& other : others) {
                for (const auto& theirs : toolParameters(other)) {
                    // EXPECT_STRNE compares the text of the two names, not their pointers.
                    EXPECT_STRNE(row.name, theirs.name) << open << " and " << other;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- tools with logic of their own

TEST(SyncTool, ModesWriteTheTimeBaseFieldsAndReadBack)
{
    ToolTestDevice device(ToolTestDevice::Imx636);
    Imx636Sync sync(device.controller);
    struct Expect {
        const char* mode;
        u32 timeBaseMode, externalMode, externalModeEnable;
    };
    // Each mode is set to one pattern of the three time-base fields, and reading the mode back
    // must recover the same name.
    for (const auto& e : {Expect{"master", 1, 1, 1}, Expect{"slave", 1, 0, 1}, Expect{"standalone", 0, 1, 0}}) {
        ASSERT_TRUE(sync.setParam("mode", e.mode));
        EXPECT_EQ(device.field("ro/time_base_ctrl", "time_base_mode"), e.timeBaseMode) << e.mode;
        EXPECT_EQ(device.field("ro/time_base_ctrl", "external_mode"), e.externalMode) << e.mode;
        EXPECT_EQ(device.field("ro/time_base_ctrl", "external_mode_enable"), e.externalModeEnable) << e.mode;
        std::string back;
        ASSERT_TRUE(sync.getParam("mode", back));
        EXPECT_EQ(back, e.mode);
    }
    // A state that no mode names is no value.
    device.controller->writeRegisterField("ro/time_base_ctrl", "time_base_mode", 1);
    std::string value = "kept";
    EXPECT_FALSE(sync.getParam("mode", value));
    EXPECT_EQ(value, "kept");
}

TEST(EventTrailFilterTool, TheTypePicksTheFilterAndAChangeCarriesEnableAndThresholdOver)
{
    ToolTestDevice device(ToolTestDevice::Genx320);
    Genx320EventTrailFilter filter(device.controller);
    // The lambdas read the device each time they are called, so every check sees the current field
    // value.
    const auto stc = [&] { return device.field("stc/stc_param", "enable"); };
    const auto trail = [&] { return device.field("stc/trail_param", "enable"); };

    // Enabling with the default type turns on the STC filter only.
    ASSERT_TRUE(filter.setParam("enable", true));
    EXPECT_EQ(stc(), 1U);
    EXPECT_EQ(trail(), 0U);
    // Changing the type moves the enable over to the trail filter.
    ASSERT_TRUE(filter.setParam("type", "trail"));
    EXPECT_EQ(stc(), 0U);
    EXPECT_EQ(trail(), 1U);
    // The threshold is written only to the selected filter. STC keeps the 10000 it held, while the
    // trail filter gets 5000.
    ASSERT_TRUE(filter.setParam("threshold", 5000));
    EXPECT_EQ(device.field("stc/stc_param", "threshold"), 10000U);
    EXPECT_EQ(device.field("stc/trail_param", "threshold"), 5000U);
    ASSERT_TRUE(filter.setParam("enable", false));
    EXPECT_EQ(stc() + trail(), 0U);
    // With the filter disabled, switching back leaves both filters off but carries the threshold
    // over to STC.
    ASSERT_TRUE(filter.setParam("type", "stc"));
    EXPECT_EQ(stc() + trail(), 0U);
    EXPECT_EQ(device.field("stc/stc_param", "threshold"), 5000U);

    bool enabled = true;
    int threshold = 0;
    std::string type;
    ASSERT_TRUE(filter.getParam("enable", enabled));
    ASSERT_TRUE(filter.getParam("threshold", threshold));
    ASSERT_TRUE(filter.getParam("type", type));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(threshold, 5000);
    EXPECT_EQ(type, "stc");
}

// The mask register of a column or row, as the tool programs it.
u32 mask(const ToolTestDevice& device, const char* axis, int index)
{
    // The register name puts the axis and a two-digit index together; axis "y" with index 21 gives
    // roi/td_roi_y21.
    char name[32];
    std::snprintf(name, sizeof name, "roi/td_roi_%s%02d", axis, index);
    return device.field(name, "effective");
}

TEST(RoiTool, TheWindowIsTheSameInAnyOrderAndClippedToTheSensor)
{
    // The same four values are set in three different orders, and each order must yield identical
    // masks.
    const std::vector<std::vector<std::pair<const char*, int>>> orders = {
        {{"x", 100}, {"x_width", 200}, {"y", 700}, {"y_height", 720}},
        {{"y_height", 720}, {"x_width", 200}, {"y", 700}, {"x", 100}},
        {{"x_width", 200}, {"y", 700}, {"x", 100}, {"y_height", 720}},
    };
    for (const auto& order : orders) {
        // Each order gets a fresh device and tool, so no state carries over from the previous
        // order.
        ToolTestDevice device(ToolTestDevice::Imx636);
        Imx636ROI roi(device.controller);
        for (const auto& [name, value] : order) {
            ASSERT_TRUE(roi.setParam(name, value)) << name;
        }
        ASSERT_TRUE(roi.setParam("enable", true));
        EXPECT_EQ(device.field("roi_ctrl", "roi_td_en"), 1U);
        // Columns 100..299: bit 0 inside the window.
        EXPECT_EQ(mask(device, "x", 0), 0xFFFFFFFFU);
        // Register 3 covers columns 96..127. Columns 96..99 are outside the window, giving bits
        // 0..3 set; register 4 (128..159) lies wholly inside. Register 9 covers 288..319, where
        // columns 288..299 are inside, leaving 0xFFFFF000.
        EXPECT_EQ(mask(device, "x", 3), 0x0000000FU);
        EXPECT_EQ(mask(device, "x", 4), 0U);
        EXPECT_EQ(mask(device, "x", 9), 0xFFFFF000U);
        EXPECT_EQ(mask(device, "x", 39), 0xFFFFFFFFU);
        // Rows 700..719, clipped at the sensor's 720; the last register has 16 bits.
        EXPECT_EQ(mask(device, "y", 21), 0x0FFFFFFFU);
        EXPECT_EQ(mask(device, "y", 22), 0U);
        int height = 0;
        ASSERT_TRUE(roi.getParam("y_height", height));
        EXPECT_EQ(height, 720); // kept as given
    }
}

TEST(RoiTool, ModeAndRangesOfEachSensor)
{
    ToolTestDevice imx(ToolTestDevice::Imx636);
    Imx636ROI imxRoi(imx.controller);
    // The same mode goes to different places on each sensor. The Imx636 writes 0 to an ROI control
    // field, while the Genx320 sets bit 0 of a camera register.
    ASSERT_TRUE(imxRoi.setParam("mode", "roni"));
    EXPECT_EQ(imx.field("roi_ctrl", "td_roi_roni_n_en"), 0U);

    ToolTestDevice genx(ToolTestDevice::Genx320);
    Genx320ROI genxRoi(genx.controller);
    ASSERT_TRUE(genxRoi.setParam("mode", "roni"));
    EXPECT_EQ(genx.file->peek(kCameraRoiControl) & 1U, 1U);
    // On the Genx320, x must lie within 0..319 and a width of 0 is refused.
    EXPECT_FALSE(genxRoi.setParam("x", 320));
    EXPECT_FALSE(genxRoi.setParam("x_width", 0));
    ASSERT_TRUE(genxRoi.setParam("x", 319));
    // Column 319 is bit 31 of register 9 and the only inside column there, so every other bit
    // stays set.
    EXPECT_EQ(mask(genx, "x", 9), 0x7FFFFFFFU);
}

TEST(Genx320EventRateControl, AFreshToolHasThePartsRecordsAndStateWords)
{
    ToolTestDevice device(ToolTestDevice::Genx320);
    Genx320EventRateControl erc(device.controller);
    const auto infos = erc.getAllParamInfo();
    // A fresh tool has exactly two records, with the texts and types checked below.
    ASSERT_EQ(infos.size(), 2U);
    EXPECT_EQ(infos.at("enable").description, "Set whether the Event Rate Control function is enabled");
    EXPECT_EQ(infos.at("enable").type, ToolParameterType::Bool);
    EXPECT_EQ(infos.at("max_event_rate").description, "Set threshold");
    EXPECT_EQ(infos.at("max_event_rate").type, ToolParameterType::Int);

    IntParameterInfo rate;
    ASSERT_TRUE(erc.getParamInfo("max_event_rate", rate));
    EXPECT_EQ(rate.min, 0);
    EXPECT_EQ(rate.max, 320);
    EXPECT_EQ(rate.defaultValue, 320);
    EXPECT_EQ(rate.unit, "MEv/s");
    BoolParameterInfo enable;
    ASSERT_TRUE(erc.getParamInfo("enable", enable));
    EXPECT_FALSE(enable.defaultValue);

    // The state words answer, not the device.
    device.file->injectFailure(SimulatedRegisterFile::FailReads);
    int value = 0;
    bool on = true;
    ASSERT_TRUE(erc.getParam("max_event_rate", value));
    ASSERT_TRUE(erc.getParam("enable", on));
    EXPECT_EQ(value, 320);
    EXPECT_FALSE(on);
}

TEST(Genx320EventRateControl, TheLimitRefusesHigherRatesAndCapsTheNextProgramming)
{
    ToolTestDevice device(ToolTestDevice::Genx320);
    Genx320EventRateControl erc(device.controller);
    // The limit bounds the rates the tool accepts from here on.
    erc.setMaxLimitEventRate(40);

    IntParameterInfo rate;
    ASSERT_TRUE(erc.getParamInfo("max_event_rate", rate));
    // The records keep the table's range even though the limit is lower.
    EXPECT_EQ(rate.max, 320); // the records keep their range

    device.file->setLogEnabled(true);
    // A rate above the limit is refused before any register access, and the stored rate stays at
    // its default of 320.
    EXPECT_FALSE(erc.setParam("max_event_rate", 41));
    EXPECT_TRUE(device.file->getLog().empty());
    int value = 0;
    ASSERT_TRUE(erc.getParam("max_event_rate", value));
    EXPECT_EQ(value, 320);

    // Enabling programs the stored rate, at most the limit: 40 MEv/s = 40 * 128 per reference period.
    ASSERT_TRUE(erc.setParam("enable", true));
    EXPECT_EQ(device.field("erc/pipeline_control", "enable"), 1U);
    // Enabling programs min(320, 40) = 40, written as 40 * 128 = 5120 counts per reference period.
    EXPECT_EQ(device.field("erc/td_target_event_count", "val"), 40U * 128U);

    ASSERT_TRUE(erc.setParam("max_event_rate", 40));
    // While the tool is enabled, an accepted rate is written at once: 12 * 128 = 1536.
    ASSERT_TRUE(erc.setParam("max_event_rate", 12));
    EXPECT_EQ(device.field("erc/td_target_event_count", "val"), 12U * 128U);
    ASSERT_TRUE(erc.getParam("max_event_rate", value));
    EXPECT_EQ(value, 12);
}

TEST(Imx636EventRateControl, TheLimitRefusesHigherRatesAndCapsTheRateOnEnable)
{
    ToolTestDevice device(ToolTestDevice::Imx636);
    Imx636EventRateControl erc(device.controller);
    ASSERT_TRUE(erc.setParam("enable", true));
    erc.setMaxLimitEventRate(40);

    // Here 41 is refused without touching the field, which keeps its reset rate of 128, written
    // directly with no scaling.
    EXPECT_FALSE(erc.setParam("max_event_rate", 41));
    EXPECT_EQ(device.field("erc/td_target_event_rate", "target_event_rate"), 128U);
    ASSERT_TRUE(erc.setParam("enable", true)); // the reset rate of 128 is above the limit now
    EXPECT_EQ(device.field("erc/td_target_event_rate", "target_event_rate"), 40U);
    ASSERT_TRUE(erc.setParam("max_event_rate", 40));
    int value = 0;
    ASSERT_TRUE(erc.getParam("max_event_rate", value));
    EXPECT_EQ(value, 40);
}

TEST(Imx415ApsCtrl, ExposureTimeGoesToTheShutterRegisterByControlTransfer)
{
    ToolTestDevice device(ToolTestDevice::Imx415);
    Imx415ApsCtrl aps(device.controller);
    // The exposure time reaches the sweep time field of the shutter register unchanged: 10000 in
    // gives 10000 stored.
    ASSERT_TRUE(aps.setParam("exposure_time", 10000));
    EXPECT_EQ(device.controlField("aps_shutter", "aps_shutter_sweep_time"), 10000U);
    int exposure = 0;
    ASSERT_TRUE(aps.getParam("exposure_time", exposure));
    EXPECT_EQ(exposure, 10000);
    EXPECT_EQ(device.file->peek(0x5002), 0U); // the ordinary register space is not the frame sensor's
}

} // namespace
} // namespace tavrion
