/*
 * Writes a stamp into the top left of an NV12 frame as a row of square blocks, one per bit, each
 * dark or bright. The bits are four marker bits, then 32 counter bits, then edgeUs bits up to
 * StampBits, and the chroma under the blocks is set neutral. Reading averages each block's centre
 * from NV12 luma or from BGR, and rejects frames whose marker does not match.
 */
#include "tavrion/FusionFrameStamp.h"

#include <cstring>
#include <functional>

namespace tavrion::sim {

namespace {

constexpr u8 Dark = 16;
constexpr u8 Bright = 235;
constexpr bool Marker[4] = {true, false, true, false};

bool fits(int width, int height)
{
    // Requires even sizes, a width that holds every block and a height of at least one block.
    return width >= StampMinimumWidth && height >= StampBlockPixels && width % 2 == 0 && height % 2 == 0;
}

bool bitOf(const FusionFrameStamp& stamp, int i)
{
    if (i < 4) {
        return Marker[i];
    }
    if (i < 36) {
        // Bits 4 to 35 carry counter bits 0 to 31; later bits carry edgeUs from its bit 0.
        return ((stamp.counter >> (i - 4)) & 1u) != 0;
    }
    return ((stamp.edgeUs >> (i - 36)) & 1u) != 0;
}

// Averages the brightness of each block's centre and decodes the bits.
std::optional<FusionFrameStamp> decode(const std::function<int(int x, int y)>& brightness)
{
    FusionFrameStamp stamp;
    const int inset = StampBlockPixels / 4;
    for (int i = 0; i < StampBits; ++i) {
        int sum = 0;
        int n = 0;
        // Every second pixel inside a quarter-block inset is sampled, keeping block edges out of
        // the average.
        for (int y = inset; y < StampBlockPixels - inset; y += 2) {
            for (int x = i * StampBlockPixels + inset; x < (i + 1) * StampBlockPixels - inset; x += 2) {
                sum += brightness(x, y);
                ++n;
            }
        }
        // 128 lies between Dark and Bright, so moderate blur or noise still decodes.
        const bool bit = sum / n > 128;
        if (i < 4) {
            // A uniform frame gives equal bits and so fails the alternating marker.
            if (bit != Marker[i]) {
                return std::nullopt;
            }
        } else if (i < 36) {
            stamp.counter |= static_cast<u64>(bit) << (i - 4);
        } else {
            stamp.edgeUs |= static_cast<u64>(bit) << (i - 36);
        }
    }
    return stamp;
}

} // namespace

bool writeFusionFrameStamp(u8* nv12, int width, int height, const FusionFrameStamp& stamp)
{
    if (nv12 == nullptr || !fits(width, height)) {
        return false;
    }
    const size_t w = static_cast<size_t>(width);
    u8* chroma = nv12 + w * static_cast<size_t>(height);
    for (int i = 0; i < StampBits; ++i) {
        const u8 value = bitOf(stamp, i) ? Bright : Dark;
        const size_t x0 = static_cast<size_t>(i) * StampBlockPixels;
        for (size_t y = 0; y < StampBlockPixels; ++y) {
            std::memset(nv12 + y * w + x0, value, StampBlockPixels);
        }
        for (size_t y = 0; y < StampBlockPixels / 2; ++y) {
            // Each NV12 chroma row holds w interleaved U/V bytes covering two luma rows. Half as
            // many rows at the same offset therefore cover the block, with 128 neutral for both U
            // and V.
            std::memset(chroma + y * w + x0, 128, StampBlockPixels);
        }
    }
    return true;
}

std::optional<FusionFrameStamp> readFusionFrameStampNv12(const u8* nv12, int width, int height)
{
    if (nv12 == nullptr || !fits(width, height)) {
        return std::nullopt;
    }
    const size_t w = static_cast<size_t>(width);
    return decode([&](int x, int y) { return static_cast<int>(nv12[static_cast<size_t>(y) * w + static_cast<size_t>(x)]); });
}

std::optional<FusionFrameStamp> readFusionFrameStampBgr(const u8* bgr, int width, int height)
{
    if (bgr == nullptr || !fits(width, height)) {
        return std::nullopt;
    }
    const size_t w = static_cast<size_t>(width);
    return decode([&](int x, int y) {
        const u8* p = bgr + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3;
        // Brightness from BGR is the plain mean of the three channels.
        return (p[0] + p[1] + p[2]) / 3;
    });
}

} // namespace tavrion::sim
