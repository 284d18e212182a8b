#pragma once

#include <QSlider>

// A slider that jumps to the pressed position instead of stepping a page; a press on the handle
// still starts a normal drag.
class TrSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

    // The value for a press at `position` along a slider `length` pixels long whose handle is
    // `handleLength` long: minimum + range * (position - handle / 2) / (length - handle), in
    // double precision, clamped into int and truncated. A slider no longer than its handle gives
    // the minimum.
    static int valueAtPosition(int minimum, int maximum, int position, int length, int handleLength);

signals:
    void trackClicked(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
