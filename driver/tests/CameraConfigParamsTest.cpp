/*
 * Tests the JSON parameter files of a camera: export through exportCameraConfigParams, load
 * through loadCameraConfigParams, and the file writer writeConfigFileText that they share. A
 * FakeCamera holds fake tools and hands them to the library through cameraToolAccess, and
 * LogCapture records the log so each test can count the exact lines it expects. Export tests check
 * byte-exact text, whole replacement of an existing file, and that a failure leaves the old file
 * and no extra entry in the folder. Load tests check that a bad file applies nothing, and that
 * each value is applied or reported while the rest still applies.
 */
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeCameraTool.h"
#include "FileText.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ToolMapCamera.h"
#include "tavrion/CameraConfigParams.h"

namespace tavrion {
namespace {

using testing::FakeCameraTool;
using testing::LogCapture;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// The unit name passed to every export, load and write call here.
constexpr const char* kUnit = "src/camera/DvsCamera";

// A tool without parameters.
class EmptyTool : public CameraToolBasePrivate {
public:
    // Exports as an empty object, as in "Sync": {}.
    const ToolInfo getToolInfo() override { return ToolInfo{ToolType::Sync, "Sync", {}, "No parameters"}; }
};

// A tool whose every call throws, as a tool of a vanished device might.
class ThrowingTool : public CameraTool {
public:
    // The single int parameter "x" makes export read it and load set it, so both paths reach a
    // throw.
    const ToolInfo getToolInfo() override { return ToolInfo{ToolType::ROI, "ROI", {"x"}, "Throws"}; }
    std::map<std::string, BasicParameterInfo> getAllParamInfo() override
    {
        return {{"x", BasicParameterInfo{"x", "", ToolParameterType::Int}}};
    }
    using CameraTool::getParam;
    using CameraTool::setParam;
    bool getParam(std::string, int&) override { throw std::runtime_error("read exploded"); }
    bool setParam(std::string, const int&) override { throw std::runtime_error("write exploded"); }
};

// A tool whose enum text is not UTF-8, which the JSON writer refuses.
class BadTextTool : public CameraTool {
public:
    const ToolInfo getToolInfo() override { return ToolInfo{ToolType::Sync, "Sync", {"mode"}, "Bad text"}; }
    std::map<std::string, BasicParameterInfo> getAllParamInfo() override
    {
        return {{"mode", BasicParameterInfo{"mode", "", ToolParameterType::Enum}}};
    }
    using CameraTool::getParam;
    bool getParam(std::string, std::string& value) override
    {
        // Handed back as the enum's value, so that serializing it fails.
        value = "\xC3\x28";
        return true;
    }
};

// The camera side of the files.
class FakeCamera : public testing::ToolMapCamera {
public:
    // Tests pass a FailingOutput as output to make writing or closing fail; when it is left null,
    // exportCameraConfigParams chooses the output.
    bool exportTo(const std::string& path, ConfigFileOutput* output = nullptr)
    {
        return exportCameraConfigParams(cameraToolAccess(*this), path, kUnit, output);
    }
    bool load(const std::string& path) { return loadCameraConfigParams(cameraToolAccess(*this), path, kUnit); }
};

// The iteration order is unspecified, which is harmless here because the results are only compared
// with one-name lists or checked for emptiness.
std::vector<std::string> folderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The exact text a FakeCameraTool exports, indented for its place one level under the root. Keys
// are in byte order, and the float gain of 0.1 is widened to the double 0.10000000149011612.
const std::string kFakeValues = R"({
        "count": 7,
        "gain": 0.10000000149011612,
        "level": 10,
        "mode": "slow",
        "on": true
    })";

// ---------------------------------------------------------------- export

TEST(CameraConfigExport, WritesToolsAndParametersInByteOrderWithFourSpacesAndNoFinalNewline)
{
    TempDir dir;
    FakeCamera camera;
    camera.add(std::make_shared<FakeCameraTool>("TriggerIn", ToolType::TriggerIn));
    camera.add(std::make_shared<EmptyTool>());
    // Tools are added in the order TriggerIn, Sync, AntiFlicker, while the expected text lists
    // AntiFlicker, Sync, TriggerIn, so tools are written sorted by name.
    camera.add(std::make_shared<FakeCameraTool>("AntiFlicker", ToolType::AntiFlicker));
    const auto path = dir.file("params.json");

    LogCapture log;
    ASSERT_TRUE(camera.exportTo(path));

    // The string parameter "label" is not written; the float is widened to double.
    const std::string expected = "{\n    \"AntiFlicker\": " + kFakeValues + ",\n    \"Sync\": {},\n    \"TriggerIn\": " +
                                 kFakeValues + "\n}";
    EXPECT_EQ(readFile(path), expected);
    // One success line per export, naming the path.
    EXPECT_EQ(log.linesWith("Parameters saved to " + path).size(), 1U);
}

TEST(CameraConfigExport, ACameraWithoutToolsWritesNull)
{
    TempDir dir;
    FakeCamera camera;
    ASSERT_TRUE(camera.exportTo(dir.file("none.json")));
    // With no tools the file holds the JSON null rather than an empty object.
    EXPECT_EQ(readFile(dir.file("none.json")), "null");
}

TEST(CameraConfigExport, AValueThatCannotBeReadIsLeftOutAndTheCallFails)
{
    TempDir dir;
    FakeCamera camera;
    auto tool = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    // Reading level fails. Export still writes the other values and the file, but it returns false
    // and logs the failure once.
    tool->unreadable = {"level"};
    camera.add(tool);
    const auto path = dir.file("params.json");

    LogCapture log;
    EXPECT_FALSE(camera.exportTo(path));

    const auto text = readFile(path);
    EXPECT_EQ(text.find("\"level\""), std::string::npos);
    EXPECT_NE(text.find("\"count\": 7"), std::string::npos);
    EXPECT_EQ(log.linesWith("Failed to read Biases.level").size(), 1U);
}

TEST(CameraConfigExport, ReplacesAnExistingFileWhole)
{
    TempDir dir;
    FakeCamera camera;
    camera.add(std::make_shared<EmptyTool>());
    const auto path = dir.file("params.json");
    // Ten thousand bytes, far longer than the new text: any tail left over would show that the
    // file was overwritten in place rather than replaced.
    writeFile(path, std::string(10000, 'x'));

    ASSERT_TRUE(camera.exportTo(path));
    EXPECT_EQ(readFile(path), "{\n    \"Sync\": {}\n}");
    // Only params.json remains, so no temporary file is left beside it.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"params.json"});
}

TEST(CameraConfigExport, WorksWithUtf8FolderAndFileNames)
{
    TempDir dir;
    const auto folder = dir.path() / "参数 Ordner";
    std::filesystem::create_directories(folder);
    FakeCamera camera;
    camera.add(std::make_shared<EmptyTool>());
    const auto path = (folder / "配置.json").string();

    ASSERT_TRUE(camera.exportTo(path));
    FakeCamera other;
    other.add(std::make_shared<EmptyTool>());
    // A second camera loading the file shows it was written under the UTF-8 name.
    EXPECT_TRUE(other.load(path));
}

// A file that opens but refuses its bytes, as a full disk does.
class FailingOutput : public ConfigFileOutput {
public:
    explicit FailingOutput(bool failWrite) : failWrite_(failWrite) {}
    bool open(const std::string& path) override
    {
        // "wx" creates the file exclusively and fails if the path exists, so this output can only
        // open a path that is not yet present.
        file_ = std::fopen(path.c_str(), "wx");
        return file_ != nullptr;
    }
    bool write(const char* data, std::size_t size) override
    {
        if (failWrite_) {
            // Half the bytes land before the failure, which leaves a partial file in the folder.
            std::fwrite(data, 1, size / 2, file_);
            return false;
        }
        return std::fwrite(data, 1, size, file_) == size;
    }
    bool close() override
    {
        // The file is closed either way; closeFails then reports a failure even though every byte
        // was written.
        std::fclose(file_);
        file_ = nullptr;
        return !closeFails;
    }
    bool closeFails = false;

private:
    bool failWrite_;
    std::FILE* file_ = nullptr;
};

// When extraTool is set, it adds a tool that makes the export fail; logged is text expected in
// exactly one log line.
struct BrokenExportCase {
    const char* label;
    bool failWrite;
    bool failClose;
    std::function<std::shared_ptr<CameraTool>()> extraTool;
    const char* logged;
};

class CameraConfigBrokenExport : public ::testing::TestWithParam<BrokenExportCase> {};

TEST_P(CameraConfigBrokenExport, LeavesTheOldFileAndNoTemporaryFile)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("current.json");
    // A valid earlier export, which must survive byte for byte.
    const std::string old = "{\n    \"Biases\": {\n        \"count\": 1\n    }\n}";
    writeFile(path, old);

    FakeCamera camera;
    camera.add(std::make_shared<FakeCameraTool>("Biases", ToolType::Biases));
    if (c.extraTool) {
        camera.add(c.extraTool());
    }
    FailingOutput output(c.failWrite);
    output.closeFails = c.failClose;

    LogCapture log;
    EXPECT_FALSE(camera.exportTo(path, &output));
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"current.json"});
    EXPECT_EQ(log.linesWith(c.logged).size(), 1U) << c.label;
    EXPECT_TRUE(log.linesWith("Parameters saved").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CameraConfigBrokenExport,
    ::testing::Values(BrokenExportCase{"write", true, false, nullptr, "Failed to write "},
                      BrokenExportCase{"close", false, true, nullptr, "Failed to write "},
                      BrokenExportCase{"tool throws", false, false, [] { return std::make_shared<ThrowingTool>(); },
                                       "read exploded"},
                      BrokenExportCase{"invalid utf8", false, false, [] { return std::make_shared<BadTextTool>(); },
                                       "Failed to export parameters to "}),
    [](const auto& info) {
        // Spaces become underscores because test parameter names allow only letters, digits and
        // underscores: "tool throws" becomes tool_throws.
        std::string name = info.param.label;
        for (auto& ch : name) {
            ch = ch == ' ' ? '_' : ch;
        }
        return name;
    });

// The writer every parameter file goes through, the viewer's rewrites of single values included.
TEST(ConfigFileText, ReplacesTheFileWithExactlyTheText)
{
    TempDir dir;
    const auto path = dir.file("current.json");
    writeFile(path, "old and longer than the new text");
    // The text is written exactly as given, with no newline added.
    EXPECT_TRUE(writeConfigFileText(path, "{\n    \"a\": 7.0\n}", kUnit));
    EXPECT_EQ(readFile(path), "{\n    \"a\": 7.0\n}");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"current.json"});
}

TEST(ConfigFileText, AFailureAnywhereLeavesTheOldBytesAndNoTemporaryFile)
{
    struct Case {
        bool failWrite;
        bool failClose;
    };
    // Even with both writing and closing failing, exactly one "Failed to write " line is expected.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        TempDir dir;
        const auto path = dir.file("current.json");
        writeFile(path, "{\"keep\": 1}");
        FailingOutput output(c.failWrite);
        output.closeFails = c.failClose;
        LogCapture log;
        // 4096 bytes, so a failing write leaves 2048 of them in the file it opened.
        EXPECT_FALSE(writeConfigFileText(path, std::string(4096, 'x'), kUnit, &output));
        EXPECT_EQ(readFile(path), "{\"keep\": 1}");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"current.json"});
        EXPECT_EQ(log.linesWith("Failed to write ").size(), 1U);
        EXPECT_NE(log.linesWith(path).size(), 0U);
    }
}

TEST(ConfigFileText, APathThatCannotBeCreatedFailsWithTheOpenMessage)
{
    TempDir dir;
    // The folder itself and a file in a missing subfolder both fail at open, and afterwards the
    // folder is still empty, so nothing was created.
    for (const std::string& path : {dir.path().string(), dir.file("missing/current.json")}) {
        LogCapture log;
        EXPECT_FALSE(writeConfigFileText(path, "{}", kUnit));
        EXPECT_EQ(log.linesWith("Failed to open " + path + " file for writing.").size(), 1U);
    }
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

TEST(CameraConfigExport, PathsThatCannotBeWrittenGiveTheOpenMessage)
{
    TempDir dir;
    FakeCamera camera;
    camera.add(std::make_shared<EmptyTool>());

    std::vector<std::string> paths = {dir.file("missing/params.json"), dir.path().string()};
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directories(locked);
    // The owner may list and enter locked but cannot create files in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) { // root writes anyway
        paths.push_back((locked / "params.json").string());
    }
    for (const auto& path : paths) {
        LogCapture log;
        EXPECT_FALSE(camera.exportTo(path)) << path;
        EXPECT_EQ(log.linesWith("Failed to open " + path + " file for writing.").size(), 1U) << path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    // The export does not create a missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// ---------------------------------------------------------------- export, then load

TEST(CameraConfigLoad, AnExportedFileLoadsBackValueByValueThroughTheSettersOfItsTypes)
{
    TempDir dir;
    FakeCamera camera;
    auto biases = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    auto afk = std::make_shared<FakeCameraTool>("AntiFlicker", ToolType::AntiFlicker);
    camera.add(biases);
    camera.add(afk);
    const auto path = dir.file("params.json");
    ASSERT_TRUE(camera.exportTo(path));
    const auto before = readFile(path);

    LogCapture log;
    EXPECT_TRUE(camera.load(path));

    for (const auto& tool : {biases, afk}) {
        // The count of setter calls per type: both int parameters, count and level, are set, and
        // bool, enum and float are set once each. The string label, which is never exported, is
        // never set.
        EXPECT_EQ(tool->sets(), (std::map<std::string, int>{{"bool", 1}, {"enum", 1}, {"float", 1}, {"int", 2}}));
        EXPECT_FLOAT_EQ(tool->values().gain, 0.1F);
    }
    // Five values in each of two tools give ten Set lines.
    EXPECT_EQ(log.linesWith("] Set ").size(), 10U);
    EXPECT_EQ(log.linesWith("Set AntiFlicker.gain = 0.10000000149011612").size(), 1U);
    EXPECT_EQ(log.linesWith("Set Biases.mode = \"slow\"").size(), 1U);
    EXPECT_EQ(log.linesWith("Set Biases.on = true").size(), 1U);
    const auto last = log.lines().back();
    // The applied message comes last, after every Set line.
    EXPECT_NE(last.find("Configuration applied from " + path), std::string::npos);

    ASSERT_TRUE(camera.exportTo(path));
    // Loading what was exported changes nothing, so a second export gives the same bytes.
    EXPECT_EQ(readFile(path), before);
}

// ---------------------------------------------------------------- load: files

struct BadFileCase {
    const char* label;
    std::string text;
    const char* logged;
};

class CameraConfigBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CameraConfigBadFile, GivesOneErrorAndFalseAndAppliesNothing)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("bad.json");
    writeFile(path, c.text);
    FakeCamera camera;
    auto tool = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    camera.add(tool);

    LogCapture log;
    // Starts true, so that a throwing load caught by EXPECT_NO_THROW still fails the next check.
    bool result = true;
    EXPECT_NO_THROW(result = camera.load(path));
    EXPECT_FALSE(result);
    EXPECT_EQ(tool->totalSets(), 0);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U) << c.label;
    // The one line must be an error that names the cause and the file's path.
    EXPECT_NE(lines[0].find("[error]"), std::string::npos);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
}

// Builds depth openers, each '{' followed by a "Biases" key, then inner, then depth closers.
// nested(2, '{', '}', "1") gives {"Biases":{"Biases":1}}, and nested(2, '[', ']', "1") gives
// [[1]].
std::string nested(std::size_t depth, char open, char close, const std::string& inner)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
        if (open == '{') {
            text += "\"Biases\":";
        }
    }
    text += inner;
    text.append(depth, close);
    return text;
}

// deep_arrays expects the root-type message, so the parser must get through 100000 nested arrays.
// In deep_objects_unclosed, the inner "{" opens one more object than are closed. 8u << 20 gives 8
// MiB of an unterminated string.
INSTANTIATE_TEST_SUITE_P(
    Files, CameraConfigBadFile,
    ::testing::Values(
        BadFileCase{"empty", "", "Failed to parse config file"},
        BadFileCase{"truncated", "{\"Biases\": {\"count\": 1", "Failed to parse config file"},
        BadFileCase{"comment", "// parameters\n{\"Biases\": {\"count\": 1}}", "Failed to parse config file"},
        BadFileCase{"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "Failed to parse config file"},
        BadFileCase{"invalid_utf8", "{\"Biases\": {\"mode\": \"\xC3\x28\"}}", "Failed to parse config file"},
        BadFileCase{"deep_arrays", nested(100000, '[', ']', "1"), "does not hold a JSON object"},
        BadFileCase{"deep_objects_unclosed", nested(100000, '{', '}', "{").substr(0, 1200000),
                    "Failed to parse config file"},
        BadFileCase{"megabytes_unterminated", "{\"Biases\": {\"mode\": \"" + std::string(8u << 20, 'a'),
                    "Failed to parse config file"},
        BadFileCase{"array_root", "[{\"Biases\": {\"count\": 1}}]", "does not hold a JSON object"},
        BadFileCase{"number_root", "42", "does not hold a JSON object"},
        BadFileCase{"null_root", "null", "does not hold a JSON object"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CameraConfigLoad, TextAfterTheRootObjectIsIgnored)
{
    TempDir dir;
    const auto path = dir.file("trailing.json");
    // Parsing stops once the root object closes, so the trailing text, even its unclosed brace, is
    // not read.
    writeFile(path, "{\"Biases\": {\"count\": 3}} and then some text {");
    FakeCamera camera;
    auto tool = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    camera.add(tool);

    EXPECT_TRUE(camera.load(path));
    EXPECT_EQ(tool->values().count, 3);
}

TEST(CameraConfigLoad, AFileThatCannotBeOpenedGivesTheOpenMessage)
{
    TempDir dir;
    FakeCamera camera;
    // A missing file and a folder both fail to open.
    for (const auto& path : {dir.file("absent.json"), dir.path().string()}) {
        LogCapture log;
        EXPECT_FALSE(camera.load(path));
        EXPECT_EQ(log.linesWith("Failed to open config file: " + path).size(), 1U);
    }
}

TEST(CameraConfigLoad, AToolTheCameraLacksIsSkippedAndTheRestApplied)
{
    TempDir dir;
    const auto path = dir.file("params.json");
    writeFile(path, R"({"Biases": {"count": 5}, "Sync": {"mode": "master"}, "TriggerIn": {"on": false}})");
    FakeCamera camera;
    auto biases = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    auto trigger = std::make_shared<FakeCameraTool>("TriggerIn", ToolType::TriggerIn);
    camera.add(biases);
    camera.add(trigger);

    LogCapture log;
    EXPECT_TRUE(camera.load(path));
    EXPECT_EQ(biases->values().count, 5);
    EXPECT_FALSE(trigger->values().on);
    const auto skipped = log.linesWith("Tool not found: Sync, skipping...");
    // A missing tool is a warning, not an error: the other tools are applied and load returns
    // true.
    ASSERT_EQ(skipped.size(), 1U);
    EXPECT_NE(skipped[0].find("[warning]"), std::string::npos);
}

// ---------------------------------------------------------------- load: values

struct ValueCase {
    const char* label;
    std::string tool;  // the member of the root
    std::string entry; // its JSON value
    bool applied;
    std::string logged;
};

class CameraConfigValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CameraConfigValue, IsAppliedOrReportedAndTheNextValueFollows)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("values.json");
    // The "Marker" tool shows that a refused value stops nothing else.
    writeFile(path, "{\"" + c.tool + "\": " + c.entry + ", \"Marker\": {\"level\": 55}}");
    FakeCamera camera;
    auto tool = std::make_shared<FakeCameraTool>("Fake", ToolType::Biases);
    auto marker = std::make_shared<FakeCameraTool>("Marker", ToolType::ROI);
    camera.add(tool);
    camera.add(marker);
    // A snapshot, to show that a refused value leaves the tool untouched.
    const auto before = tool->values();

    LogCapture log;
    EXPECT_EQ(camera.load(path), c.applied) << c.label;
    EXPECT_EQ(marker->values().level, 55);
    EXPECT_EQ(log.linesWith(c.logged).size(), 1U) << c.label << ": " << c.logged;
    EXPECT_EQ(log.linesWith("Configuration applied from " + path).size(), 1U);
    // The applied line appears even on failure, and the summary of values not applied appears once
    // exactly when a value was refused.
    EXPECT_EQ(log.linesWith("parameter values of " + path + " were not applied").size(), c.applied ? 0U : 1U);
    if (!c.applied && c.tool == "Fake") {
        // For a refused value of the Fake tool, no setter was called at all and count kept its
        // value.
        EXPECT_EQ(tool->totalSets(), 0) << c.label;
        EXPECT_EQ(tool->values().count, before.count);
    }
}

// Integers must fit in 32 bits: 4294967297, which is 2^32 + 1, would become 1 if truncated, and it
// is refused instead. Forty digits arrive as a double and are refused as outside the float range.
// A JSON type other than the tool's is refused, not converted: 12.0 for an int, "12", and 1 for a
// bool. An unknown tool still returns true.
INSTANTIATE_TEST_SUITE_P(
    Values, CameraConfigValue,
    ::testing::Values(
        ValueCase{"int_max", "Fake", R"({"count": 2147483647})", true, "Set Fake.count = 2147483647"},
        ValueCase{"int_min", "Fake", R"({"count": -2147483648})", true, "Set Fake.count = -2147483648"},
        ValueCase{"two_pow_32_plus_1", "Fake", R"({"count": 4294967297})", false,
                  "Failed to set Fake.count: value 4294967297 is outside the integer range"},
        ValueCase{"three_billion", "Fake", R"({"count": 3000000000})", false,
                  "Failed to set Fake.count: value 3000000000 is outside the integer range"},
        ValueCase{"below_int_min", "Fake", R"({"count": -2147483649})", false,
                  "Failed to set Fake.count: value -2147483649 is outside the integer range"},
        ValueCase{"forty_digits", "Fake", R"({"count": 1234567890123456789012345678901234567890})", false,
                  "Failed to set Fake.count: value 1.2345678901234568e+39 is outside the float range"},
        ValueCase{"float_overflow", "Fake", R"({"gain": 1e300})", false,
                  "Failed to set Fake.gain: value 1e+300 is outside the float range"},
        ValueCase{"float", "Fake", R"({"gain": 2.5})", true, "Set Fake.gain = 2.5"},
        ValueCase{"float_for_int", "Fake", R"({"count": 12.0})", false, "Failed to set Fake.count: the tool refused 12.0"},
        ValueCase{"string_for_int", "Fake", R"({"count": "12"})", false, "Failed to set Fake.count: the tool refused \"12\""},
        ValueCase{"int_for_bool", "Fake", R"({"on": 1})", false, "Failed to set Fake.on: the tool refused 1"},
        ValueCase{"unknown_option", "Fake", R"({"mode": "medium"})", false,
                  "Failed to set Fake.mode: the tool refused \"medium\""},
        ValueCase{"out_of_range", "Fake", R"({"level": 101})", false, "Failed to set Fake.level: the tool refused 101"},
        ValueCase{"unknown_parameter", "Fake", R"({"nothing": 1})", false,
                  "Failed to set Fake.nothing: the tool refused 1"},
        ValueCase{"null", "Fake", R"({"count": null})", false, "Unsupported parameter type for Fake.count, skipped."},
        ValueCase{"array", "Fake", R"({"count": [1]})", false, "Unsupported parameter type for Fake.count, skipped."},
        ValueCase{"object", "Fake", R"({"count": {"a": 1}})", false,
                  "Unsupported parameter type for Fake.count, skipped."},
        ValueCase{"tool_value_not_object", "Fake", R"([1, 2])", false,
                  "Failed to set Fake: its value is an array, not an object."},
        ValueCase{"unknown_tool", "Nobody", R"({"count": 1})", true, "Tool not found: Nobody, skipping..."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CameraConfigLoad, AThrowingSetterIsReportedWithItsTextAndTheRestApplied)
{
    TempDir dir;
    const auto path = dir.file("values.json");
    writeFile(path, R"({"Biases": {"count": 9}, "ROI": {"x": 5}})");
    FakeCamera camera;
    auto biases = std::make_shared<FakeCameraTool>("Biases", ToolType::Biases);
    camera.add(biases);
    camera.add(std::make_shared<ThrowingTool>());

    LogCapture log;
    EXPECT_FALSE(camera.load(path));
    // Biases, listed before the throwing tool, is still applied.
    EXPECT_EQ(biases->values().count, 9);
    EXPECT_EQ(log.linesWith("Failed to set ROI.x: write exploded").size(), 1U);
    EXPECT_EQ(log.linesWith("1 parameter values of " + path + " were not applied").size(), 1U);
}

} // namespace
} // namespace tavrion
