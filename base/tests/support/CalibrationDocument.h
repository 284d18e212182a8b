#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileText.h"
#include "tavrion/CalibratorParameters.h"
#include "tavrion/JsonUtils.h"

namespace tavrion::testing {

// A calibration set of the combined camera (1280 x 720 events, 3840 x 2160 frames, a plain camera
// matrix, no distortion) with `eventToFrame` as its affine entry "1".
inline CalibratorParameters calibrationSet(const std::string& serial, const std::vector<double>& eventToFrame)
{
    CalibratorParameters p;
    p.camera_serial = serial;
    p.dvsCols = 1280;
    p.dvsRows = 720;
    p.apsCols = 3840;
    p.apsRows = 2160;
    p.camera_matrix = {3, 3, 6, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    p.dist_coeffs = {1, 5, 6, {0, 0, 0, 0, 0}};
    p.affine_matrix["1"] = {2, 3, 6, eventToFrame};
    return p;
}

// The set's document as the base library writes it (through a file in `dir`).
inline std::vector<u8> calibrationDocument(CalibratorParameters p, const std::filesystem::path& dir)
{
    const auto path = dir / "calibration-source.json";
    EXPECT_TRUE(paramToJsonFile(p, path.string()));
    return readBytes(path.string());
}

} // namespace tavrion::testing
