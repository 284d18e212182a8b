#pragma once

// Reads a fused picture of the simulated combined camera's scene: the frame's bright bar and the
// events' stripes drawn over it (ON where the bar's leading edge moved, OFF where its trailing
// edge did), each found per column over all rows below the frame's stamp.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace fusiontest {

struct FusedStripes {
    int trailing = 0; // the frame's bar: first and last column, wrapping past the right border
    int leading = 0;
    // Where each stripe ends, in columns past the bar's edge; nothing where the stripe's end lies
    // by the picture's border (the scene's runs stop at the last column: they do not wrap).
    std::optional<int> offPastTrailing;
    std::optional<int> onPastLeading;
};

// ON and OFF must be colours no grey pixel of the frame has.
inline std::optional<FusedStripes> readFusedStripes(const QImage& picture, QColor on, QColor off, std::string& why)
{
    const int width = picture.width();
    const int height = picture.height();
    constexpr int kFirstRow = 16; // below the stamp's blocks
    std::vector<int> bright(static_cast<std::size_t>(width), 0);
    std::vector<int> onCount(static_cast<std::size_t>(width), 0);
    std::vector<int> offCount(static_cast<std::size_t>(width), 0);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = kFirstRow; y < height; ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const QColor c(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
            if (c == on) {
                ++onCount[std::size_t(x)];
            } else if (c == off) {
                ++offCount[std::size_t(x)];
            } else if (std::min({c.red(), c.green(), c.blue()}) >= 235) {
                ++bright[std::size_t(x)];
            }
        }
    }
    const auto at = [width](int x) { return std::size_t((x % width + width) % width); };
    std::vector<bool> bar(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const int open = height - kFirstRow - onCount[at(x)] - offCount[at(x)];
        bar[at(x)] = open > 0 && 2 * bright[at(x)] >= open;
    }
    FusedStripes found;
    int starts = 0;
    int ends = 0;
    for (int x = 0; x < width; ++x) {
        if (bar[at(x)] && !bar[at(x - 1)]) {
            found.trailing = x;
            ++starts;
        }
        if (bar[at(x)] && !bar[at(x + 1)]) {
            found.leading = x;
            ++ends;
        }
    }
    if (starts != 1 || ends != 1) {
        why = "the frame shows " + std::to_string(starts) + " bars";
        return std::nullopt;
    }
    // The scene draws an edge's events as short runs along rows, each starting on the column where
    // the edge was and reaching up to 16 columns on: a stripe is a band of columns one frame
    // period of the bar's way wide, whose count of events falls off past the newest runs. It ends
    // at the last column, walking on from inside it, whose count (over three columns) still holds
    // half of the usual one 10 to 30 columns before the bar's edge (where the stripe is whole when
    // its last 20 ms of events arrived); the scene's noise, single events anywhere, stays far below.
    constexpr int kBefore = 30;
    constexpr int kAfter = 40;
    const auto endPast = [&](const std::vector<int>& count, int edge, const char* name) -> std::optional<int> {
        const auto over3 = [&](int x) { return count[at(x - 1)] + count[at(x)] + count[at(x + 1)]; };
        std::vector<int> inside;
        for (int d = -kBefore; d <= -10; ++d) {
            inside.push_back(over3(edge + d));
        }
        std::nth_element(inside.begin(), inside.begin() + std::ptrdiff_t(inside.size() / 2), inside.end());
        const int usual = inside[inside.size() / 2];
        if (usual < 9) {
            why = std::string("no ") + name + " stripe";
            return std::nullopt;
        }
        // Sparse events (the sanitized builds slow the scene) leave chance dips inside a stripe:
        // it ends only where the next column and the one three further on both fall below half.
        const auto holds = [&](int x) { return 2 * over3(x) >= usual; };
        int d = -10;
        while (d < kAfter && (holds(edge + d + 1) || holds(edge + d + 4))) {
            ++d;
        }
        return d;
    };
    const auto byTheBorder = [&](int edge) { return edge - kBefore - 1 < 0 || edge + kAfter + 4 >= width; };
    for (const auto& [count, edge, name, end] :
         {std::tuple{&offCount, found.trailing, "OFF", &found.offPastTrailing},
          std::tuple{&onCount, found.leading, "ON", &found.onPastLeading}}) {
        if (byTheBorder(edge)) {
            continue;
        }
        *end = endPast(*count, edge, name);
        if (!*end) {
            return std::nullopt;
        }
    }
    return found;
}

} // namespace fusiontest
