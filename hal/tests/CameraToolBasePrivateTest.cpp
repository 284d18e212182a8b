/*
 * Exercises the parameter registry of CameraToolBasePrivate through FakeCameraTool and a small
 * open subclass. A tool lists its registered parameters by name, and every get, set and info
 * request is checked against the parameter's name and kind before anything runs. Setters check
 * ranges and options, and only an accepted write reaches the fake, whose totalSets counter proves
 * it. Failed or throwing reads leave the caller's value alone, and FullParamteterInfo refuses a
 * record whose kind disagrees with its declared type.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "FakeCameraTool.h"

namespace tavrion {
namespace {

using testing::FakeCameraTool;

// Registers whatever a test hands it.
class OpenTool : public CameraToolBasePrivate {
public:
    // Reports whatever names the test has registered so far as its params.
    const ToolInfo getToolInfo() override { return ToolInfo{ToolType::Biases, "Open", registeredParameterNames(), ""}; }
    // Exposes the protected addRegister2Map so a test can register the same name twice.
    bool add(const FullParamteterInfo& param) { return addRegister2Map(param); }
};

TEST(CameraToolBasePrivate, ListsItsParametersByNameWithTheirKinds)
{
    FakeCameraTool tool;
    const auto infos = tool.getAllParamInfo();
    std::string names;
    for (const auto& [name, info] : infos) {
        EXPECT_EQ(name, info.name);
        names += name + " ";
    }
    // Names come out in name order, each followed by a space, which is why the string ends with
    // one.
    EXPECT_EQ(names, "count gain label level mode on ");
    EXPECT_EQ(infos.at("gain").type, ToolParameterType::Float);
    EXPECT_EQ(infos.at("mode").type, ToolParameterType::Enum);
    EXPECT_EQ(infos.at("label").type, ToolParameterType::String);
    EXPECT_EQ(tool.getToolInfo().params, (std::vector<std::string>{"count", "gain", "label", "level", "mode", "on"}));
}

TEST(CameraToolBasePrivate, AnUnknownNameOrAnotherKindIsRefusedAndChangesNothing)
{
    FakeCameraTool tool;
    int i = -1;
    float f = -1.0F;
    bool b = false;
    std::string s = "untouched";
    // Each call mismatches the name or the kind: level holds an int and gain a float, so reading
    // either through another type is refused.
    EXPECT_FALSE(tool.getParam("nothing", i));
    EXPECT_FALSE(tool.getParam("level", f));
    EXPECT_FALSE(tool.getParam("level", b));
    EXPECT_FALSE(tool.getParam("level", s));
    EXPECT_FALSE(tool.getParam("gain", i));
    EXPECT_EQ(i, -1);
    EXPECT_EQ(f, -1.0F);
    EXPECT_EQ(s, "untouched");

    EXPECT_FALSE(tool.setParam("nothing", 1));
    EXPECT_FALSE(tool.setParam("level", 1.0F));
    EXPECT_FALSE(tool.setParam("level", true));
    EXPECT_FALSE(tool.setParam("level", std::string("1")));
    // on is a Bool and mode an Enum, so an int reaches neither; totalSets stays 0 because no write
    // got through.
    EXPECT_FALSE(tool.setParam("on", 1));
    EXPECT_FALSE(tool.setParam("mode", 1));
    EXPECT_EQ(tool.totalSets(), 0);

    IntParameterInfo intInfo;
    EnumParameterInfo enumInfo;
    // An info record of the wrong kind is refused just like a getter of the wrong type.
    EXPECT_FALSE(tool.getParamInfo("gain", intInfo));
    EXPECT_FALSE(tool.getParamInfo("level", enumInfo));
    EXPECT_FALSE(tool.getParamInfo("nothing", intInfo));
}

struct RangeCase {
    const char* label;
    std::function<bool(FakeCameraTool&)> set;
    bool accepted;
};

class CameraToolBasePrivateRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CameraToolBasePrivateRange, SettersCheckTheRangeOrOptionsBeforeWriting)
{
    FakeCameraTool tool;
    // A case passes only if the result matches and exactly one write reached the fake when the
    // value was accepted.
    EXPECT_EQ(GetParam().set(tool), GetParam().accepted);
    EXPECT_EQ(tool.totalSets(), GetParam().accepted ? 1 : 0);
}

// level accepts 0 through 100 inclusive; gain takes 99.5 but not 100.5 or NaN; a double is
// forwarded as a float unless it lies beyond float's range, as 1e300 does; options compare
// case-sensitively, so Fast fails; a null text is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, CameraToolBasePrivateRange,
    ::testing::Values(
        RangeCase{"int_low", [](FakeCameraTool& t) { return t.setParam("level", 0); }, true},
        RangeCase{"int_high", [](FakeCameraTool& t) { return t.setParam("level", 100); }, true},
        RangeCase{"int_above", [](FakeCameraTool& t) { return t.setParam("level", 101); }, false},
        RangeCase{"int_below", [](FakeCameraTool& t) { return t.setParam("level", -1); }, false},
        RangeCase{"float_inside", [](FakeCameraTool& t) { return t.setParam("gain", 99.5F); }, true},
        RangeCase{"float_above", [](FakeCameraTool& t) { return t.setParam("gain", 100.5F); }, false},
        RangeCase{"float_nan", [](FakeCameraTool& t) { return t.setParam("gain", std::nanf("")); }, false},
        RangeCase{"double_forwards", [](FakeCameraTool& t) { return t.setParam("gain", 2.0); }, true},
        RangeCase{"double_beyond_float", [](FakeCameraTool& t) { return t.setParam("gain", 1e300); }, false},
        RangeCase{"option", [](FakeCameraTool& t) { return t.setParam("mode", "fast"); }, true},
        RangeCase{"not_an_option", [](FakeCameraTool& t) { return t.setParam("mode", "Fast"); }, false},
        RangeCase{"null_text", [](FakeCameraTool& t) { return t.setParam("mode", static_cast<const char*>(nullptr)); },
                  false},
        RangeCase{"free_text", [](FakeCameraTool& t) { return t.setParam("label", std::string("any")); }, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CameraToolBasePrivate, HandedOutRecordsCarryTheRangeAndGoThroughTheToolsChecks)
{
    FakeCameraTool tool;
    IntParameterInfo info;
    ASSERT_TRUE(tool.getParamInfo("level", info));
    EXPECT_EQ(info.min, 0);
    EXPECT_EQ(info.max, 100);
    EXPECT_EQ(info.defaultValue, 10);
    EXPECT_EQ(info.unit, "px");

    // The record's setter runs the same range check as setParam: 500 is refused, while 42 is
    // accepted and counted once.
    EXPECT_FALSE(info.setter(500));
    EXPECT_TRUE(info.setter(42));
    int value = 0;
    EXPECT_TRUE(info.getter(value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(tool.totalSets(), 1);

    EnumParameterInfo mode;
    ASSERT_TRUE(tool.getParamInfo("mode", mode));
    EXPECT_EQ(mode.options, (std::vector<std::string>{"slow", "fast"}));
    EXPECT_FALSE(mode.setter("medium"));
    EXPECT_TRUE(mode.setter("fast"));
    EXPECT_EQ(tool.values().mode, "fast");
}

TEST(CameraToolBasePrivate, AFailedOrThrowingReadReportsFalseAndLeavesTheValue)
{
    FakeCameraTool tool;
    // Reads of level fail and reads of count throw; both come back as false with value still -5,
    // and a set on the throwing count fails too.
    tool.unreadable = {"level"};
    tool.throwing = {"count"};
    int value = -5;
    EXPECT_FALSE(tool.getParam("level", value));
    EXPECT_FALSE(tool.getParam("count", value));
    EXPECT_FALSE(tool.setParam("count", 3));
    EXPECT_EQ(value, -5);
}

TEST(CameraToolBasePrivate, ANameIsRegisteredOnce)
{
    OpenTool tool;
    BoolParameterInfo info;
    // The second registration of on is refused, and the map keeps a single entry.
    EXPECT_TRUE(tool.add(FullParamteterInfo("on", "", ToolParameterType::Bool, info)));
    EXPECT_FALSE(tool.add(FullParamteterInfo("on", "", ToolParameterType::Bool, info)));
    EXPECT_EQ(tool.getAllParamInfo().size(), 1U);
}

TEST(FullParamteterInfo, RefusesARecordOfAnotherKind)
{
    // Constructing with a record of another kind throws std::invalid_argument; as<T> gives the
    // record only for its own type and null otherwise.
    EXPECT_THROW(FullParamteterInfo("x", "", ToolParameterType::Int, BoolParameterInfo{}), std::invalid_argument);
    EXPECT_THROW(FullParamteterInfo("x", "", ToolParameterType::Enum, StringParameterInfo{}), std::invalid_argument);
    const FullParamteterInfo ok("x", "d", ToolParameterType::Float, FloatParameterInfo{});
    EXPECT_NE(ok.as<FloatParameterInfo>(), nullptr);
    EXPECT_EQ(ok.as<IntParameterInfo>(), nullptr);
    EXPECT_EQ(ok.basic().description, "d");
}

} // namespace
} // namespace tavrion
