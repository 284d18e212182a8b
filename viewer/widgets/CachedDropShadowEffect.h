#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPoint>
#include <QSize>

// Qt's drop shadow, drawn from a shadow kept between paints. The stock effect renders the whole
// widget with all its children into a pixmap and blurs it for every repaint of any child; this
// one blurs only when the widget's size, its device pixel ratio or the shadow's settings change,
// and paints the widget straight, so a repaint costs only the part that changed.
//
// The shadow follows the widget's outline as drawn when the shadow was last made, which suits a
// widget whose own opaque background gives its outline (a rounded frame): its children cannot
// change it. GUI thread only.
class CachedDropShadowEffect : public QGraphicsDropShadowEffect {
    Q_OBJECT
public:
    explicit CachedDropShadowEffect(QObject* parent = nullptr);

    // For tests: how many times the shadow was made.
    int shadowsMade() const { return shadowsMade_; }

protected:
    void draw(QPainter* painter) override;

private:
    // The blurred outline of `source` moved by the offset, in the shadow's colour: what the stock
    // effect paints under the widget.
    QImage shadowOf(const QPixmap& source) const;

    QImage shadow_;   // empty until the first paint, and after a change of the settings
    QPoint shadowAt_; // its top left, in the widget's coordinates
    QSize madeFor_;   // the widget's size it was made for
    qreal madeAtRatio_ = 0;
    int shadowsMade_ = 0;
};
