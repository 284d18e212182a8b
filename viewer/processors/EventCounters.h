#pragma once

#include <tavrion/Event2D.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

// Per-pixel, per-polarity event counters of one picture, and the drawing of them in a colour
// scheme. Plain data: the processors guard it with their own locks.
//
// The counter of (x, y, p) is element (y * width + x) * 2 + p, computed in 32-bit signed
// arithmetic; an index outside the buffer is dropped, so an x past the width lands on the next
// row. A counter stops at the rule's cap (kCountCap unless set).
class EventCounters {
public:
    static constexpr std::uint16_t kCountCap = 3;

    // The cap (1 to 15) and which colour a tie of non-zero counts takes.
    struct Rule {
        std::uint16_t cap = kCountCap;
        bool tieIsOn = false;
    };

    struct Colours {
        QColor on;         // more polarity-1 than polarity-0 events
        QColor off;        // any polarity-0 events otherwise (ties included)
        QColor background; // no events
    };

    EventCounters() = default;
    EventCounters(int width, int height) { resize(width, height); }
    EventCounters(int width, int height, Rule rule) : rule_(rule) { resize(width, height); setRule(rule); }

    void setRule(Rule rule);
    Rule rule() const { return rule_; }

    // width * height * 2 zeros; a non-positive size gives an empty buffer.
    void resize(int width, int height);
    void clear();
    void add(const tavrion::Event2D* begin, const tavrion::Event2D* end);
    void swap(EventCounters& other) noexcept;

    // Draws into `image` (RGB888, width x height; rebuilt when it is not), background first.
    void draw(QImage& image, const Colours& colours) const;
    // The same, zeroing each row once drawn: one pass leaves the buffer ready to fill again.
    void drawAndClear(QImage& image, const Colours& colours);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint16_t at(int x, int y, int polarity) const;
    const std::vector<std::uint16_t>& data() const { return counts_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint16_t> counts_;
    Rule rule_;
};
