// The calibration JSON: any bytes give true or false and never an exception, and a calibration
// that was read writes and reads back the same (when it can be written: finite numbers, and
// affine matrices only towards the cameras "0" and "1").
#include <cmath>
#include <exception>

#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "tavrion/JsonUtils.h"
#include "tavrion/Logger.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

bool finite(const std::vector<double>& values)
{
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

bool writable(const CalibratorParameters& p)
{
    if (!finite(p.camera_matrix.data) || !finite(p.dist_coeffs.data) || !finite(p.rotation) || !finite(p.translation)) {
        return false;
    }
    for (const auto& [key, matrix] : p.affine_matrix) {
        if ((key != "0" && key != "1") || !finite(matrix.data)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static const bool quiet = [] {
        Logger::Instance().setLogLevel(Critical);
        return true;
    }();
    (void)quiet;
    std::vector<u8> bytes(data, data + size);
    CalibratorParameters params;
    bool read = false;
    try {
        read = jsonDataToParam(bytes, params);
    } catch (const std::exception& e) {
        fail(std::string("jsonDataToParam threw: ") + e.what());
    }
    if (!read || !writable(params)) {
        return 0;
    }
    const std::string path = ScratchFolder::instance().file("calibration.json");
    check(paramToJsonFile(params, path), "a calibration that was read cannot be written");
    CalibratorParameters back;
    check(jsonFileToParam(path, back), "a written calibration does not read back");
    check(back == params, "a written calibration reads back different");
    return 0;
}
