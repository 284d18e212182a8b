#pragma once

#include <array>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion::sim {

// Row-major [a b c; d e f]: event pixel (x, y) lies at frame pixel (a·x + b·y + c, d·x + e·y + f).
using EventToFrameMatrix = std::array<double, 6>;

// What the combined camera's frame sensor sees of the synthetic scene, as NV12: a grey picture
// with a brighter band, and the scene's moving bar where the event-to-frame matrix puts the bar
// the events show. The picture stays grey-scale (neutral chroma).
//
// Frames reuse their pictures, so only the bar is repainted: each picture remembers the runs it
// painted and the next paint restores just those. The stamp rows (0 to StampBlockPixels - 1) are
// never painted.
class TAVRION_HAL_EXPORT FusionFramePainter {
public:
    static constexpr EventToFrameMatrix DefaultMatrix{3, 0, 0, 0, 3, 0};
    static constexpr u8 BaseLuma = 128;
    static constexpr u8 BandLuma = 200;
    static constexpr u8 BarLuma = 235;
    static constexpr u8 NeutralChroma = 128;
    static constexpr int BandRows = 64; // from the middle row down

    // Columns [begin, end) of one luma row.
    struct Run {
        int row = 0;
        int begin = 0;
        int end = 0;
    };
    struct Picture {
        std::vector<u8> nv12;
        std::vector<Run> bar; // what paintBar painted last
    };

    // The frame's size, and the event grid's the bar moves on (as the scene's generator has it).
    FusionFramePainter(int frameWidth, int frameHeight, u16 eventWidth, u16 eventHeight);

    // The picture without a bar.
    Picture basePicture() const;
    u8 baseLuma(int row) const;
    // The bar of time `timeUs` in place of the one the picture shows. The frame pixels painted are
    // those whose centre maps back into the bar's event columns (all event rows); a singular matrix
    // puts the bar nowhere.
    void paintBar(Picture& picture, const EventToFrameMatrix& eventToFrame, u64 timeUs) const;

private:
    int width_;
    int height_;
    u16 eventWidth_;
    u16 eventHeight_;
};

} // namespace tavrion::sim
