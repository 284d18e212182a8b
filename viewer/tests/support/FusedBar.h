#pragma once

#include <QColor>
#include <QImage>

#include <optional>
#include <string>

// The simulated combined camera's scene in a fused picture: the frame shows the scene's bar as
// bright grey columns, and the events' bar edges are stripes of the ON colour (its leading edge)
// and the OFF colour (its trailing edge). The bar moves towards higher columns and wraps.
namespace fusedbar {

// The frame's bar: its first (trailing) and last (leading) column.
struct Bar {
    int trailing = 0;
    int leading = 0;

    // An edge just before or after the scene's last column: the scene's bursts do not wrap, so the
    // stripe there is cut in two and says nothing of where it ends.
    bool edgeAtTheWrap(int width) const
    {
        const auto near = [width](int edge) { return edge >= width - 10 || edge < 20; };
        return near(trailing) || near(leading);
    }
};

// How far each stripe ends past the frame bar's edge of its polarity, in columns along the motion
// (negative: short of it).
struct Alignment {
    Bar bar;
    int offEnd = 0;
    int onEnd = 0;
    int offPast = 0;
    int onPast = 0;

    bool within(int lowest, int highest) const
    {
        return offPast >= lowest && offPast <= highest && onPast >= lowest && onPast <= highest;
    }
    std::string describe() const;
};

// The longest run of columns (wrapping) that are bright grey in most of their rows.
std::optional<Bar> frameBar(const QImage& picture);
// Where the stripe of `colour` ends along the motion: of the columns within half the picture's
// width of `near`, the farthest along holding at least half as many of its pixels as its densest
// column. (The scene's bursts start on their edge's column and reach 4 to 16 columns ahead, so a
// stripe thins out ahead of its newest edge.)
std::optional<int> stripeEnd(const QImage& picture, const QColor& colour, int near);
// The frame's bar and where its stripes end; none without a bar or either stripe.
std::optional<Alignment> alignment(const QImage& picture, const QColor& on, const QColor& off);

} // namespace fusedbar
