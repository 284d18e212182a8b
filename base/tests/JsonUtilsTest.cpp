/*
 * Tests the calibration JSON helpers: paramToJsonFile writes a CalibratorParameters record,
 * jsonFileToParam reads one from a file and jsonDataToParam parses one from bytes. Write tests
 * compare the exact document or a round trip through a temporary folder. Read tests feed
 * hand-built documents and check both the result and what was logged. The run helper captures
 * standard output for one call and keeps only the error messages, so each failure path is checked
 * by its message as well as its false result. The document helper builds a valid document in which
 * one part at a time can be replaced or left out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "CapturedStdout.h"
#include "tavrion/JsonUtils.h"

namespace tavrion {
namespace {

namespace fs = std::filesystem;

std::vector<u8> bytesOf(const std::string& text)
{
    return std::vector<u8>(text.begin(), text.end());
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary so the text, line endings included, is compared exactly.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The messages the call logged at Error, without the console's time and level.
struct Outcome {
    bool result;
    std::vector<std::string> errors;
};

template <typename Call>
Outcome run(Call call)
{
    test::CapturedStdout out;
    const bool result = call();
    Outcome outcome{result, {}};
    // A message ending in its own line feed prints as an error line followed by an empty line.
    // afterError marks that the previous line was an error, so only that empty line is kept, as an
    // empty string.
    bool afterError = false;
    for (const auto& line : out.lines()) {
        const std::string tag = "[error] ";
        const auto at = line.find(tag);
        if (at != std::string::npos) {
            outcome.errors.push_back(line.substr(at + tag.size()));
        } else if (line.empty() && afterError) {
            outcome.errors.push_back(""); // the message's own line feed
        }
        // This is updated on every line, so an empty line counts only when it directly follows an
        // error line.
        afterError = at != std::string::npos;
    }
    return outcome;
}

CalibratorParameters sized(const std::string& serial, u16 dvsCols, u16 dvsRows, u16 apsCols, u16 apsRows)
{
    CalibratorParameters p;
    p.camera_serial = serial;
    p.dvsCols = dvsCols;
    p.dvsRows = dvsRows;
    p.apsCols = apsCols;
    p.apsRows = apsRows;
    return p;
}

CalibratorParameters fullRecord()
{
    // The values test exact double output. 0.1 + 0.2 is not 0.3, 1e-300 is tiny, -0.0 carries a
    // sign bit, and 1/3 and 3.0000000000000004 need full precision to come back unchanged.
    CalibratorParameters p = sized("KV-0001", 1280, 720, 3840, 2160);
    p.camera_matrix = {3, 3, 6, {1234.5678901234567, 0, 640.25, 0, 1234.5, 360.125, 0, 0, 1}};
    p.dist_coeffs = {1, 5, 6, {-0.1, 0.01, 1e-300, -0.0, 0.1 + 0.2}};
    // The affine keys are inserted in reverse order of their names.
    p.affine_matrix["1"] = {2, 3, 6, {3.0000000000000004, 0, -12.5, 0, 3, 7.75}};
    p.affine_matrix["0"] = {2, 3, 6, {1.0 / 3.0, 0, 4, 0, 1.0 / 3.0, -2.5}};
    p.rotation = {0.1, 0.2, 0.3};
    p.translation = {-1.5, 2.5, 1e10};
    return p;
}

class CalibrationFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps this folder apart from other test processes running at the same
        // time.
        folder_ = fs::temp_directory_path() / ("tavrion-calib-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(CalibrationFile, WritesTheExactDocument)
{
    CalibratorParameters p = sized("S1", 320, 320, 1920, 1080);
    p.camera_matrix = {1, 2, 6, {1.5, -2}};
    p.dist_coeffs = {0, 0, 6, {}};
    // With no "0" or "1" affine entry, both cameras write affine_matrix as null; the empty
    // rotation and translation also write null.
    p.affine_matrix["7"] = {1, 1, 6, {9}}; // keys other than "0" and "1" are not written
    ASSERT_TRUE(paramToJsonFile(p, path("c.json")));
    // Keys are sorted and indented by four spaces, a whole double still prints with a decimal
    // point (-2 as -2.0), and the file ends with a line feed. Camera "0" holds the serial, the dvs
    // size and the matrices; camera "1" holds only the aps size and its affine entry.
    EXPECT_EQ(readFile(path("c.json")), R"({
    "0": {
        "affine_matrix": null,
        "camera_matrix": {
            "cols": 2,
            "data": [
                1.5,
                -2.0
            ],
            "rows": 1,
            "type": 6
        },
        "camera_serial": "S1",
        "dist_coeffs": {
            "cols": 0,
            "data": [],
            "rows": 0,
            "type": 6
        },
        "frame_size": {
            "cols": 320,
            "rows": 320
        },
        "rotation": null,
        "translation": null
    },
    "1": {
        "affine_matrix": null,
        "frame_size": {
            "cols": 1920,
            "rows": 1080
        }
    }
}
)");

    CalibratorParameters back;
    // The reader must empty a field that the file records as null.
    back.rotation = {1}; // emptied by the reader
    ASSERT_TRUE(jsonFileToParam(path("c.json"), back));
    // Key "7" was never written, so it is removed before comparing with what was read back.
    p.affine_matrix.clear();
    EXPECT_EQ(back, p);
}

TEST_F(CalibrationFile, RoundTripsDoublesExactly)
{
    CalibratorParameters p = fullRecord();
    ASSERT_TRUE(paramToJsonFile(p, path("full.json")));
    CalibratorParameters back;
    ASSERT_TRUE(jsonFileToParam(path("full.json"), back));
    EXPECT_EQ(back, p);
    // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign is checked separately.
    EXPECT_TRUE(std::signbit(back.dist_coeffs.data[3]));
}

TEST_F(CalibrationFile, WriteFailuresAreReported)
{
    CalibratorParameters p = fullRecord();
    const std::string missing = path("no/such/folder/c.json");
    auto outcome = run([&] { return paramToJsonFile(p, missing); });
    EXPECT_FALSE(outcome.result);
    // The error line is followed by the blank line that the message's own line feed produces.
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Error: open " + missing + " failed.", ""}));

    CalibratorParameters bad = p;
    // The serial is not valid UTF-8, so the document cannot be serialised, and the test expects no
    // file to be created.
    bad.camera_serial = "bad \xFF serial";
    outcome = run([&] { return paramToJsonFile(bad, path("bad.json")); });
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(fs::exists(path("bad.json")));
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0].rfind("Error: Invalid calibration data: ", 0), 0u) << outcome.errors[0];

    // A full disk: the open succeeds and the write does not.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    outcome = run([&] { return paramToJsonFile(p, "/dev/full"); });
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Error: write /dev/full failed.", ""}));
}

TEST_F(CalibrationFile, ReadFailuresAreReported)
{
    CalibratorParameters p;
    const std::string missing = path("missing.json");
    auto outcome = run([&] { return jsonFileToParam(missing, p); });
    EXPECT_FALSE(outcome.result);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0], "Error: open " + missing + " failed.");

    // A folder opens as a stream but cannot be read, giving the read error instead of the open
    // error.
    outcome = run([&] { return jsonFileToParam(folder_.string(), p); });
    EXPECT_FALSE(outcome.result);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0], "Error: read " + folder_.string() + " failed.");

    // An empty file opens and reads, then fails to parse.
    std::ofstream(path("empty.json")).close();
    outcome = run([&] { return jsonFileToParam(path("empty.json"), p); });
    EXPECT_FALSE(outcome.result);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0].rfind("Error: Invalid calibration data: ", 0), 0u) << outcome.errors[0];
}

// A valid document with one part replaced.
std::string document(const std::string& camera0Extra, const std::string& camera1 = R"({"frame_size": {"cols": 3840, "rows": 2160}})",
    const std::string& frameSize = R"({"cols": 1280, "rows": 720})", const std::string& serial = R"("S")",
    const std::string& cameraMatrix = R"({"rows": 1, "cols": 1, "type": 6, "data": [1]})")
{
    // An empty argument leaves its key out, and camera0Extra goes last with no comma after it. For
    // example, document(kDist) gives camera "0" with serial "S", a 1280x720 frame size, a 1x1
    // camera matrix and dist_coeffs, plus camera "1" with a 3840x2160 frame size.
    std::string c0 = "{";
    if (!serial.empty()) {
        c0 += R"("camera_serial": )" + serial + ",";
    }
    if (!frameSize.empty()) {
        c0 += R"("frame_size": )" + frameSize + ",";
    }
    if (!cameraMatrix.empty()) {
        c0 += R"("camera_matrix": )" + cameraMatrix + ",";
    }
    c0 += camera0Extra + "}";
    std::string doc = R"({"0": )" + c0;
    // An empty camera1 leaves camera "1" out altogether.
    if (!camera1.empty()) {
        doc += R"(, "1": )" + camera1;
    }
    return doc + "}";
}

// A valid 1x2 dist_coeffs entry, for documents that must get past the dist_coeffs check.
const std::string kDist = R"("dist_coeffs": {"rows": 1, "cols": 2, "type": 6, "data": [0.5, 0.25]})";

TEST(CalibrationData, RejectsBadDocumentsWithAMessage)
{
    const std::string invalid = "Error: Invalid calibration data: ";
    // The deeply nested array is expected to parse and then be rejected for having no camera "0".
    // Rows and cols of 65536 make 2^32 elements, which must not wrap to 0 and so match the empty
    // data. A row count of 4294967296 does not fit an int and gets only the generic message. A
    // missing or null camera "1" is reported as its missing frame_size.
    const struct {
        const char* name;
        std::string text;
        std::string error; // a prefix of the first error line
    } cases[] = {
        {"not JSON", "\x01\x02garbage", invalid},
        {"empty", "", invalid},
        {"truncated", document(kDist).substr(0, 40), invalid},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'),
            "Error: No camera with ID '0' found in calibration data."},
        {"root is an array", "[1, 2]", "Error: No camera with ID '0' found in calibration data."},
        {"no camera 0", R"({"1": {}})", "Error: No camera with ID '0' found in calibration data."},
        {"no serial", document(kDist, "", R"({"cols": 1, "rows": 1})", ""), "Error: Missing or invalid 'camera_serial' field."},
        {"serial is a number", document(kDist, "", R"({"cols": 1, "rows": 1})", "42"),
            "Error: Missing or invalid 'camera_serial' field."},
        {"no frame size", document(kDist, "", ""), "Error: Missing 'frame_size' field."},
        {"frame size without rows", document(kDist, "", R"({"cols": 1})"), "Error: Invalid 'frame_size' in JSON."},
        {"negative frame size", document(kDist, "", R"({"cols": -1, "rows": 1})"), "Error: Invalid 'frame_size' in JSON."},
        {"fractional frame size", document(kDist, "", R"({"cols": 1.5, "rows": 1})"), "Error: Invalid 'frame_size' in JSON."},
        {"frame size above 65535", document(kDist, "", R"({"cols": 65536, "rows": 1})"),
            "Error: Invalid 'frame_size' in JSON."},
        {"frame size as text", document(kDist, "", R"({"cols": "1", "rows": 1})"), "Error: Invalid 'frame_size' in JSON."},
        {"no camera matrix", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", ""), "Error: Missing 'camera_matrix'."},
        {"no dist coeffs", document("\"x\": 0"), "Error: Missing 'dist_coeffs'."},
        {"matrix too short", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": 3, "cols": 3, "data": [1]})"),
            "Error: Invalid matrix 'camera_matrix': rows * cols does not match the number of elements."},
        {"matrix with negative rows",
            document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": -1, "cols": -1, "data": [1]})"),
            "Error: Invalid matrix 'camera_matrix': rows * cols does not match the number of elements."},
        {"matrix whose product overflows 32 bits",
            document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": 65536, "cols": 65536, "data": []})"),
            "Error: Invalid matrix 'camera_matrix': rows * cols does not match the number of elements."},
        {"matrix rows beyond int", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": 4294967296, "cols": 0})"),
            invalid},
        {"matrix is a number", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", "5"), invalid},
        {"element is text", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": 1, "cols": 1, "data": ["1"]})"),
            invalid},
        {"rows as text", document(kDist, "", R"({"cols": 1, "rows": 1})", R"("S")", R"({"rows": "1", "cols": 1, "data": [1]})"),
            invalid},
        {"bad affine entry", document(kDist + R"(, "affine_matrix": {"1": {"rows": 2, "cols": 3, "data": [1]}})"),
            "Error: Invalid matrix 'affine_matrix.1': rows * cols does not match the number of elements."},
        {"affine is a list", document(kDist + R"(, "affine_matrix": [1])"), invalid},
        {"rotation is text", document(kDist + R"(, "rotation": "r")"), invalid},
        {"no camera 1", document(kDist, ""), "Error: Missing 'frame_size' field."},
        {"camera 1 is null", document(kDist, "null"), "Error: Missing 'frame_size' field."},
        {"camera 1 frame size without cols", document(kDist, R"({"frame_size": {"rows": 1}})"),
            "Error: Invalid 'frame_size' in JSON."},
        {"bad frame affine entry", document(kDist, R"({"frame_size": {"cols": 1, "rows": 1}, "affine_matrix": {"0": {"rows": 1, "cols": 1}}})"),
            "Error: Invalid matrix 'affine_matrix.0': rows * cols does not match the number of elements."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case parses into a fresh record.
        std::vector<u8> bytes = bytesOf(c.text);
        CalibratorParameters p;
        const auto outcome = run([&] { return jsonDataToParam(bytes, p); });
        EXPECT_FALSE(outcome.result);
        ASSERT_EQ(outcome.errors.size(), 2u); // the message and the blank line of its own line feed
        EXPECT_EQ(outcome.errors[0].substr(0, c.error.size()), c.error) << outcome.errors[0];
        EXPECT_EQ(outcome.errors[1], "");
    }
}

TEST(CalibrationData, DocumentWithoutFrameCameraFailsAfterTheEventCameraWasRead)
{
    // Camera "1" is left out, so the call fails only after camera "0" has been read.
    std::vector<u8> bytes = bytesOf(document(kDist + R"(, "rotation": [1, 2])", ""));
    CalibratorParameters p;
    const auto outcome = run([&] { return jsonDataToParam(bytes, p); });
    EXPECT_FALSE(outcome.result);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors[0], "Error: Missing 'frame_size' field.");
    // Nothing is undone: the values from camera "0" stay in the record, while the aps width keeps
    // the 0 of a new record.
    EXPECT_EQ(p.camera_serial, "S");
    EXPECT_EQ(p.dvsCols, 1280);
    EXPECT_EQ(p.dvsRows, 720);
    EXPECT_EQ(p.dist_coeffs.data, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(p.rotation, (std::vector<double>{1, 2}));
    EXPECT_EQ(p.apsCols, 0);
}

TEST(CalibrationData, MissingPartsReadAsEmpty)
{
    // A matrix without "data" has no elements; without "rows" (or "type") it has 0 of them.
    std::vector<u8> bytes = bytesOf(document(R"("dist_coeffs": {"cols": 4}, "affine_matrix": null, "translation": null)",
        R"({"frame_size": {"cols": 0, "rows": 65535}, "affine_matrix": {"0": {"rows": 0, "cols": 0, "type": 5}}})",
        R"({"cols": 65535, "rows": 0})", R"("")", R"({"rows": 0, "cols": 7, "type": 6})"));
    // The prefilled values show that the reader replaces them. Translation is null, so it must end
    // empty. The preset affine key "1" must give way to camera "1"'s single "0" entry.
    CalibratorParameters p;
    p.translation = {1};
    p.affine_matrix["1"] = {};
    const auto outcome = run([&] { return jsonDataToParam(bytes, p); });
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.errors.empty());
    // The camera matrix has 0 rows and 7 columns, and 0 * 7 = 0 matches its missing data.
    // dist_coeffs gives only cols, so its rows and type read as 0.
    EXPECT_EQ(p.camera_matrix, (CalibratorMatrix{0, 7, 6, {}}));
    EXPECT_EQ(p.dist_coeffs, (CalibratorMatrix{0, 4, 0, {}}));
    EXPECT_TRUE(p.translation.empty());
    EXPECT_TRUE(p.rotation.empty());
    ASSERT_EQ(p.affine_matrix.size(), 1u);
    EXPECT_EQ(p.affine_matrix.at("0").type, 5);
    // 65535 is accepted as a size, and so are 0 and an empty serial.
    EXPECT_EQ(p.dvsCols, 65535);
    EXPECT_EQ(p.apsRows, 65535);
}

TEST(CalibrationData, LogsWhatItRead)
{
    std::vector<u8> bytes = bytesOf(document(kDist));
    CalibratorParameters p;
    test::CapturedStdout out;
    ASSERT_TRUE(jsonDataToParam(bytes, p));
    std::vector<std::string> messages;
    for (const auto& line : out.lines()) {
        // "[info] " is seven characters long, so what follows it is the message.
        messages.push_back(line.substr(line.find("[info] ") + 7));
    }
    // Each resolution prints cols first, then rows.
    EXPECT_EQ(messages, (std::vector<std::string>{"Camera Serial: S", "Dvs Resolution: 1280, 720", "Aps Resolution: 3840, 2160"}));
}

} // namespace
} // namespace tavrion
