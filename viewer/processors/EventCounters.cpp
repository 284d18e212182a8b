/*
 * Counts events per pixel and polarity in a flat buffer of 16-bit counters, two per pixel, and
 * paints them into an RGB image through a 256-entry table that maps each pair of capped counts to
 * background, on or off. resize sets the grid and zeroes the buffer, and add accumulates into it.
 * draw paints the counts; drawAndClear also zeroes each row as it goes, so the next fill starts
 * from nothing. swap trades whole buffers, so a filler and a drawer can exchange them under one
 * lock without copying.
 */
#include "EventCounters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

void EventCounters::resize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // The product is taken in 64 bits so width times height cannot overflow int; a zero area or a
    // count above INT32_MAX leaves the buffer empty, and add then drops every event.
    const std::int64_t n = std::int64_t(width_) * height_ * 2;
    counts_.assign(n > 0 && n <= INT32_MAX ? std::size_t(n) : 0, 0);
}

void EventCounters::setRule(Rule rule)
{
    // Drawing packs each counter into four bits, so the cap stays at 15 or below; a cap of 0
    // becomes 1.
    rule_.cap = std::clamp<std::uint16_t>(rule.cap, 1, 15);
    rule_.tieIsOn = rule.tieIsOn;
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
    const std::uint16_t cap = rule_.cap;
    for (const tavrion::Event2D* e = begin; e != end; ++e) {
        // Unsigned 32-bit arithmetic gives the same index as the signed form for every index
        // that lies in the buffer; anything else wraps far past it and is dropped.
        const std::uint32_t index = (std::uint32_t(e->y) * width + e->x) * 2u + e->polarity;
        // Example: width 1280 and event (x 5, y 2, polarity 1) give (2 * 1280 + 5) * 2 + 1 = 5131.
        // A counter at the cap stays there.
        if (index < size && counts[index] < cap) {
            ++counts[index];
        }
    }
}

void EventCounters::swap(EventCounters& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    counts_.swap(other.counts_);
    std::swap(rule_, other.rule_);
}

std::uint16_t EventCounters::at(int x, int y, int polarity) const
{
    const std::int64_t index = (std::int64_t(y) * width_ + x) * 2 + polarity;
    return index >= 0 && index < std::int64_t(counts_.size()) ? counts_[std::size_t(index)] : 0;
}

namespace {

// Colour index per capped (c0, c1), four bits each: 0 background, 1 on, 2 off.
using ColourTable = std::array<std::uint8_t, 256>;
// Example without ties on: counts (c0 2, c1 2) give off, (0, 1) on and (0, 0) background; with
// ties on, (2, 2) becomes on, while (0, 0) stays background because c1 must be positive.
constexpr ColourTable makeColourTable(bool tieIsOn)
{
    ColourTable table{};
    for (int c0 = 0; c0 < 16; ++c0) {
        for (int c1 = 0; c1 < 16; ++c1) {
            const bool on = c1 > c0 || (tieIsOn && c1 == c0 && c1 > 0);
            table[std::size_t(c0 * 16 + c1)] = on ? 1 : (c0 > 0 ? 2 : 0);
        }
    }
    return table;
}
constexpr ColourTable kTieOff = makeColourTable(false);
constexpr ColourTable kTieOn = makeColourTable(true);

template <bool Clear>
void drawRows(const EventCounters& counters, std::uint16_t* counts, QImage& image, const EventCounters::Colours& colours)
{
    const int width = counters.width();
    const int height = counters.height();
    // A matching image is reused; otherwise it is rebuilt here, and a failed allocation leaves a
    // null image, so nothing is drawn.
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB888) {
        image = QImage(width, height, QImage::Format_RGB888);
    }
    if (image.isNull()) {
        return;
    }
    const auto rgb = [](const QColor& c) {
        return std::array<std::uint8_t, 3>{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
    };
    const std::array<std::array<std::uint8_t, 3>, 3> palette = {rgb(colours.background), rgb(colours.on), rgb(colours.off)};
    const ColourTable& colourOf = counters.rule().tieIsOn ? kTieOn : kTieOff;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = image.scanLine(y);
        std::uint16_t* row = counts + std::size_t(y) * std::size_t(width) * 2;
        for (int x = 0; x < width; ++x) {
            // Counters never pass the cap, so each fits in four bits.
            const unsigned key = (unsigned(row[2 * x]) & 15u) * 16u + (unsigned(row[2 * x + 1]) & 15u);
            const auto& colour = palette[colourOf[key]];
            line[3 * x] = colour[0];
            line[3 * x + 1] = colour[1];
            line[3 * x + 2] = colour[2];
        }
        if constexpr (Clear) {
            std::memset(row, 0, std::size_t(width) * 2 * sizeof(std::uint16_t));
        }
    }
}

} // namespace

void EventCounters::draw(QImage& image, const Colours& colours) const
{
    // The const_cast lets both callers share one template; with Clear false the rows are only
    // read.
    drawRows<false>(*this, const_cast<std::uint16_t*>(counts_.data()), image, colours);
}

void EventCounters::drawAndClear(QImage& image, const Colours& colours)
{
    drawRows<true>(*this, counts_.data(), image, colours);
}
