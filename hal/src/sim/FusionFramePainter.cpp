#include "tavrion/FusionFramePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "tavrion/FusionFrameStamp.h"
#include "tavrion/SyntheticEventGenerator.h"

namespace tavrion::sim {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Positions u along a frame row, [from, to).
struct Span {
    double from = -kInfinity;
    double to = kInfinity;

    void intersect(const Span& other)
    {
        from = std::max(from, other.from);
        to = std::min(to, other.to);
    }
};

// An event coordinate along a frame row: slope · u + offset.
struct Line {
    double slope = 0;
    double offset = 0;

    // Where lo <= slope · u + offset < hi.
    Span within(double lo, double hi) const
    {
        if (slope == 0) {
            return lo <= offset && offset < hi ? Span{} : Span{kInfinity, -kInfinity};
        }
        const double a = (lo - offset) / slope;
        const double b = (hi - offset) / slope;
        return slope > 0 ? Span{a, b} : Span{b, a};
    }
};

// The frame-to-event map solved by Cramer's rule: per frame row fy, the event column and row as
// lines in the frame column u. Nothing when the matrix is singular or too large to invert.
struct BackMap {
    double columnSlope, columnAtRow, columnPerRow;
    double rowSlope, rowAtRow, rowPerRow;

    static std::optional<BackMap> of(const EventToFrameMatrix& m)
    {
        const auto [a, b, c, d, e, f] = m;
        const double det = a * e - b * d;
        if (!std::isfinite(det) || std::abs(det) < 1e-12) {
            return std::nullopt;
        }
        // x = (e (u - c) - b (fy - f)) / det, y = (a (fy - f) - d (u - c)) / det
        const BackMap map{e / det, (b * f - e * c) / det, -b / det, -d / det, (d * c - a * f) / det, a / det};
        const double all[] = {map.columnSlope, map.columnAtRow, map.columnPerRow, map.rowSlope, map.rowAtRow, map.rowPerRow};
        if (!std::all_of(std::begin(all), std::end(all), [](double v) { return std::isfinite(v); })) {
            return std::nullopt;
        }
        return map;
    }

    Line column(double fy) const { return {columnSlope, columnAtRow + columnPerRow * fy}; }
    Line row(double fy) const { return {rowSlope, rowAtRow + rowPerRow * fy}; }
};

} // namespace

FusionFramePainter::FusionFramePainter(int frameWidth, int frameHeight, u16 eventWidth, u16 eventHeight)
    : width_(std::max(frameWidth, 0)), height_(std::max(frameHeight, 0)), eventWidth_(eventWidth),
      eventHeight_(eventHeight)
{
}

u8 FusionFramePainter::baseLuma(int row) const
{
    return row >= height_ / 2 && row < height_ / 2 + BandRows ? BandLuma : BaseLuma;
}

FusionFramePainter::Picture FusionFramePainter::basePicture() const
{
    const size_t w = static_cast<size_t>(width_);
    const size_t lumaBytes = w * static_cast<size_t>(height_);
    Picture picture;
    picture.nv12.assign(lumaBytes + lumaBytes / 2, NeutralChroma);
    for (int y = 0; y < height_; ++y) {
        std::memset(picture.nv12.data() + static_cast<size_t>(y) * w, baseLuma(y), w);
    }
    return picture;
}

void FusionFramePainter::paintBar(Picture& picture, const EventToFrameMatrix& eventToFrame, u64 timeUs) const
{
    u8* luma = picture.nv12.data();
    const size_t w = static_cast<size_t>(width_);
    for (const Run& run : picture.bar) {
        std::memset(luma + static_cast<size_t>(run.row) * w + static_cast<size_t>(run.begin), baseLuma(run.row),
                    static_cast<size_t>(run.end - run.begin));
    }
    picture.bar.clear();
    const auto map = BackMap::of(eventToFrame);
    if (!map || eventWidth_ == 0 || picture.nv12.size() < w * static_cast<size_t>(height_)) {
        return;
    }
    // The bar's event columns, as one or (wrapped) two spans [lo, hi).
    const SyntheticBar bar = syntheticBarAt(timeUs, eventWidth_);
    std::array<std::pair<double, double>, 2> columns{};
    size_t spans = 0;
    if (bar.trailing <= bar.leading) {
        columns[spans++] = {bar.trailing, bar.leading + 1.0};
    } else {
        columns[spans++] = {bar.trailing, eventWidth_};
        columns[spans++] = {0.0, bar.leading + 1.0};
    }
    for (int row = StampBlockPixels; row < height_; ++row) {
        const double fy = row + 0.5;
        const Span inGrid = map->row(fy).within(0, eventHeight_);
        const Line column = map->column(fy);
        for (size_t i = 0; i < spans; ++i) {
            Span centres = column.within(columns[i].first, columns[i].second);
            centres.intersect(inGrid);
            if (!(centres.from < centres.to)) {
                continue;
            }
            // Pixel x has its centre at u = x + 0.5.
            const double first = std::max(0.0, std::ceil(centres.from - 0.5));
            const double last = std::min(static_cast<double>(width_), std::ceil(centres.to - 0.5));
            if (!(first < last)) {
                continue;
            }
            const Run run{row, static_cast<int>(first), static_cast<int>(last)};
            std::memset(luma + static_cast<size_t>(row) * w + static_cast<size_t>(run.begin), BarLuma,
                        static_cast<size_t>(run.end - run.begin));
            picture.bar.push_back(run);
        }
    }
}

} // namespace tavrion::sim
