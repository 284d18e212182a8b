/*
 * Maps a left press to a slider value using the style's handle geometry, sets it and emits
 * trackClicked; only a press that lands on the handle reaches QSlider's own press handling.
 */
#include "TrSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>
#include <cmath>

int TrSlider::valueAtPosition(int minimum, int maximum, int position, int length, int handleLength)
{
    const double span = static_cast<double>(length) - handleLength;
    if (!(span > 0)) {
        return minimum;
    }
    // Every term in double: maximum - minimum overflows int for wide ranges.
    const double value = static_cast<double>(minimum) + (static_cast<double>(maximum) - static_cast<double>(minimum)) *
                                                            (static_cast<double>(position) - 0.5 * handleLength) / span;
    if (std::isnan(value)) {
        return minimum;
    }
    // Example: minimum 0, maximum 100, length 200, handle 20 and position 110 give 0 + 100 * 100 /
    // 180 = 55.6, returned as 55.
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

void TrSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint pos = event->position().toPoint();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int value = valueAtPosition(minimum(), maximum(), horizontal ? pos.x() : pos.y(),
                                      horizontal ? width() : height(), horizontal ? handle.width() : handle.height());
    setValue(value);
    emit trackClicked(value);
    // The handle rectangle was taken before setValue, so this tests where the handle was; a press
    // beside it is consumed so QSlider does no page step.
    if (!handle.contains(pos)) {
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}
