/*
 * Wraps TrTimelineModel in a widget: setters forward to the model and schedule a repaint, mouse
 * events go to the model's press, move and release, and report() turns the returned Outcome into
 * an update and signals. paintEvent draws the groove, then the side handles in three-handle mode,
 * the span, the markers and the centre handle last, so the centre handle sits on top. Colours
 * follow the enabled state and are recomputed on each EnabledChange.
 */
#include "TrThreeHandleSlider.h"

#include "GuiThread.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The groove keeps this grey whether the widget is enabled or not; applyEnabledColours never
// touches it.
const QColor kGrooveColour(208, 208, 208, 255);

} // namespace

TrThreeHandleSlider::TrThreeHandleSlider(QWidget* parent, int orientation, int handleMode)
    : QWidget(parent)
    , m_model(handleMode)
    , m_orientation(orientation)
{
    // Only the horizontal track is drawn; the system uses no other orientation.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(30);
    // Sets the colour members from the initial enabled state before the first paint.
    applyEnabledColours();
}

QSize TrThreeHandleSlider::minimumSizeHint() const
{
    // Room for two side handles across and one handle width high.
    return {2 * TrTimelineModel::kSideHandleWidth, TrTimelineModel::kSideHandleWidth};
}

void TrThreeHandleSlider::setHandleMode(int mode)
{
    m_model.setHandleMode(mode);
    emit lowerValueChanged(m_model.storedLower());
    emit upperValueChanged(m_model.storedUpper());
}

void TrThreeHandleSlider::addMarker(uint64_t value, QColor colour)
{
    m_model.addMarker(value, colour);
    update();
}

void TrThreeHandleSlider::setMinimum(uint64_t aMinimum)
{
    assertGuiThread("TrThreeHandleSlider::setMinimum");
    m_model.setMinimum(aMinimum);
    update();
    // The model also moves the lower value to the new minimum, but no lowerValueChanged is emitted
    // for it.
    emit rangeChanged(m_model.minimum(), m_model.maximum());
}

void TrThreeHandleSlider::setMaximum(uint64_t aMaximum)
{
    assertGuiThread("TrThreeHandleSlider::setMaximum");
    m_model.setMaximum(aMaximum);
    update();
    emit rangeChanged(m_model.minimum(), m_model.maximum());
}

void TrThreeHandleSlider::setLowerValue(uint64_t aLowerValue)
{
    assertGuiThread("TrThreeHandleSlider::setLowerValue");
    // The model clamps the value; no signal is emitted, so listeners hear of lower changes only
    // from the mouse and setHandleMode.
    m_model.setLowerValue(aLowerValue);
    update();
}

void TrThreeHandleSlider::setUpperValue(uint64_t aUpperValue)
{
    assertGuiThread("TrThreeHandleSlider::setUpperValue");
    m_model.setUpperValue(aUpperValue);
    update();
}

void TrThreeHandleSlider::setCenterValue(uint64_t center_value)
{
    assertGuiThread("TrThreeHandleSlider::setCenterValue");
    m_model.setCenterValue(center_value);
    update();
}

void TrThreeHandleSlider::paintEvent(QPaintEvent* /*event*/)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    const QRectF groove(TrTimelineModel::grooveRect(w, h));
    painter.setBrush(kGrooveColour);
    painter.drawRoundedRect(groove, 5.0, 5.0);

    QRectF span = groove;
    if (m_model.threeHandles()) {
        const QRectF lower(m_model.lowerRect(w, h));
        const QRectF upper(m_model.upperRect(w, h));
        painter.setBrush(m_lowerColour);
        painter.drawRoundedRect(lower, TrTimelineModel::kSideHandleRadius, TrTimelineModel::kSideHandleRadius);
        painter.setBrush(m_upperColour);
        painter.drawRoundedRect(upper, TrTimelineModel::kSideHandleRadius, TrTimelineModel::kSideHandleRadius);
        // In three-handle mode the span runs from the lower handle's right edge to half a pixel
        // short of the upper handle's left edge; otherwise it fills the groove.
        span.setLeft(lower.right());
        span.setRight(upper.left() - 0.5);
    }
    painter.setBrush(m_spanColour);
    painter.drawRoundedRect(span, m_model.spanRadius(), m_model.spanRadius());

    // Markers are crisp one-pixel columns: an opaque stroke then covers its column fully, which
    // is what lets markersToDraw() skip the strokes it hides.
    const QVector<TrTimelineModel::Marker> markers = m_model.markersToDraw(w);
    if (!markers.isEmpty()) {
        // Antialiasing is off so each marker is a solid one-pixel column; it is turned back on for
        // the centre handle.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const int edge = m_model.spanRadius();
        const int m = h / 2;
        const int half = (TrTimelineModel::kGrooveThickness - 2) / 2;
        QPen pen(Qt::SolidLine);
        pen.setWidth(1);
        for (const TrTimelineModel::Marker& marker : markers) {
            pen.setColor(marker.colour);
            painter.setPen(pen);
            const int p = m_model.markerX(marker.value, w);
            // Markers within the span radius of either end are shortened by that radius at top and
            // bottom, keeping them inside the rounded corners.
            if (edge < p && p < w - edge) {
                painter.drawLine(p, m - half, p, m + half);
            } else {
                painter.drawLine(p, m + edge - half, p, m + half - edge);
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
    }

    QPen border(m_centreBorderColour);
    border.setWidth(TrTimelineModel::kCentreBorderWidth);
    border.setStyle(Qt::SolidLine);
    painter.setPen(border);
    painter.setBrush(m_centreFillColour);
    painter.drawRoundedRect(QRectF(m_model.centreRect(w, h)), TrTimelineModel::kCentreHandleRadius,
                            TrTimelineModel::kCentreHandleRadius);
}

void TrThreeHandleSlider::mousePressEvent(QMouseEvent* event)
{
    // buttons() is the set held after the press, so a press without the left button held does
    // nothing.
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    report(m_model.press(at.x(), at.y(), width(), height()));
}

void TrThreeHandleSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    report(m_model.move(event->position().toPoint().x(), width()));
}

void TrThreeHandleSlider::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    // Any button's release clears the held handle, so later moves change nothing until the next
    // press.
    m_model.release();
}

void TrThreeHandleSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        applyEnabledColours();
        update();
    }
    QWidget::changeEvent(event);
}

void TrThreeHandleSlider::applyEnabledColours()
{
    const bool on = isEnabled();
    m_spanColour = QColor(on ? "#004B6A" : "#C7C7C7");
    m_lowerColour = QColor(on ? "#004B6A" : "#C7C7C7");
    m_upperColour = QColor(on ? "#004B6A" : "#C7C7C7");
    m_centreFillColour = QColor(on ? "#FFFFFF" : "#C7C7C7");
    m_centreBorderColour = QColor(on ? "#004B6A" : "#707070");
}

void TrThreeHandleSlider::report(const TrTimelineModel::Outcome& outcome)
{
    if (outcome.repaint) {
        update();
    }
    // Signals go out after the update is scheduled; a track click and a drag of the centre use
    // different signals.
    if (outcome.lowerChanged) {
        emit lowerValueChanged(m_model.storedLower());
    }
    if (outcome.upperChanged) {
        emit upperValueChanged(m_model.storedUpper());
    }
    if (outcome.centreTrackClick) {
        emit centerValueTrackClick(m_model.centre());
    }
    if (outcome.centreMoved) {
        emit centerValueMove(m_model.centre());
    }
}
