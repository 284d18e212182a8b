#pragma once

#include <tavrion/ApsFrame.h>
#include <tavrion/CalibratorParameters.h>
#include <tavrion/Event2D.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tavrion {

// Maps pixels between the event grid (1280 x 720) and the frame grid (3840 x 2160 by default)
// of the combined camera, and warps colour frames onto the event grid.
//
// Threads: the matrices and grids form one immutable snapshot, replaced as a whole; a warp takes
// the snapshot and both live offsets together at its start, so a load or a save never shows a
// warp a half-replaced matrix or an offset counted twice. Offsets are atomic stores.
class Calibrator {
public:
    using Matrix = std::array<double, 6>; // row-major [a b c; d e f]

    static constexpr int kEventWidth = 1280;
    static constexpr int kEventHeight = 720;

    Calibrator();

    // Installs a set whose affine entries "1" and "0" hold six finite values each, whose event
    // grid is 1280 x 720 and whose frame grid is not empty; offsets return to 0. Anything else
    // is refused (false, logged) and leaves both the argument and the calibrator unchanged.
    bool loadCalibrationParam(CalibratorParameters& p);
    // Folds the offsets into the event-to-frame translation, recomputes the inverse, returns
    // the offsets to 0 and writes the set to `path`. True when the file was written.
    bool saveCalibrationParam(std::string& path);
    // Back to the calibration of construction, offsets 0.
    void resetToDefault();

    // The source must be a frame of the frame grid; any other size gives the black event-grid
    // frame (with the source's timestamps).
    ApsFrame mapApsToDvs(ApsFrame& frame) const;
    // Event-to-frame, in place, without offsets or bounds: truncated and kept in 16 bits.
    void mapDvsToAps(Event2D* begin, Event2D* end) const;
    void adjustAffineTranslation(double dx, double dy);
    // Leaves `out` alone when |det| < 1e-12.
    static void computeInverseAffine(const double* m, double* out);

    // Read-outs.
    Matrix eventToFrame() const;
    Matrix frameToEvent() const;
    CalibratorParameters parameters() const;
    std::pair<double, double> offsets() const { return {dx_.load(), dy_.load()}; }
    // Counts the changes of what a warp reads (loads, saves, offsets): a frame warped while it was
    // the same is the frame a warp now gives.
    std::uint64_t changes() const { return changes_.load(); }

private:
    struct Snapshot {
        CalibratorParameters params;
        Matrix eventToFrame{};
        Matrix frameToEvent{};
    };
    std::shared_ptr<const Snapshot> snapshot() const;
    static std::shared_ptr<const Snapshot> defaultSnapshot();

    mutable std::mutex mutex_; // guards snapshot_ and the pairing of it with the offsets
    std::shared_ptr<const Snapshot> snapshot_;
    std::mutex writeMutex_; // one load or save at a time
    std::atomic<double> dx_{0.0};
    std::atomic<double> dy_{0.0};
    std::atomic<std::uint64_t> changes_{0}; // counted after each change is in place
    mutable std::mutex warnMutex_;
    mutable std::set<std::pair<int, int>> warnedSizes_;
};

} // namespace tavrion
