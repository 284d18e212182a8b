#pragma once

#include <memory>

#include "tavrion/Types.h"
#include "tavrion/tavrionbase_export.h"

namespace tavrion {

enum class ApsPixelType : u32 {
    Bgr24 = 0, // blue, green, red; rows top to bottom, stride width * 3
};

// One colour picture of the frame sensor or a frame video. Copies share the pixel buffer; clone() does not.
class TAVRION_BASE_EXPORT ApsFrame {
public:
    u64 beginTimestamp = 0;
    u64 endTimestamp = 0;

    // A new black frame of its own.
    explicit ApsFrame(int width = 3840, int height = 2160, u64 beginTimestamp = 0, u64 endTimestamp = 0);
    // Over a caller's buffer of `size` bytes: copied (shorter buffers are zero-filled) or referred to
    // without owning it (then it must hold the whole frame).
    ApsFrame(int width, int height, u64 beginTimestamp, u64 endTimestamp, u8* source, u64 size, bool copy);
    // Over a buffer of `size` bytes whose ownership it shares: the pixels live while any copy of the
    // frame does (a pooled buffer goes back to its pool after the last). It must hold the whole frame.
    ApsFrame(int width, int height, u64 beginTimestamp, u64 endTimestamp, std::shared_ptr<u8[]> pixels, u64 size);

    ApsFrame(const ApsFrame& other);
    ApsFrame& operator=(const ApsFrame& other);
    ~ApsFrame();

    ApsFrame clone() const;

    u8* data();
    const u8* data() const;
    u64 getDataSize() const;
    int width() const;
    int height() const;
    ApsPixelType pixelType() const;

    // Bytes of a BGR frame of this size, in 64 bits; throws std::invalid_argument for a negative size.
    static u64 computeDataSize(int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
    ApsPixelType pixelType_ = ApsPixelType::Bgr24;
    std::shared_ptr<u8[]> buffer_;
};

} // namespace tavrion
