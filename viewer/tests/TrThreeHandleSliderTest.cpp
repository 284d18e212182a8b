/*
 * Tests the timeline slider in two layers: TrTimelineModel is driven directly with widths and
 * heights for handle rectangles, the pixel-to-value mapping, setter clamping, press and drag
 * handling and marker culling, and TrThreeHandleSlider is then driven with synthetic mouse events
 * while SignalLog records its signals in order. The last group compares rendered pixels against
 * expected colours and against a reference drawn stroke by stroke. The cases use this geometry: a
 * one-handle track has W − 12 pixels of travel, with the centre handle moving over W − 26 pixels
 * from x 3. Three-handle drawing spans W − 32 pixels, while value mapping still spans W − 12. The
 * model keeps the pressed handle and its grab offset from press through move to release, so each
 * drag here follows a press and cases release between presses.
 */
#include "TrThreeHandleSlider.h"
#include "TrTimelineModel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Largest value the range can hold; it is the slider's default maximum and is used to probe
// saturation.
constexpr uint64_t kMax = UINT64_MAX;

// ---- the plain model ------------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    // Handle mode given to the model: 1 or 3 in these cases.
    int mode;
    // Widget width in pixels; it sets the travel as W − 12 in one-handle mode or W − 32 in
    // three-handle mode.
    int w;
    int h;
    // Range and values in the same order as the modelFor parameters.
    uint64_t minimum, maximum, lower, centre, upper;
    // Expected QRect(x, y, width, height): the handle rects are 6 × 27 and the centre rect is 20 ×
    // 20, each centred vertically by integer division.
    QRect lowerRect, upperRect, centreRect;
};

// Sets the range before the values so that each value setter clamps against the final range. The
// centre comes before lower and upper because in three-handle mode those two clamp against the
// centre.
TrTimelineModel modelFor(int mode, uint64_t minimum, uint64_t maximum, uint64_t lower, uint64_t centre,
                         uint64_t upper)
{
    TrTimelineModel model(mode);
    model.setMinimum(minimum);
    model.setMaximum(maximum);
    model.setCenterValue(centre);
    model.setLowerValue(lower);
    model.setUpperValue(upper);
    return model;
}

TEST(TimelineModel, HandleGeometryFollowsTheWorkedNumbers)
{
    // Expected x positions. One-handle mode puts the centre at 3 + f·(W − 26) and the upper rect
    // at f·(W − 12) + 6. Three-handle mode puts lower at f·(W − 32), centre 6 further right and
    // upper 26 further right. For example, the offset range case has W − 32 = 200, and f = 0.1,
    // 0.5 and 0.9 give 20, 106 and 206.
    const std::vector<GeometryCase> cases = {
        // One handle over W - 12 = 1000, centre over W - 26 = 986 from x = 3.
        {"one-handle middle", 1, 1012, 30, 0, 1000, 0, 500, 1000, {0, 1, 6, 27}, {1006, 1, 6, 27}, {496, 5, 20, 20}},
        // Three handles over W - 32 = 1000: lower at f, upper at f + 26, centre at f + 6.
        {"three-handle quarters", 3, 1032, 40, 0, 1000, 250, 500, 750, {250, 6, 6, 27}, {776, 6, 6, 27}, {506, 10, 20, 20}},
        // Truncation toward zero: f = 1/3 in single precision, 28.67 -> 28.
        {"one-handle truncated", 1, 112, 30, 0, 3, 0, 1, 3, {0, 1, 6, 27}, {106, 1, 6, 27}, {31, 5, 20, 20}},
        // A recording's range far from zero.
        {"offset range", 3, 232, 30, 1000000, 2000000, 1100000, 1500000, 1900000, {20, 1, 6, 27}, {206, 1, 6, 27}, {106, 5, 20, 20}},
        // Odd heights halve by integer division.
        {"odd height", 1, 1012, 31, 0, 1000, 0, 1000, 1000, {0, 2, 6, 27}, {1006, 2, 6, 27}, {989, 5, 20, 20}},
        // Zero range and tiny widths draw everything as for f = 0.
        {"zero range", 1, 1012, 30, 5, 5, 5, 5, 5, {0, 1, 6, 27}, {6, 1, 6, 27}, {3, 5, 20, 20}},
        {"width 12", 1, 12, 30, 0, 1000, 0, 500, 1000, {0, 1, 6, 27}, {6, 1, 6, 27}, {3, 5, 20, 20}},
        {"width 1", 1, 1, 30, 0, 1000, 0, 500, 1000, {0, 1, 6, 27}, {6, 1, 6, 27}, {3, 5, 20, 20}},
        {"width 1 three", 3, 1, 30, 0, 1000, 0, 500, 1000, {0, 1, 6, 27}, {26, 1, 6, 27}, {6, 5, 20, 20}},
        // Narrower than the three-handle reserve: negative travel, still defined.
        {"width 22 three", 3, 22, 30, 0, 1000, 0, 1000, 1000, {0, 1, 6, 27}, {16, 1, 6, 27}, {-4, 5, 20, 20}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model is built per case, so no clamping carries over from one case to the next.
        const TrTimelineModel model = modelFor(c.mode, c.minimum, c.maximum, c.lower, c.centre, c.upper);
        EXPECT_EQ(model.lowerRect(c.w, c.h), c.lowerRect);
        EXPECT_EQ(model.upperRect(c.w, c.h), c.upperRect);
        EXPECT_EQ(model.centreRect(c.w, c.h), c.centreRect);
    }
}

TEST(TimelineModel, FractionIsClampedForDrawingOnly)
{
    // The main window sets the centre to 0, then a recording's range arrives: the centre stays 0
    // but is drawn at the left end, where it would otherwise be about 2^64 / range.
    TrTimelineModel model;
    model.setCenterValue(0);
    model.setMinimum(1000000);
    model.setMaximum(2000000);
    EXPECT_EQ(model.centre(), 0u);
    EXPECT_EQ(model.fraction(0, 1012), 0.0f);
    EXPECT_EQ(model.centreX(1012), 3);
    // A value below the minimum pins to column 0 instead of going negative.
    EXPECT_EQ(model.markerX(0, 1012), 0);
    EXPECT_EQ(model.markerX(5000000, 1012), 1000);
    // Values past the maximum, up to 2^64 − 1, pin to the right end of the 1000-pixel travel.
    EXPECT_EQ(model.markerX(kMax, 1012), 1000);
    // The unclamped case: halfway through [1000000, 2000000] gives exactly 0.5.
    EXPECT_EQ(model.fraction(1500000, 1012), 0.5f);
}

TEST(TimelineModel, PixelToValueMapping)
{
    struct Case {
        const char* name;
        uint64_t minimum, maximum;
        int w;
        // Pixel offset along the track; it is signed so that positions left of the track can be
        // tested.
        int64_t q;
        uint64_t expected;
    };
    // Mapping is minimum + q · (maximum − minimum) / (w − 12), truncated, raised to the minimum
    // for negative q and saturating at 2^64 − 1. For example, w 15 gives a travel of 3, so q 1
    // maps to 10 / 3 = 3. Over [1000, 2000], w 112 gives 1000 + 50 · 1000 / 100 = 1500. Travels of
    // zero or less give the minimum. The full-range half case expects exactly 2^63 rather than the
    // integer quotient 2^63 − 1.
    const std::vector<Case> cases = {
        {"left end", 0, 1000, 1012, 0, 0},
        {"middle", 0, 1000, 1012, 500, 500},
        {"right end", 0, 1000, 1012, 1000, 1000},
        {"past the end is not clamped", 0, 1000, 1012, 1500, 1500},
        {"negative gives the minimum", 0, 1000, 1012, -5, 0},
        {"offset range", 1000, 2000, 112, 50, 1500},
        {"truncated", 0, 10, 15, 1, 3},
        {"zero range", 7, 7, 1012, 500, 7},
        {"width 12", 0, 1000, 12, 500, 0},
        {"width 1", 0, 1000, 1, 500, 0},
        {"full range saturates at the end", 0, kMax, 1012, 1000, kMax},
        {"full range saturates past the end", 0, kMax, 1012, 2000, kMax},
        {"full range half", 0, kMax, 1012, 500, 9223372036854775808u},
        {"minimum at 2^64 - 1", kMax, kMax, 1012, 500, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrTimelineModel model;
        model.setMinimum(c.minimum);
        model.setMaximum(c.maximum);
        EXPECT_EQ(model.valueAt(c.q, c.w), c.expected);
    }
}

TEST(TimelineModel, SettersClampAsEachModeSays)
{
    TrTimelineModel model;
    // The default centre is 2^63 − 1, the middle of the default full range.
    EXPECT_EQ(model.centre(), 9223372036854775807u);
    model.setMinimum(100);
    model.setMaximum(900);
    // The stored lower and upper follow the new range ends.
    EXPECT_EQ(model.storedLower(), 100u);
    EXPECT_EQ(model.storedUpper(), 900u);
    EXPECT_EQ(model.centre(), 9223372036854775807u) << "the range setters never move the centre";
    model.setCenterValue(5);
    // The centre clamps to 100 and 900, which are here both the range ends and the stored lower
    // and upper.
    EXPECT_EQ(model.centre(), 100u);
    model.setCenterValue(5000);
    EXPECT_EQ(model.centre(), 900u);

    // One handle: lower and upper stay within the range and are not reported.
    model.setLowerValue(950);
    // One-handle mode still stores a clamped lower, so 950 becomes 900, but lowerValue reports the
    // minimum and upperValue the maximum.
    EXPECT_EQ(model.storedLower(), 900u);
    EXPECT_EQ(model.lowerValue(), 100u);
    model.setUpperValue(50);
    EXPECT_EQ(model.storedUpper(), 100u);
    EXPECT_EQ(model.upperValue(), 900u);

    // Three handles: lower stays at or below the centre, upper at or above it.
    model.setHandleMode(3);
    // Switching to three handles brings the stored values back to 100 and 900, not the 900 and 100
    // left by the one-handle setters, and the span radius drops from 5 to 0.
    EXPECT_EQ(model.storedLower(), 100u);
    EXPECT_EQ(model.storedUpper(), 900u);
    EXPECT_EQ(model.spanRadius(), 0);
    model.setCenterValue(500);
    model.setLowerValue(700);
    EXPECT_EQ(model.lowerValue(), 500u);
    model.setLowerValue(10);
    EXPECT_EQ(model.lowerValue(), 100u);
    model.setUpperValue(300);
    EXPECT_EQ(model.upperValue(), 500u);
    model.setUpperValue(99999);
    EXPECT_EQ(model.upperValue(), 900u);
    model.setHandleMode(1);
    EXPECT_EQ(model.spanRadius(), 5);
}

// One-handle track of 1000 pixels over [0, 1000], centre at 0: centre rect x 3..22, y 5..24;
// the undrawn lower rect 0..5 and upper rect 1006..1011, both y 1..27.
class OneHandlePresses : public ::testing::Test {
protected:
    // W − 12 = 1000 pixels of travel over [0, 1000], one value per pixel.
    static constexpr int W = 1012;
    static constexpr int H = 30;
    void SetUp() override
    {
        model.setMinimum(0);
        model.setMaximum(1000);
        // The centre at the minimum puts the centre handle at x 3, overlapping the lower rect at
        // 0..5.
        model.setCenterValue(0);
    }
    TrTimelineModel model;
};

TEST_F(OneHandlePresses, TheFirstAndLastSixPixelsAreDeadZones)
{
    struct Case {
        int x, y;
        TrTimelineModel::Handle pressed;
        bool trackClick;
        uint64_t centre;
    };
    // A track click maps V(x − 13) and is floored at the lower value, so x 1005 gives 992 and x 12
    // gives V(−1) = 0. A press on the lower or upper rect claims a handle that cannot move in
    // one-handle mode.
    const std::vector<Case> cases = {
        {0, 15, TrTimelineModel::Handle::Lower, false, 0},
        {2, 15, TrTimelineModel::Handle::Lower, false, 0},
        {3, 15, TrTimelineModel::Handle::Centre, false, 0},  // the centre is tested first
        {22, 15, TrTimelineModel::Handle::Centre, false, 0},
        {2, 0, TrTimelineModel::Handle::None, true, 0},      // above the lower rect: a track click
        {12, 28, TrTimelineModel::Handle::None, true, 0},    // below 13 goes to the lower value
        {1005, 15, TrTimelineModel::Handle::None, true, 992},
        {1006, 15, TrTimelineModel::Handle::Upper, false, 0},
        {1011, 27, TrTimelineModel::Handle::Upper, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Reset on each pass because a track click moves the centre.
        model.setCenterValue(0);
        const TrTimelineModel::Outcome out = model.press(c.x, c.y, W, H);
        EXPECT_EQ(model.pressed(), c.pressed);
        EXPECT_EQ(out.centreTrackClick, c.trackClick);
        EXPECT_EQ(model.centre(), c.centre);
        // A drag from a dead zone does nothing.
        const TrTimelineModel::Outcome moved = model.move(500, W);
        if (c.pressed == TrTimelineModel::Handle::Lower || c.pressed == TrTimelineModel::Handle::Upper) {
            EXPECT_FALSE(moved.repaint || moved.lowerChanged || moved.upperChanged || moved.centreMoved);
            EXPECT_EQ(model.centre(), c.centre);
        }
        // Release clears the pressed handle so the next case starts with none.
        model.release();
        EXPECT_EQ(model.pressed(), TrTimelineModel::Handle::None);
    }
}

TEST_F(OneHandlePresses, CentreDragMapsThePointerAndIgnoresOutsideTheWidget)
{
    model.press(16, 15, W, H); // 13 pixels into the handle at x = 3: offset 0
    ASSERT_EQ(model.pressed(), TrTimelineModel::Handle::Centre);
    EXPECT_EQ(model.pressOffset(), 0);
    // A centre drag maps V(x − 13 − offset), so 513 gives 500.
    TrTimelineModel::Outcome out = model.move(513, W);
    EXPECT_TRUE(out.centreMoved);
    EXPECT_EQ(model.centre(), 500u);
    // A pointer x outside [0, W] is ignored and the centre keeps its value; W itself is accepted
    // below.
    out = model.move(W + 1, W);
    EXPECT_FALSE(out.centreMoved);
    out = model.move(-1, W);
    EXPECT_FALSE(out.centreMoved);
    EXPECT_EQ(model.centre(), 500u);
    out = model.move(W, W); // V(999) = 999
    EXPECT_EQ(model.centre(), 999u);
    // A press left of the grab point has a negative offset; the mapping follows it.
    model.release();
    model.setCenterValue(0);
    model.press(3, 15, W, H);
    // The offset is press x − 13 − centreX, that is 3 − 13 − 3.
    EXPECT_EQ(model.pressOffset(), -13);
    model.move(100, W); // V(100 + 13 - 13)
    EXPECT_EQ(model.centre(), 100u);
    model.move(W, W); // V(1012) = 1012, clamped to the upper value
    EXPECT_EQ(model.centre(), 1000u);
}

// Three-handle track: 1000 pixels for drawing, 1020 for the mapping, over [0, 1020], so a
// pixel maps to its own number: lower 255 at x 250, centre 510 at x 506, upper 765 at x 776.
class ThreeHandleDrags : public ::testing::Test {
protected:
    static constexpr int W = 1032;
    static constexpr int H = 30;
    // gtest builds a new fixture for each test, so every test starts from the same three values.
    TrTimelineModel model = modelFor(3, 0, 1020, 255, 510, 765);
};

TEST_F(ThreeHandleDrags, LowerHandleStopsAtTheCentre)
{
    // The lower grab offset is x − 3 − lowerX, and a drag maps V(x − offset − 3).
    model.press(252, 15, W, H);
    ASSERT_EQ(model.pressed(), TrTimelineModel::Handle::Lower);
    EXPECT_EQ(model.pressOffset(), -1); // 252 - 3 - 250
    TrTimelineModel::Outcome out = model.move(104, W); // V(104 + 1 - 3)
    EXPECT_TRUE(out.lowerChanged);
    EXPECT_EQ(model.lowerValue(), 102u);
    out = model.move(503, W); // right edge 503 + 1 + 3 = 507 passes the centre handle at 506
    EXPECT_TRUE(out.lowerChanged);
    // Once the handle's right edge crosses the centre handle, the lower value becomes the centre,
    // 510, not the mapped value.
    EXPECT_EQ(model.lowerValue(), 510u);
    // The value this would map to is 0, yet the move is not applied.
    out = model.move(-1, W);
    EXPECT_FALSE(out.lowerChanged);
    EXPECT_EQ(model.lowerValue(), 510u);
}

TEST_F(ThreeHandleDrags, UpperHandleStopsAtTheCentre)
{
    // The upper grab offset is x − 3 − upperX, and a drag maps V(x − offset − 9).
    model.press(779, 15, W, H);
    ASSERT_EQ(model.pressed(), TrTimelineModel::Handle::Upper);
    EXPECT_EQ(model.pressOffset(), 0); // 779 - 3 - 776
    TrTimelineModel::Outcome out = model.move(909, W); // V(909 - 9)
    EXPECT_TRUE(out.upperChanged);
    EXPECT_EQ(model.upperValue(), 900u);
    out = model.move(531, W); // 531 < 506 + 26
    EXPECT_TRUE(out.upperChanged);
    EXPECT_EQ(model.upperValue(), 510u);
    // A pointer far right of the widget is still applied: V(4991) clamps to the maximum, 1020.
    out = model.move(5000, W);
    EXPECT_EQ(model.upperValue(), 1020u);
}

TEST_F(ThreeHandleDrags, CentreDragStaysBetweenTheHandles)
{
    model.press(519, 15, W, H); // offset 519 - 13 - 506 = 0
    ASSERT_EQ(model.pressed(), TrTimelineModel::Handle::Centre);
    TrTimelineModel::Outcome out = model.move(613, W); // V(600)
    EXPECT_TRUE(out.centreMoved);
    EXPECT_EQ(model.centre(), 600u);
    out = model.move(777, W); // past upperX = 776: re-clamp only
    // The model asks for a repaint but reports no new centre value.
    EXPECT_TRUE(out.repaint);
    EXPECT_FALSE(out.centreMoved);
    EXPECT_EQ(model.centre(), 600u);
    out = model.move(255, W); // before lowerX + 6 = 256
    EXPECT_FALSE(out.centreMoved);
    out = model.move(260, W); // V(247) lies below the lower value
    EXPECT_TRUE(out.centreMoved);
    // V(247) is raised to the lower value, 255.
    EXPECT_EQ(model.centre(), 255u);
}

TEST(TimelineModel, ThreeHandleCentreDragKeepsValuesAboveInt)
{
    // 10200000000 is 10^7 · 1020, so each of the 1020 mapping pixels stands for ten million, and
    // the results exceed the 32-bit int range.
    TrTimelineModel model = modelFor(3, 0, 10200000000u, 0, 0, 10200000000u);
    model.press(19, 15, 1032, 30); // centre at x 6, offset 0
    model.move(713, 1032);         // V(700) = 700 / 1020 of the range
    EXPECT_EQ(model.centre(), 7000000000u);
}

TEST(TimelineModel, MarkersOutOfRangeStayButAreNotDrawn)
{
    TrTimelineModel model;
    model.setMinimum(0);
    model.setMaximum(1000);
    model.addMarker(500, Qt::red);
    model.addMarker(2000, Qt::green);
    // Both markers are kept although 2000 lies outside [0, 1000].
    ASSERT_EQ(model.markers().size(), 2);
    auto drawn = model.markersToDraw(1012);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0].value, 500u);
    // Growing the range brings the kept marker back into the drawn list.
    model.setMaximum(3000);
    drawn = model.markersToDraw(1012);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn[1].value, 2000u);
    // Raising the minimum to 600 hides 500, although it was drawn before.
    model.setMinimum(600);
    drawn = model.markersToDraw(1012);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0].value, 2000u);
}

TEST(TimelineModel, OneStrokePerColumnUnlessTranslucentStrokesShowThrough)
{
    TrTimelineModel model;
    model.setMinimum(0);
    model.setMaximum(1000);
    const QColor glass(0, 0, 255, 100);
    // Column 500: blue, glass, red (opaque, last): only red shows.
    model.addMarker(500, Qt::blue);
    model.addMarker(500, glass);
    model.addMarker(500, Qt::red);
    // Column 700: red then glass: both show, in order.
    model.addMarker(700, Qt::red);
    model.addMarker(700, glass);
    // Column 100: one marker.
    model.addMarker(100, Qt::green);
    // Markers fall into columns by markerX. An opaque stroke hides every earlier stroke in its
    // column, while translucent strokes added after it survive, and the survivors come out in the
    // order they were added.
    const auto drawn = model.markersToDraw(1012);
    // Four strokes: red at 500, red then glass at 700, and green at 100.
    ASSERT_EQ(drawn.size(), 4);
    EXPECT_EQ(drawn[0].value, 500u);
    EXPECT_EQ(drawn[0].colour, QColor(Qt::red));
    EXPECT_EQ(drawn[1].value, 700u);
    EXPECT_EQ(drawn[1].colour, QColor(Qt::red));
    EXPECT_EQ(drawn[2].colour, glass);
    EXPECT_EQ(drawn[3].value, 100u);
}

// ---- the widget -----------------------------------------------------------------------------

// Records every signal of one slider in order.
struct SignalLog {
    explicit SignalLog(TrThreeHandleSlider& s)
    {
        // Each signal is logged as its name and value, and range entries carry both ends.
        QObject::connect(&s, &TrThreeHandleSlider::lowerValueChanged, [this](uint64_t v) { add("lower", v); });
        QObject::connect(&s, &TrThreeHandleSlider::upperValueChanged, [this](uint64_t v) { add("upper", v); });
        QObject::connect(&s, &TrThreeHandleSlider::rangeChanged,
                         [this](uint64_t a, uint64_t b) { add("range", a, b); });
        QObject::connect(&s, &TrThreeHandleSlider::centerValueTrackClick, [this](uint64_t v) { add("click", v); });
        QObject::connect(&s, &TrThreeHandleSlider::centerValueMove, [this](uint64_t v) { add("move", v); });
        QObject::connect(&s, &TrThreeHandleSlider::centerValueChanged, [this](uint64_t v) { add("changed", v); });
    }
    // b is printed only for range entries, since the other signals carry one value.
    void add(const std::string& name, uint64_t a, uint64_t b = 0)
    {
        entries.push_back(name + " " + std::to_string(a) + (name == "range" ? " " + std::to_string(b) : ""));
    }
    std::vector<std::string> entries;
};

// Builds the event at the local position with its matching global position and delivers it
// synchronously, so its effects are visible as soon as the call returns. held is the set of
// buttons down during the event, and button is the one that changed.
void mouse(QWidget& w, QEvent::Type type, int x, int y, Qt::MouseButtons held,
           Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at(x, y);
    QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void press(QWidget& w, int x, int y) { mouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton); }
// A move has no changed button while the left button stays held.
void drag(QWidget& w, int x, int y) { mouse(w, QEvent::MouseMove, x, y, Qt::LeftButton, Qt::NoButton); }
// After a release no button is held.
void release(QWidget& w, int x, int y) { mouse(w, QEvent::MouseButtonRelease, x, y, Qt::NoButton); }

// A shown-size slider over [0, maximum] with its centre set, as the players leave it.
std::unique_ptr<TrThreeHandleSlider> sliderOver(int mode, int w, uint64_t maximum, uint64_t centre)
{
    // The range is set before the centre so the centre clamps into [0, maximum]. The height of 30
    // matches the H of the model tests.
    auto slider = std::make_unique<TrThreeHandleSlider>(nullptr, 1, mode);
    slider->resize(w, 30);
    slider->setMinimum(0);
    slider->setMaximum(maximum);
    slider->setCenterValue(centre);
    return slider;
}

TEST(TrThreeHandleSlider, ConstructionAsTheMainWindowUsesIt)
{
    TrThreeHandleSlider slider(nullptr, 1, 1);
    EXPECT_EQ(slider.minimumSizeHint(), QSize(12, 6));
    EXPECT_EQ(slider.minimumHeight(), 30);
    EXPECT_TRUE(slider.hasMouseTracking());
    EXPECT_EQ(slider.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(slider.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(slider.minimum(), 0u);
    // Defaults: the full range 0 to 2^64 − 1 with the centre at 2^63 − 1.
    EXPECT_EQ(slider.maximum(), kMax);
    EXPECT_EQ(slider.centerValue(), 9223372036854775807u);
    // A three-handle slider starts with no span radius, as the model does after setHandleMode(3).
    EXPECT_EQ(TrThreeHandleSlider(nullptr, 1, 3).model().spanRadius(), 0);
}

TEST(TrThreeHandleSlider, SettersSignalOnlyWhereSaid)
{
    TrThreeHandleSlider slider(nullptr, 1, 1);
    SignalLog log(slider);
    slider.setCenterValue(0);
    slider.setMinimum(1000);
    slider.setMaximum(2000);
    slider.setLowerValue(1500);
    slider.setUpperValue(1600);
    slider.addMarker(1500, QColor("#FF6058"));
    // Only the range setters signal. The first entry pairs the new minimum with the old default
    // maximum, and the value setters and addMarker stay silent in one-handle mode.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"range 1000 " + std::to_string(kMax), "range 1000 2000"}));
    EXPECT_EQ(slider.centerValue(), 0u);
    // One-handle mode reports the range ends, not 1500 and 1600.
    EXPECT_EQ(slider.lowerValue(), 1000u);
    EXPECT_EQ(slider.upperValue(), 2000u);
    log.entries.clear();
    slider.setHandleMode(3);
    // Switching to three handles announces lower, then upper, both at the range ends.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"lower 1000", "upper 2000"}));
}

TEST(TrThreeHandleSlider, ABurstOfChangesCostsOnePaint)
{
    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events and passes every event on unchanged.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return QObject::eventFilter(watched, event);
        }
    };
    auto slider = sliderOver(1, 1012, 1000000, 0);
    slider->show();
    // The first paint after show is flushed before counting starts, so only paints caused by the
    // changes below are counted.
    QApplication::processEvents();
    PaintCounter counter;
    slider->installEventFilter(&counter);
    for (uint64_t v = 0; v < 5000; ++v) {
        slider->addMarker(v * 200, v % 2 ? QColor("#58DB6D") : QColor("#FF6058"));
    }
    slider->setMinimum(10);
    slider->setMaximum(900000);
    slider->setCenterValue(5000);
    EXPECT_EQ(counter.paints, 0) << "nothing paints synchronously";
    QApplication::processEvents();
    // The 5000 markers and three setters are coalesced into a single paint.
    EXPECT_EQ(counter.paints, 1);
}

TEST(TrThreeHandleSlider, MouseSignalsCarryTheNewCentre)
{
    auto owner = sliderOver(1, 1012, 1000, 0);
    TrThreeHandleSlider& slider = *owner;
    SignalLog log(slider);
    press(slider, 613, 15); // track click: V(600)
    release(slider, 613, 15);
    press(slider, 609, 15); // on the centre handle at x 594: offset 609 - 13 - 594 = 2
    drag(slider, 715, 15);  // V(700)
    release(slider, 715, 15);
    drag(slider, 900, 15); // released: nothing
    // A right-button press neither clicks the track nor grabs a handle.
    mouse(slider, QEvent::MouseButtonPress, 300, 15, Qt::RightButton, Qt::RightButton);
    // Grabbing and releasing emit nothing, and no centerValueChanged entry appears for mouse
    // input.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"click 600", "move 700"}));
    EXPECT_EQ(slider.centerValue(), 700u);
}

TEST(TrThreeHandleSlider, ThreeHandleDragsEmitTheirValues)
{
    auto owner = sliderOver(3, 1032, 1020, 510); // a pixel maps to its own number
    TrThreeHandleSlider& slider = *owner;
    SignalLog log(slider);
    press(slider, 3, 15); // lower handle at x 0, offset 0
    drag(slider, 203, 15); // V(200)
    release(slider, 203, 15);
    press(slider, 1029, 15); // upper handle at x 1026, offset 0
    drag(slider, 809, 15);   // V(800)
    release(slider, 809, 15);
    // Each drag emits once with its mapped value, and presses and releases emit nothing.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"lower 200", "upper 800"}));
    EXPECT_EQ(slider.lowerValue(), 200u);
    EXPECT_EQ(slider.upperValue(), 800u);
}

// Mends of the mapping: a centre left below a recording's minimum, and a drag past the end of
// the full initial range; the sanitizer build aborts here if either converts out of range.
TEST(TrThreeHandleSlider, NothingUndefinedAtTheEdgesOfTheRange)
{
    {
        // The centre is left at 0, below the new minimum, so painting meets a value under the
        // range.
        TrThreeHandleSlider slider(nullptr, 1, 1);
        slider.resize(1012, 30);
        slider.setCenterValue(0);
        slider.setMinimum(1000000);
        slider.setMaximum(2000000);
        // grab paints synchronously into a pixmap, taking the drawing path with the out-of-range
        // centre.
        const QImage picture = slider.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        // Painting does not move the centre.
        EXPECT_EQ(slider.centerValue(), 0u);
    }
    {
        TrThreeHandleSlider slider(nullptr, 1, 1);
        slider.resize(1012, 30);
        SignalLog log(slider);
        // The centre at 2^63 − 1 on the full default range puts the handle near mid-track;
        // pressing at its left edge gives offset −13.
        const int centreX = slider.model().centreX(1012);
        press(slider, centreX, 15); // offset -13
        // V(1012 − 13 + 13) = V(1012) lies past the end of the travel and saturates at 2^64 − 1.
        drag(slider, 1012, 15);
        EXPECT_EQ(slider.centerValue(), kMax);
        EXPECT_EQ(log.entries, (std::vector<std::string>{"move " + std::to_string(kMax)}));
    }
    {
        TrThreeHandleSlider slider(nullptr, 1, 3);
        slider.resize(1032, 30);
        // With the centre at the top, upper stays at 2^64 − 1 and its handle sits at the right
        // end, x 1026 to 1031.
        slider.setCenterValue(kMax);
        press(slider, 1031, 15);
        // A drag far right of the widget is expected to saturate rather than wrap.
        drag(slider, 5000, 15);
        EXPECT_EQ(slider.upperValue(), kMax);
        (void)slider.grab();
    }
}

TEST(TrThreeHandleSlider, BadSizesAndRangesPaintAndClick)
{
    struct Case {
        const char* name;
        int mode, w;
        uint64_t minimum, maximum;
    };
    // Each case pairs an extreme range with a small or ordinary width; the loop checks only that
    // clicking, dragging and painting complete.
    const std::vector<Case> cases = {
        {"at 2^64 - 1", 1, 400, kMax, kMax},
        {"zero range", 3, 400, 5, 5},
        {"maximum below minimum", 3, 400, 1000, 10},
        {"1 pixel wide", 1, 1, 0, 1000},
        {"1 pixel wide three", 3, 1, 0, kMax},
        {"12 pixels wide", 3, 12, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrThreeHandleSlider slider(nullptr, 1, c.mode);
        slider.resize(c.w, 30);
        slider.setMinimum(c.minimum);
        slider.setMaximum(c.maximum);
        // Markers at the minimum, at the top of the value space and at zero, some of them outside
        // the range.
        slider.addMarker(c.minimum, Qt::red);
        slider.addMarker(kMax, Qt::green);
        slider.addMarker(0, Qt::blue);
        // Positions at, inside and beyond both ends, with −x dragging to the mirror position on
        // the other side of zero.
        for (int x : {-5, 0, c.w / 2, c.w, c.w + 50}) {
            press(slider, x, 15);
            drag(slider, x + 7, 15);
            drag(slider, -x, 15);
            release(slider, x, 15);
        }
        EXPECT_FALSE(slider.grab().toImage().isNull());
    }
}

// ---- pixels ---------------------------------------------------------------------------------

} // namespace

// Colours print as names in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << colour.name(QColor::HexArgb).toStdString();
}
QT_END_NAMESPACE

namespace {

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Converting to RGB32 makes every pixel opaque, so pixelColor compares equal with the opaque
// expected colours whatever format grab produced.
QImage render(TrThreeHandleSlider& slider)
{
    return slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(TrThreeHandleSlider, EnabledAndDisabledColoursByPixel)
{
    // One handle: centre circle at (13, 15), radius 10, border 3. Three handles over [0, 1000]:
    // lower x 250..255, upper x 776..781, span between them, centre circle at (516, 15).
    auto one = sliderOver(1, 1012, 1000, 0);
    // With three handles, a centre of 500 over [0, 1000] is drawn at 0.5 · 1000 + 6 = 506, which
    // puts its circle centre at 516.
    auto three = sliderOver(3, 1032, 1000, 500);
    three->setLowerValue(250);
    three->setUpperValue(750);
    struct Case {
        TrThreeHandleSlider* slider;
        int x, y;
        const char* what;
        QColor enabled, disabled;
    };
    // The groove colour is the same whether the slider is enabled or disabled.
    const QColor groove(208, 208, 208);
    const std::vector<Case> cases = {
        {one.get(), 500, 15, "span", QColor("#004B6A"), QColor("#C7C7C7")},
        {one.get(), 13, 15, "centre fill", QColor("#FFFFFF"), QColor("#C7C7C7")},
        {one.get(), 3, 15, "centre border", QColor("#004B6A"), QColor("#707070")},
        {three.get(), 100, 15, "groove left of the lower handle", groove, groove},
        {three.get(), 900, 15, "groove right of the upper handle", groove, groove},
        {three.get(), 252, 3, "lower handle above the groove", QColor("#004B6A"), QColor("#C7C7C7")},
        {three.get(), 778, 26, "upper handle below the groove", QColor("#004B6A"), QColor("#C7C7C7")},
        {three.get(), 400, 15, "span", QColor("#004B6A"), QColor("#C7C7C7")},
        {three.get(), 516, 15, "centre fill", QColor("#FFFFFF"), QColor("#C7C7C7")},
        {three.get(), 506, 15, "centre border", QColor("#004B6A"), QColor("#707070")},
    };
    // Both states are rendered before any comparison, so each case checks the enabled and the
    // disabled pixel.
    const QImage oneOn = render(*one);
    const QImage threeOn = render(*three);
    one->setEnabled(false);
    three->setEnabled(false);
    const QImage oneOff = render(*one);
    const QImage threeOff = render(*three);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool isOne = c.slider == one.get();
        EXPECT_EQ(pixel(isOne ? oneOn : threeOn, c.x, c.y), c.enabled);
        EXPECT_EQ(pixel(isOne ? oneOff : threeOff, c.x, c.y), c.disabled);
    }
    one->setEnabled(true);
    // Whole images are compared, so the enabled picture must come back pixel for pixel.
    EXPECT_EQ(render(*one), oneOn) << "enabling restores the accent colours";
}

TEST(TrThreeHandleSlider, MarkersAreDrawnOnlyInRange)
{
    auto owner = sliderOver(1, 1012, 1000, 0);
    TrThreeHandleSlider& slider = *owner;
    const QColor red("#FF6058");
    const QColor green("#58DB6D");
    slider.addMarker(500, red);    // column 500, rows 11..19
    slider.addMarker(2000, green); // out of range
    slider.addMarker(0, green);    // at the rounded left end: the short stroke, rows 14..16
    slider.addMarker(1000, red);   // column 1000, still inside the end margin
    QImage image = render(slider);
    for (int y = 11; y <= 19; ++y) {
        EXPECT_EQ(pixel(image, 500, y), red) << y;
        EXPECT_EQ(pixel(image, 1000, y), red) << y;
    }
    // Marker strokes cover nine rows, 11 to 19, so rows 10 and 20 must not be marker colour.
    EXPECT_NE(pixel(image, 500, 10), red);
    EXPECT_NE(pixel(image, 500, 20), red);
    for (int y = 14; y <= 16; ++y) {
        EXPECT_EQ(pixel(image, 0, y), green) << y;
    }
    EXPECT_NE(pixel(image, 0, 13), green);
    EXPECT_NE(pixel(image, 0, 17), green);
    // The out-of-range 2000 marker draws nothing in the column where it will appear once the range
    // grows.
    EXPECT_NE(pixel(image, 666, 15), green);

    slider.setMaximum(3000); // now 2000 lies at column 666, 1000 at 333, 500 at 166
    image = render(slider);
    EXPECT_EQ(pixel(image, 666, 15), green);
    EXPECT_EQ(pixel(image, 333, 15), red);
    EXPECT_EQ(pixel(image, 166, 15), red);
    // Value 1500 now falls at column 500 and carries no marker, so only the span accent shows
    // there.
    EXPECT_EQ(pixel(image, 500, 15), QColor("#004B6A"));
}

TEST(TrThreeHandleSlider, MarkersSharingAColumnLookAsIfEachWereDrawn)
{
    // Ten markers per column, some translucent; the slider strokes only those that show. The
    // reference strokes every one of them in order onto the slider's picture without markers.
    // Columns from 40 on, clear of the centre handle that is drawn over the markers.
    auto owner = sliderOver(1, 1012, 10000, 0);
    TrThreeHandleSlider& slider = *owner;
    // The reference is captured before any marker is added.
    QImage reference = slider.grab().toImage();
    const QColor colours[] = {QColor("#FF6058"), QColor("#58DB6D"), QColor(40, 80, 255, 120)};
    {
        QPainter painter(&reference);
        for (uint64_t v = 400; v < 10000; ++v) {
            // (v · 7) mod 3 cycles through the three colours, one of which is translucent.
            const QColor& colour = colours[(v * 7) % 3];
            slider.addMarker(v, colour);
            painter.setPen(QPen(colour, 1));
            // Reference columns come from the model's own markerX, so only the culling is under
            // test, not the placement.
            const int p = slider.model().markerX(v, 1012);
            painter.drawLine(p, 11, p, 19);
        }
    }
    // Values 400 to 9999 fall in columns 40 to 999, about ten markers per column, and culling must
    // keep fewer than half of the 9600.
    EXPECT_LT(slider.model().markersToDraw(1012).size(), 9600 / 2);
    // A pixel-exact match: every skipped stroke must be fully hidden by a later opaque stroke.
    EXPECT_EQ(slider.grab().toImage(), reference);
}

} // namespace
