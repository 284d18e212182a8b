#pragma once

#include <map>
#include <string>
#include <vector>

#include "tavrion/Types.h"

namespace tavrion {

// One matrix of the calibration, elements row by row.
struct CalibratorMatrix {
    i32 rows = 0;
    i32 cols = 0;
    i32 type = 0; // element type code, carried through unchanged
    std::vector<double> data;

    bool operator==(const CalibratorMatrix&) const = default;
};

// The geometric calibration between the event sensor (camera "0") and the frame sensor (camera "1").
struct CalibratorParameters {
    std::string camera_serial;
    u16 dvsCols = 0;
    u16 dvsRows = 0;
    u16 apsCols = 0;
    u16 apsRows = 0;
    CalibratorMatrix camera_matrix;
    CalibratorMatrix dist_coeffs;
    // Keyed by the target camera: "1" maps event pixels to frame pixels, "0" frame pixels to event pixels.
    std::map<std::string, CalibratorMatrix> affine_matrix;
    std::vector<double> rotation;
    std::vector<double> translation;

    bool operator==(const CalibratorParameters&) const = default;
};

} // namespace tavrion
