/*
 * Writes calibration parameters to a JSON file and reads them back. Writing builds one document
 * with two camera objects keyed "0" and "1". Camera "0" holds the serial, camera matrix,
 * distortion, frame size, rotation, translation and the affine matrix keyed "1". Camera "1" holds
 * its frame size and the affine matrix keyed "0". Reading parses the bytes with nlohmann::json,
 * and readDocument then fills the parameters through small readers that throw on bad input.
 * jsonDataToParam turns any exception into a logged error and a false result: CalibrationError
 * texts are logged as they are, and other exceptions get a common prefix.
 */
#include "tavrion/JsonUtils.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavrion/Logger.h"

namespace tavrion {

namespace {

using nlohmann::json;

// No calibration comes near this; it keeps a device file or a wrong path from filling memory.
constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;

// A failure whose message is already the whole log text.
struct CalibrationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Logs the message as a single error line, tagged with the caller's file and line.
void logError(const char* file, int line, const std::string& message)
{
    Logger::Instance().log_(Error, file, line, "%s\n", message.c_str());
}

json matrixToJson(const CalibratorMatrix& m)
{
    // These are the same four keys that readMatrix expects; `data` is written as a flat array of
    // numbers.
    return json{{"cols", m.cols}, {"data", m.data}, {"rows", m.rows}, {"type", m.type}};
}

json affineToJson(const CalibratorParameters& params, const std::string& target)
{
    // Only the entry for `target` is written. A missing entry becomes null, which readAffine skips
    // when reading.
    const auto it = params.affine_matrix.find(target);
    if (it == params.affine_matrix.end()) {
        return nullptr;
    }
    return json{{target, matrixToJson(it->second)}};
}

json vectorOrNull(const std::vector<double>& values)
{
    // An empty vector is written as null, and readVector reads null back as empty, so the value
    // round-trips.
    return values.empty() ? json(nullptr) : json(values);
}

json toDocument(const CalibratorParameters& params)
{
    json doc = json::object();
    // Camera "0" carries the affine matrix keyed "1" and camera "1" the one keyed "0". On reading,
    // both land in one map under those keys.
    doc["0"] = {
        {"affine_matrix", affineToJson(params, "1")},
        {"camera_matrix", matrixToJson(params.camera_matrix)},
        {"camera_serial", params.camera_serial},
        {"dist_coeffs", matrixToJson(params.dist_coeffs)},
        {"frame_size", {{"cols", params.dvsCols}, {"rows", params.dvsRows}}},
        {"rotation", vectorOrNull(params.rotation)},
        {"translation", vectorOrNull(params.translation)},
    };
    doc["1"] = {
        {"affine_matrix", affineToJson(params, "0")},
        {"frame_size", {{"cols", params.apsCols}, {"rows", params.apsRows}}},
    };
    return doc;
}

// Returns null when `object` is not an object or lacks the key. Callers can therefore probe any
// value without causing a type exception.
const json* member(const json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing key reads as 0. A non-integer throws type_error, and an integer outside i32 throws
// out_of_range; both are caught in jsonDataToParam. Unsigned values are compared as u64, so values
// above the i64 range cannot wrap into the accepted range.
i32 readInt(const json& matrix, const char* key)
{
    const json* value = member(matrix, key);
    if (!value) {
        return 0;
    }
    if (!value->is_number_integer()) {
        throw json::type_error::create(302, std::string("'") + key + "' must be an integer", value);
    }
    const bool fits = value->is_number_unsigned()
        ? value->get<u64>() <= static_cast<u64>(std::numeric_limits<i32>::max())
        : value->get<i64>() >= std::numeric_limits<i32>::min() && value->get<i64>() <= std::numeric_limits<i32>::max();
    if (!fits) {
        throw json::out_of_range::create(406, std::string("'") + key + "' is out of range", value);
    }
    // The value was checked to fit in i32 above, so it is exact here.
    return static_cast<i32>(value->get<i64>());
}

CalibratorMatrix readMatrix(const json& value, const std::string& name)
{
    if (!value.is_object()) {
        throw json::type_error::create(302, "matrix '" + name + "' must be an object", &value);
    }
    CalibratorMatrix m;
    m.rows = readInt(value, "rows");
    m.cols = readInt(value, "cols");
    m.type = readInt(value, "type");
    if (const json* data = member(value, "data")) {
        // Throws type_error if `data` is not an array of numbers.
        m.data = data->get<std::vector<double>>();
    }
    // The product is taken in 64 bits so large rows and cols cannot overflow. For example, 3 by 3
    // needs exactly nine elements, while rows 0 with no data passes as an empty matrix.
    if (m.rows < 0 || m.cols < 0 || static_cast<i64>(m.rows) * static_cast<i64>(m.cols) != static_cast<i64>(m.data.size())) {
        throw CalibrationError(
            "Error: Invalid matrix '" + name + "': rows * cols does not match the number of elements.");
    }
    return m;
}

void readAffine(const json& camera, CalibratorParameters& params)
{
    const json* affine = member(camera, "affine_matrix");
    if (!affine || affine->is_null()) {
        return;
    }
    if (!affine->is_object()) {
        throw json::type_error::create(302, "'affine_matrix' must be an object or null", affine);
    }
    // Entries are merged into the map, so a key present under both cameras ends up with camera
    // "1"'s matrix.
    for (const auto& [key, value] : affine->items()) {
        params.affine_matrix[key] = readMatrix(value, "affine_matrix." + key);
    }
}

std::vector<double> readVector(const json& camera, const char* key)
{
    const json* value = member(camera, key);
    if (!value || value->is_null()) {
        return {};
    }
    // A value that is not an array of numbers throws from get.
    return value->get<std::vector<double>>();
}

// "cols" and "rows" of a camera's frame size, each an integer in 0..65535.
void readFrameSize(const json* camera, u16& cols, u16& rows)
{
    const json* size = camera ? member(*camera, "frame_size") : nullptr;
    if (!size) {
        throw CalibrationError("Error: Missing 'frame_size' field.");
    }
    // Both values are checked before either output is written, so a bad rows value leaves cols
    // untouched.
    const auto dimension = [size](const char* key) {
        const json* value = member(*size, key);
        if (!value || !value->is_number_integer() || value->get<i64>() < 0 || value->get<i64>() > 65535) {
            throw CalibrationError("Error: Invalid 'frame_size' in JSON.");
        }
        return static_cast<u16>(value->get<i64>());
    };
    const u16 c = dimension("cols");
    const u16 r = dimension("rows");
    cols = c;
    rows = r;
}

void readDocument(const json& root, CalibratorParameters& params)
{
    auto& log = Logger::Instance();
    const json* camera0 = member(root, "0");
    if (!camera0) {
        throw CalibrationError("Error: No camera with ID '0' found in calibration data.");
    }
    const json* serial = member(*camera0, "camera_serial");
    if (!serial || !serial->is_string()) {
        throw CalibrationError("Error: Missing or invalid 'camera_serial' field.");
    }
    // Fields are assigned as they are read, so a failure partway through leaves `params` partly
    // updated.
    params.camera_serial = serial->get<std::string>();

    readFrameSize(camera0, params.dvsCols, params.dvsRows);

    const json* cameraMatrix = member(*camera0, "camera_matrix");
    if (!cameraMatrix) {
        throw CalibrationError("Error: Missing 'camera_matrix'.");
    }
    params.camera_matrix = readMatrix(*cameraMatrix, "camera_matrix");

    const json* distCoeffs = member(*camera0, "dist_coeffs");
    if (!distCoeffs) {
        throw CalibrationError("Error: Missing 'dist_coeffs'.");
    }
    params.dist_coeffs = readMatrix(*distCoeffs, "dist_coeffs");

    // Cleared before camera "0" is read, so entries from an earlier load do not survive. Camera
    // "1"'s entries are added afterwards.
    params.affine_matrix.clear();
    readAffine(*camera0, params);
    params.rotation = readVector(*camera0, "rotation");
    params.translation = readVector(*camera0, "translation");

    log.log_(Info, __FILE__, __LINE__, "Camera Serial: %s", params.camera_serial.c_str());
    log.log_(Info, __FILE__, __LINE__, "Dvs Resolution: %d, %d", params.dvsCols, params.dvsRows);

    const json* camera1 = member(root, "1");
    // readFrameSize throws when camera1 is null, which stops the dereference on the next line from
    // running for a document without camera "1".
    readFrameSize(camera1, params.apsCols, params.apsRows);
    readAffine(*camera1, params);
    log.log_(Info, __FILE__, __LINE__, "Aps Resolution: %d, %d", params.apsCols, params.apsRows);
}

} // namespace

bool paramToJsonFile(CalibratorParameters& params, std::string path)
{
    std::string text;
    try {
        // dump(4) indents by four spaces and throws on strings that are not UTF-8. The text is
        // complete before the file is opened.
        text = toDocument(params).dump(4);
    } catch (const std::exception& e) {
        // A serial that is not UTF-8 cannot be written as JSON; the file is left alone.
        logError(__FILE__, __LINE__, std::string("Error: Invalid calibration data: ") + e.what() + ".");
        return false;
    }
    // trunc discards any earlier content of the file.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error: open %s failed.\n", path.c_str());
        return false;
    }
    out << text << '\n';
    out.close();
    // A full disk shows only here, after the buffer went out.
    if (!out) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error: write %s failed.\n", path.c_str());
        return false;
    }
    return true;
}

bool jsonFileToParam(std::string path, CalibratorParameters& params)
{
    // The unique_ptr with fclose closes the file on every return path.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error: open %s failed.\n", path.c_str());
        return false;
    }
    std::vector<u8> bytes;
    u8 chunk[64 * 1024];
    std::size_t got = 0;
    // The size check follows each read, so at most 64 MiB plus one 64 KiB chunk is held before the
    // loop stops.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0 && bytes.size() <= kMaxFileSize) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // A folder opens but does not read; an endless device file is cut off.
    if (std::ferror(file.get()) || bytes.size() > kMaxFileSize) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Error: read %s failed.\n", path.c_str());
        return false;
    }
    return jsonDataToParam(bytes, params);
}

bool jsonDataToParam(std::vector<u8>& bytes, CalibratorParameters& params)
{
    try {
        // The whole buffer is parsed at once. A syntax error throws parse_error, which is caught
        // below as std::exception.
        const json root = json::parse(bytes.begin(), bytes.end());
        readDocument(root, params);
        return true;
    } catch (const CalibrationError& e) {
        logError(__FILE__, __LINE__, e.what());
    } catch (const std::exception& e) {
        logError(__FILE__, __LINE__, std::string("Error: Invalid calibration data: ") + e.what() + ".");
    }
    return false;
}

} // namespace tavrion
