/*
 * Holds the mapping between the frame grid and the event grid as a shared immutable snapshot of
 * the parameters and both matrices, next to two atomic translation offsets. Loads, saves and
 * resets build a new snapshot, then swap it in under writeMutex_ and mutex_, zero the offsets and
 * count a change. The warp and the event mapping copy the snapshot under mutex_ and then work
 * without locks. Only the warp adds the live offsets, and only a save folds them into the
 * matrices.
 */
#include "Calibrator.h"

#include <tavrion/JsonUtils.h>
#include <tavrion/RowSplit.h>

#include <QDebug>

#include <cmath>
#include <cstdint>
#include <cstring>

// This unit is built with floating-point contraction off: a fused multiply-add would move the
// truncation of border pixels.

namespace tavrion {

namespace {

constexpr double kDefaultScale = 3.351724137931035;
constexpr double kDefaultInverseScale = 0.29835390946502055;
constexpr i32 kDefaultMatrixType = 6;

// Truncation toward zero into 32 bits; false when the value does not fit (NaN included).
bool truncate32(double v, std::int32_t& out)
{
    // The negated test also rejects NaN, since every comparison with NaN is false. The bounds are
    // exclusive, so anything inside truncates into range: -2147483648.7 gives INT32_MIN and
    // 2147483647.9 gives INT32_MAX.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// True only when the named entry exists and holds exactly six values, none infinite or NaN;
// toMatrix relies on the count.
bool sixFinite(const CalibratorParameters& p, const char* key)
{
    const auto it = p.affine_matrix.find(key);
    if (it == p.affine_matrix.end() || it->second.data.size() != 6) {
        return false;
    }
    for (double v : it->second.data) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// What one warp reads besides the pixels.
struct WarpPass {
    const u8* src;
    u8* dst;
    int C, W, H;
    double a, b, c, d, e, f, dx, dy;
};

// Rows [firstRow, lastRow) of a warp. The pass is copied in: the byte stores may alias anything, so
// values read through a reference would be loaded again for every pixel.
void warpRows(const WarpPass pass, int firstRow, int lastRow)
{
    const u8* const src = pass.src;
    u8* const dst = pass.dst;
    const int C = pass.C, W = pass.W, H = pass.H;
    const double a = pass.a, b = pass.b, c = pass.c, d = pass.d, e = pass.e, f = pass.f, dx = pass.dx, dy = pass.dy;
    for (int y = firstRow; y < lastRow; ++y) {
        const double yd = double(y);
        for (int x = 0; x < C; ++x) {
            const double xd = double(x);
            // The sum order is fixed. With the default matrix and zero offsets, x = 100, y = 0
            // gives fx = 335.17 - 225.10 = 110.07, read from frame column 110; x = 0 gives a
            // negative fx and is skipped.
            const double fx = ((yd * b + xd * a) + c) + dx;
            const double fy = ((yd * e + xd * d) + f) + dy;
            std::int32_t sx = 0;
            std::int32_t sy = 0;
            if (!truncate32(fx, sx) || !truncate32(fy, sy) || sx < 0 || sx >= W || sy < 0 || sy >= H) {
                continue;
            }
            // Indexing takes three bytes per pixel with rows packed without padding, in source and
            // destination alike.
            const std::size_t from = (std::size_t(W) * std::size_t(sy) + std::size_t(sx)) * 3;
            const std::size_t to = (std::size_t(C) * std::size_t(y) + std::size_t(x)) * 3;
            dst[to] = src[from];
            dst[to + 1] = src[from + 1];
            dst[to + 2] = src[from + 2];
        }
    }
}

Calibrator::Matrix toMatrix(const std::vector<double>& data)
{
    Calibrator::Matrix m{};
    std::memcpy(m.data(), data.data(), sizeof(m));
    return m;
}

// A missing entry is created as 2 x 3 and copies the type of the first entry in map order, or
// kDefaultMatrixType when the set has none.
void storeEntry(CalibratorParameters& p, const char* key, const Calibrator::Matrix& m)
{
    auto it = p.affine_matrix.find(key);
    if (it == p.affine_matrix.end()) {
        CalibratorMatrix entry;
        entry.rows = 2;
        entry.cols = 3;
        entry.type = kDefaultMatrixType;
        for (const auto& [name, other] : p.affine_matrix) {
            entry.type = other.type;
            break;
        }
        it = p.affine_matrix.emplace(key, entry).first;
    }
    it->second.data.assign(m.begin(), m.end());
}

} // namespace

std::shared_ptr<const Calibrator::Snapshot> Calibrator::defaultSnapshot()
{
    auto s = std::make_shared<Snapshot>();
    s->params.dvsCols = kEventWidth;
    s->params.dvsRows = kEventHeight;
    s->params.apsCols = 3840;
    s->params.apsRows = 2160;
    s->eventToFrame = {kDefaultScale, 0, -225.10344827586232, 0, kDefaultScale, -126.62068965517255};
    const double sc = kDefaultInverseScale;
    // Puts the frame's centre on the event grid's centre: tx = 640 - 1920 * sc ≈ 67.16 and ty =
    // 360 - 1080 * sc ≈ 37.78, so (1920, 1080) maps to (640, 360).
    const double tx = double(s->params.dvsCols >> 1) - double(s->params.apsCols >> 1) * sc;
    const double ty = double(s->params.dvsRows >> 1) - double(s->params.apsRows >> 1) * sc;
    s->frameToEvent = {sc, 0, tx, 0, sc, ty};
    return s;
}

Calibrator::Calibrator() : snapshot_(defaultSnapshot())
{
}

void Calibrator::resetToDefault()
{
    auto s = defaultSnapshot();
    // The lock order writeMutex_ then mutex_ matches load and save; changes_ is counted only after
    // the snapshot and the offsets are in place.
    std::lock_guard<std::mutex> write(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_ = std::move(s);
    dx_.store(0.0);
    dy_.store(0.0);
    changes_.fetch_add(1);
}

std::shared_ptr<const Calibrator::Snapshot> Calibrator::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

bool Calibrator::loadCalibrationParam(CalibratorParameters& p)
{
    // Only the first failing check is reported, so a set with bad entries "1" and "0" names only
    // "1".
    const char* reason = nullptr;
    if (!sixFinite(p, "1")) {
        reason = "affine entry \"1\" does not hold six finite values";
    } else if (!sixFinite(p, "0")) {
        reason = "affine entry \"0\" does not hold six finite values";
    } else if (p.dvsCols != kEventWidth || p.dvsRows != kEventHeight) {
        reason = "the event grid is not 1280 x 720";
    } else if (p.apsCols == 0 || p.apsRows == 0) {
        reason = "the frame grid is empty";
    }
    if (reason != nullptr) {
        qCritical().noquote() << "Calibration set refused:" << reason << "- the calibration held before stays";
        return false;
    }
    auto s = std::make_shared<Snapshot>();
    s->params = p;
    s->eventToFrame = toMatrix(p.affine_matrix.at("1").data);
    s->frameToEvent = toMatrix(p.affine_matrix.at("0").data);
    std::lock_guard<std::mutex> write(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_ = std::move(s);
    dx_.store(0.0);
    dy_.store(0.0);
    changes_.fetch_add(1);
    return true;
}

bool Calibrator::saveCalibrationParam(std::string& path)
{
    std::lock_guard<std::mutex> write(writeMutex_);
    std::shared_ptr<const Snapshot> saved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto s = std::make_shared<Snapshot>(*snapshot_);
        s->eventToFrame[2] += dx_.load();
        s->eventToFrame[5] += dy_.load();
        storeEntry(s->params, "1", s->eventToFrame);
        // When |det| is below 1e-12, the copied frame-to-event matrix stays as it was and is
        // stored as entry "0".
        computeInverseAffine(s->eventToFrame.data(), s->frameToEvent.data());
        storeEntry(s->params, "0", s->frameToEvent);
        snapshot_ = s;
        dx_.store(0.0);
        dy_.store(0.0);
        changes_.fetch_add(1);
        saved = std::move(s);
    }
    CalibratorParameters params = saved->params;
    return paramToJsonFile(params, path);
}

ApsFrame Calibrator::mapApsToDvs(ApsFrame& frame) const
{
    std::shared_ptr<const Snapshot> s;
    double dx = 0;
    double dy = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = snapshot_;
        dx = dx_.load();
        dy = dy_.load();
    }
    const int C = s->params.dvsCols;
    const int R = s->params.dvsRows;
    const int W = s->params.apsCols;
    const int H = s->params.apsRows;
    ApsFrame out(C, R, frame.beginTimestamp, frame.endTimestamp);
    if (frame.width() != W || frame.height() != H || frame.data() == nullptr) {
        std::lock_guard<std::mutex> lock(warnMutex_);
        // Each mismatched size is remembered, so a stream of wrong frames warns once per distinct
        // width x height.
        if (warnedSizes_.emplace(frame.width(), frame.height()).second) {
            qWarning().noquote() << "Frame of" << frame.width() << "x" << frame.height()
                                 << "does not match the calibration's frame grid" << W << "x" << H
                                 << "- shown black";
        }
        return out;
    }
    const Matrix& m = s->eventToFrame;
    const WarpPass pass{frame.data(), out.data(), C, W, H, m[0], m[1], m[2], m[3], m[4], m[5], dx, dy};
    // Every pixel is computed alone, so rows split between two threads give the same bytes.
    splitRows(R, R / 2, [&pass](int firstRow, int lastRow) { warpRows(pass, firstRow, lastRow); });
    return out;
}

void Calibrator::mapDvsToAps(Event2D* begin, Event2D* end) const
{
    const Matrix m = snapshot()->eventToFrame;
    // Out-of-range results saturate to INT32_MIN or INT32_MAX and NaN becomes 0 before the low 16
    // bits are kept: -1 gives 65535, 70000 gives 4464, INT32_MIN gives 0.
    const auto to16 = [](double v) {
        std::int32_t t = 0;
        if (!truncate32(v, t)) {
            t = std::isnan(v) ? 0 : (v < 0 ? INT32_MIN : INT32_MAX);
        }
        return u16(std::uint32_t(t) & 0xFFFFu);
    };
    for (Event2D* ev = begin; ev != end; ++ev) {
        // Both coordinates are read before either is written, since the new y needs the old x.
        const double x = ev->x;
        const double y = ev->y;
        ev->x = to16(m[0] * x + m[1] * y + m[2]);
        ev->y = to16(m[3] * x + m[4] * y + m[5]);
    }
}

void Calibrator::adjustAffineTranslation(double dx, double dy)
{
    // Stored without mutex_. The offsets add to the translation until a save folds them in or a
    // load or reset zeroes them.
    dx_.store(dx);
    dy_.store(dy);
    changes_.fetch_add(1);
}

// Inverts the 2 x 2 part and maps the translation back through it, so out[2] and out[5] must
// follow the linear terms. For m = {2, 0, 10, 0, 2, 20}: det is 4 and out = {0.5, 0, -5, 0, 0.5,
// -10}.
void Calibrator::computeInverseAffine(const double* m, double* out)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
    const double det = e * a - d * b;
    if (std::fabs(det) < 1e-12) {
        return;
    }
    const double r = 1.0 / det;
    out[0] = r * e;
    out[1] = -b * r;
    out[3] = -d * r;
    out[4] = r * a;
    out[2] = -(out[1] * f + out[0] * c);
    out[5] = -(out[4] * f + out[3] * c);
}

// Returns the stored matrix, without the live offsets.
Calibrator::Matrix Calibrator::eventToFrame() const
{
    return snapshot()->eventToFrame;
}

Calibrator::Matrix Calibrator::frameToEvent() const
{
    return snapshot()->frameToEvent;
}

CalibratorParameters Calibrator::parameters() const
{
    return snapshot()->params;
}

} // namespace tavrion
