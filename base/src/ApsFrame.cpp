/*
 * Builds BGR frames whose pixels live in a shared byte array of width * height * 3 bytes, a size
 * recomputed by computeDataSize on every query rather than stored. A frame gets its array in one
 * of four ways: a fresh zeroed array, a zeroed array with a caller's bytes copied in, a caller's
 * pointer wrapped with a deleter that does nothing, or a shared array handed over. Copies share
 * the array; clone allocates a new one and copies the bytes.
 */
#include "tavrion/ApsFrame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tavrion {

namespace {

// The trailing () value-initialises the bytes, so a new frame is black; a size that size_t cannot
// hold throws bad_alloc instead of being truncated.
std::shared_ptr<u8[]> allocateZeroed(u64 size)
{
    if (size > static_cast<u64>(std::numeric_limits<std::size_t>::max())) {
        throw std::bad_alloc();
    }
    return std::shared_ptr<u8[]>(new u8[static_cast<std::size_t>(size)]());
}

} // namespace

u64 ApsFrame::computeDataSize(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("ApsFrame: width and height must not be negative");
    }
    // Both factors are widened before multiplying, so even INT_MAX * INT_MAX * 3 fits in 64 bits;
    // 3840 x 2160 gives 24,883,200.
    return static_cast<u64>(width) * static_cast<u64>(height) * 3u;
}

ApsFrame::ApsFrame(int width, int height, u64 beginTimestamp_, u64 endTimestamp_)
    : beginTimestamp(beginTimestamp_), endTimestamp(endTimestamp_), width_(width), height_(height),
      buffer_(allocateZeroed(computeDataSize(width, height)))
{
}

ApsFrame::ApsFrame(int width, int height, u64 beginTimestamp_, u64 endTimestamp_, u8* source, u64 size, bool copy)
    : beginTimestamp(beginTimestamp_), endTimestamp(endTimestamp_), width_(width), height_(height)
{
    const u64 frameSize = computeDataSize(width, height);
    if (copy) {
        buffer_ = allocateZeroed(frameSize);
        // A null source copies nothing and leaves the frame black; a 100-byte source for a 1x1
        // frame copies only 3 bytes.
        const u64 available = source ? std::min(size, frameSize) : 0;
        if (available > 0) {
            std::memcpy(buffer_.get(), source, static_cast<std::size_t>(available));
        }
        return;
    }
    // A frame that refers to a caller's buffer must never claim bytes beyond it.
    if (size < frameSize || (source == nullptr && frameSize > 0)) {
        throw std::invalid_argument("ApsFrame: the source buffer is smaller than the frame");
    }
    // The empty deleter leaves the buffer with its owner, who must keep it alive while any copy of
    // this frame exists.
    buffer_ = std::shared_ptr<u8[]>(source, [](u8*) {});
}

ApsFrame::ApsFrame(int width, int height, u64 beginTimestamp_, u64 endTimestamp_, std::shared_ptr<u8[]> pixels,
                   u64 size)
    : beginTimestamp(beginTimestamp_), endTimestamp(endTimestamp_), width_(width), height_(height)
{
    const u64 frameSize = computeDataSize(width, height);
    if (size < frameSize || (!pixels && frameSize > 0)) {
        throw std::invalid_argument("ApsFrame: the shared buffer is smaller than the frame");
    }
    buffer_ = std::move(pixels);
}

ApsFrame::ApsFrame(const ApsFrame& other) = default;

ApsFrame& ApsFrame::operator=(const ApsFrame& other) = default;

ApsFrame::~ApsFrame() = default;

ApsFrame ApsFrame::clone() const
{
    ApsFrame copy(width_, height_, beginTimestamp, endTimestamp);
    const u64 size = getDataSize();
    // For a zero-sized frame memcpy is skipped altogether.
    if (size > 0 && buffer_) {
        std::memcpy(copy.buffer_.get(), buffer_.get(), static_cast<std::size_t>(size));
    }
    return copy;
}

u8* ApsFrame::data()
{
    return buffer_.get();
}

const u8* ApsFrame::data() const
{
    return buffer_.get();
}

u64 ApsFrame::getDataSize() const
{
    return computeDataSize(width_, height_);
}

int ApsFrame::width() const
{
    return width_;
}

int ApsFrame::height() const
{
    return height_;
}

ApsPixelType ApsFrame::pixelType() const
{
    return pixelType_;
}

} // namespace tavrion
