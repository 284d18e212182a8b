/*
 * Locates the frame bar and the two event stripes in a fused picture. frameBar counts bright grey
 * pixels per column below the stamp rows. stripeEnd counts pixels of one colour per column.
 * alignment searches for each stripe near the bar's edge of the same polarity and measures the
 * signed distance with past.
 */
#include "FusedBar.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fusedbar {

namespace {

// The frame's first rows carry the simulation's stamp, not the scene.
constexpr int kFirstSceneRow = 20;

bool brightGrey(QRgb p)
{
    const int r = qRed(p);
    const int g = qGreen(p);
    const int b = qBlue(p);
    // Every channel is at least 235 and the channels differ by at most 12: (240,245,250) passes
    // with a spread of 10, (240,250,255) fails with 15.
    return std::min({r, g, b}) >= 235 && std::max({r, g, b}) - std::min({r, g, b}) <= 12;
}

// `column` past `edge` along the motion, in (-width / 2, width / 2].
int past(int column, int edge, int width)
{
    // The double modulo keeps d in [0, width) for negative differences: width 100, column 5, edge
    // 95 gives 10; column 95, edge 5 gives 90, which becomes -10.
    int d = ((column - edge) % width + width) % width;
    return d > width / 2 ? d - width : d;
}

} // namespace

std::string Alignment::describe() const
{
    return "frame bar " + std::to_string(bar.trailing) + ".." + std::to_string(bar.leading) + ", OFF stripe ends at " +
           std::to_string(offEnd) + " (" + std::to_string(offPast) + " past), ON stripe at " + std::to_string(onEnd) +
           " (" + std::to_string(onPast) + " past)";
}

std::optional<Bar> frameBar(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int rows = image.height() - kFirstSceneRow;
    if (width == 0 || rows <= 0) {
        return std::nullopt;
    }
    std::vector<int> bright(std::size_t(width), 0);
    for (int y = kFirstSceneRow; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            bright[std::size_t(x)] += brightGrey(line[x]);
        }
    }
    std::vector<bool> inBar(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // A column belongs to the bar when over half its scene rows are bright grey: 51 of 100
        // rows.
        inBar[std::size_t(x)] = bright[std::size_t(x)] * 2 > rows;
    }
    // With every column in the bar there is no edge to measure.
    if (std::all_of(inBar.begin(), inBar.end(), [](bool b) { return b; })) {
        return std::nullopt;
    }
    // Runs start after a column outside the bar; walking from one such column sees each run whole.
    const int outside = int(std::find(inBar.begin(), inBar.end(), false) - inBar.begin());
    std::optional<Bar> longest;
    int longestLength = 0;
    int length = 0;
    for (int i = 1; i <= width; ++i) {
        const int x = (outside + i) % width;
        if (inBar[std::size_t(x)]) {
            ++length;
            if (length > longestLength) {
                longestLength = length;
                // The start column wraps: with width 100, a run of 5 ending at column 2 starts at
                // 98. Strict > keeps the first of equal runs.
                longest = Bar{(x - length + 1 + width) % width, x};
            }
        } else {
            length = 0;
        }
    }
    return longest;
}

std::optional<int> stripeEnd(const QImage& picture, const QColor& colour, int near)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    if (width == 0) {
        return std::nullopt;
    }
    // Alpha is forced opaque on both sides, so only RGB is compared.
    const QRgb wanted = colour.rgb() | 0xff000000u;
    std::vector<int> count(std::size_t(width), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            count[std::size_t(x)] += (line[x] | 0xff000000u) == wanted;
        }
    }
    const int peak = *std::max_element(count.begin(), count.end());
    if (peak == 0) {
        return std::nullopt;
    }
    // d runs from width/2 down, so the first match is the farthest along the motion: width 100,
    // near 40 checks column 90 first and column 91 last.
    for (int d = width / 2; d > -width / 2; --d) {
        const int x = ((near + d) % width + width) % width;
        // With a peak of 30, a column needs 15 pixels of the colour.
        if (count[std::size_t(x)] * 2 >= peak) {
            return x;
        }
    }
    return std::nullopt;
}

std::optional<Alignment> alignment(const QImage& picture, const QColor& on, const QColor& off)
{
    const auto bar = frameBar(picture);
    if (!bar) {
        return std::nullopt;
    }
    // The ON stripe is searched around the leading edge, the OFF stripe around the trailing edge.
    const auto onEnd = stripeEnd(picture, on, bar->leading);
    const auto offEnd = stripeEnd(picture, off, bar->trailing);
    if (!onEnd || !offEnd) {
        return std::nullopt;
    }
    Alignment a;
    a.bar = *bar;
    a.onEnd = *onEnd;
    a.offEnd = *offEnd;
    a.onPast = past(*onEnd, bar->leading, picture.width());
    a.offPast = past(*offEnd, bar->trailing, picture.width());
    return a;
}

} // namespace fusedbar
