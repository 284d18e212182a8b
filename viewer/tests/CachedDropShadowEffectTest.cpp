/*
 * Checks that CachedDropShadowEffect paints the same pixels as QGraphicsDropShadowEffect with the
 * same settings, and that it builds its shadow again only when the frame's size or the shadow's
 * settings change. Frames builds a rounded frame with two labels on a backdrop. shot puts an
 * effect on that frame and grabs the whole backdrop. largestDifference compares two grabs channel
 * by channel, and shadow<> gives either effect the same offset, colour and blur. PaintCount
 * watches one label, so the test can show that repainting its sibling leaves it alone.
 */
#include "CachedDropShadowEffect.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// A rounded frame with two children on a backdrop, as the window's frames stand on theirs.
struct Frames {
    Frames()
    {
        backdrop.setObjectName("backdrop");
        backdrop.setStyleSheet("QWidget#backdrop{background: #F2F2F2;}");
        backdrop.resize(420, 520);
        frame = new QFrame(&backdrop);
        frame->setObjectName("frame");
        frame->setStyleSheet("QFrame#frame{background-color: #FCFCFC; border-radius: 6px;}");
        frame->setGeometry(20, 20, 300, 400);
        value = new QLabel("value 1", frame);
        value->setGeometry(20, 20, 120, 20);
        other = new QLabel("other", frame);
        other->setGeometry(20, 300, 120, 20);
    }
    QImage shot(QGraphicsEffect* effect)
    {
        frame->setGraphicsEffect(effect); // deletes the one before
        // grab renders the backdrop offscreen without showing it, so the shadow that spills past
        // the frame is in the image.
        return backdrop.grab().toImage();
    }

    QWidget backdrop;
    QFrame* frame = nullptr;
    QLabel* value = nullptr;
    QLabel* other = nullptr;
};

// The largest difference of any channel of any pixel; INT_MAX when the sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        // INT_MAX fails any tolerance check, so a grab of another size can never pass.
        return INT_MAX;
    }
    // Both images go to one format, so pixel() gives QRgb values that compare directly. For
    // example, red 10 against red 12 counts as 2.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

template <class Effect>
Effect* shadow(QPointF offset, QColor color, qreal blur)
{
    auto* effect = new Effect;
    effect->setOffset(offset);
    effect->setColor(color);
    effect->setBlurRadius(blur);
    return effect;
}

TEST(CachedDropShadowEffect, PaintsWhatQtsDropShadowPaints)
{
    const struct {
        QPointF offset;
        QColor color;
        qreal blur;
        int tolerance; // of a channel; a radius that 2.5 does not divide rounds once more
    } cases[] = {
        {{0, 3}, QColor(0, 0, 0, 41), 6, 0}, // the window's frames
        {{2, -1}, QColor("#444444"), 9, 1},
        {{0, 0}, QColor(0, 0, 255, 200), 30, 2},
        {{-4, 5}, QColor(0, 0, 0, 41), 8, 0},
    };
    // Each case gets fresh Frames, so the cached effect starts with no shadow and one grab must
    // make exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blur);
        Frames f;
        const QImage stock = f.shot(shadow<QGraphicsDropShadowEffect>(c.offset, c.color, c.blur));
        auto* cached = shadow<CachedDropShadowEffect>(c.offset, c.color, c.blur);
        // Installing the cached effect deletes the stock one, whose pixels are already kept in
        // stock.
        EXPECT_LE(largestDifference(f.shot(cached), stock), c.tolerance);
        EXPECT_EQ(cached->shadowsMade(), 1);
    }
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only paint events count. Returning false lets the label still handle every event.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(CachedDropShadowEffect, AChangeInsideRepaintsOnlyItselfUntilTheSizeChanges)
{
    Frames f;
    auto* cached = shadow<CachedDropShadowEffect>({0, 3}, QColor(0, 0, 0, 41), 6);
    f.frame->setGraphicsEffect(cached);
    f.backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.backdrop));
    // repaint paints at once, so nothing left over from showing can be counted below.
    f.backdrop.repaint(); // nothing of the first show left to paint
    // The filter goes in only after that flush, so only paints that the loop causes are counted.
    PaintCount other(f.other);
    for (int i = 2; i <= 5; ++i) {
        f.value->setText(QString("value %1").arg(i));
        // repaint rather than update, so each paint happens before the counts are checked.
        f.value->repaint();
    }
    // The stock effect renders the whole frame, the other child too, for each of these.
    EXPECT_EQ(other.paints, 0);
    EXPECT_EQ(cached->shadowsMade(), 1);

    // A new frame size must rebuild the shadow on the next grab, which makes two.
    f.frame->resize(280, 380);
    const QImage shown = f.backdrop.grab().toImage();
    EXPECT_EQ(cached->shadowsMade(), 2);
    // A second tree with the stock effect, the same size and the same last text is the reference.
    // Difference 0 means the rebuilt shadow and the repainted label both match it.
    Frames stock;
    stock.frame->resize(280, 380);
    stock.value->setText("value 5");
    EXPECT_EQ(largestDifference(stock.shot(shadow<QGraphicsDropShadowEffect>({0, 3}, QColor(0, 0, 0, 41), 6)), shown),
              0);

    // A change of blur radius must also rebuild the shadow on the next grab.
    cached->setBlurRadius(9);
    f.backdrop.grab();
    EXPECT_EQ(cached->shadowsMade(), 3);
}

} // namespace
