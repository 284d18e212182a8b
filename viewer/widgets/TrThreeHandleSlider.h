#pragma once

#include "TrTimelineModel.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

// The playback timeline: a painted track over an unsigned 64-bit range with a centre handle
// (the play position) and, in three-handle mode, lower and upper handles (start and end points),
// plus thin coloured markers. Mouse input emits signals; the setters emit nothing except
// setMinimum, setMaximum (rangeChanged) and setHandleMode (both handle signals).
// Every repaint is a scheduled update(), so thousands of addMarker calls cost one paint.
// Values, geometry and the mouse rules live in TrTimelineModel. GUI thread only.
class TrThreeHandleSlider : public QWidget {
    Q_OBJECT
public:
    explicit TrThreeHandleSlider(QWidget* parent = nullptr, int orientation = 1, int handleMode = 1);

    QSize minimumSizeHint() const override;

    // Resets lower and upper to the range ends and emits both handle signals; no repaint.
    void setHandleMode(int mode);
    int handleMode() const { return m_model.handleMode(); }
    int orientation() const { return m_orientation; }
    // The stored values in three-handle mode, the range ends in one-handle mode.
    uint64_t lowerValue() const { return m_model.lowerValue(); }
    uint64_t upperValue() const { return m_model.upperValue(); }
    uint64_t centerValue() const { return m_model.centre(); }
    uint64_t minimum() const { return m_model.minimum(); }
    uint64_t maximum() const { return m_model.maximum(); }
    const TrTimelineModel& model() const { return m_model; }

    // Markers are only ever added; they stay for the widget's lifetime.
    void addMarker(uint64_t value, QColor colour);

public slots:
    void setMinimum(uint64_t aMinimum);
    void setMaximum(uint64_t aMaximum);
    void setLowerValue(uint64_t aLowerValue);
    void setUpperValue(uint64_t aUpperValue);
    void setCenterValue(uint64_t center_value);

signals:
    void lowerValueChanged(uint64_t aLowerValue);
    void upperValueChanged(uint64_t aUpperValue);
    void rangeChanged(uint64_t aMin, uint64_t aMax);
    void centerValueTrackClick(uint64_t center_value);
    void centerValueMove(uint64_t center_value);
    void centerValueChanged(uint64_t center_value); // declared for connections; never emitted

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyEnabledColours();
    void report(const TrTimelineModel::Outcome& outcome);

    TrTimelineModel m_model;
    QColor m_spanColour;
    QColor m_lowerColour;
    QColor m_upperColour;
    QColor m_centreFillColour;
    QColor m_centreBorderColour;
    int m_orientation = 1;
};
