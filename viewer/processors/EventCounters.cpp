#include "EventCounters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

void EventCounters::resize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const std::int64_t n = std::int64_t(width_) * height_ * 2;
    counts_.assign(n > 0 && n <= INT32_MAX ? std::size_t(n) : 0, 0);
}

void EventCounters::clear()
{
    std::memset(counts_.data(), 0, counts_.size() * sizeof(std::uint16_t));
}

void EventCounters::add(const tavrion::Event2D* begin, const tavrion::Event2D* end)
{
    std::uint16_t* counts = counts_.data();
    const std::uint32_t size = std::uint32_t(counts_.size());
    const std::uint32_t width = std::uint32_t(width_);
    for (const tavrion::Event2D* e = begin; e != end; ++e) {
        // Unsigned 32-bit arithmetic gives the same index as the signed form for every index
        // that lies in the buffer; anything else wraps far past it and is dropped.
        const std::uint32_t index = (std::uint32_t(e->y) * width + e->x) * 2u + e->polarity;
        if (index < size && counts[index] < kCountCap) {
            ++counts[index];
        }
    }
}

void EventCounters::swap(EventCounters& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    counts_.swap(other.counts_);
}

std::uint16_t EventCounters::at(int x, int y, int polarity) const
{
    const std::int64_t index = (std::int64_t(y) * width_ + x) * 2 + polarity;
    return index >= 0 && index < std::int64_t(counts_.size()) ? counts_[std::size_t(index)] : 0;
}

void EventCounters::draw(QImage& image, const Colours& colours) const
{
    if (image.width() != width_ || image.height() != height_ || image.format() != QImage::Format_RGB888) {
        image = QImage(width_, height_, QImage::Format_RGB888);
    }
    if (image.isNull()) {
        return;
    }
    const auto rgb = [](const QColor& c) {
        return std::array<std::uint8_t, 3>{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
    };
    const auto on = rgb(colours.on);
    const auto off = rgb(colours.off);
    const auto bg = rgb(colours.background);
    const std::uint16_t* counts = counts_.data();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* line = image.scanLine(y);
        const std::uint16_t* row = counts + std::size_t(y) * width_ * 2;
        for (int x = 0; x < width_; ++x) {
            const std::uint16_t c0 = row[2 * x];
            const std::uint16_t c1 = row[2 * x + 1];
            const auto& colour = c1 > c0 ? on : (c0 > 0 ? off : bg);
            line[3 * x] = colour[0];
            line[3 * x + 1] = colour[1];
            line[3 * x + 2] = colour[2];
        }
    }
}
