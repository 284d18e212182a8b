/*
 * Wheel zoom about the pointer, hand-drag panning and double-click fitting; m_zoom follows the
 * wheel steps and restarts at 1.0 on a double click or a resize.
 */
#include "TrGraphicsView.h"

#include <QWheelEvent>

TrGraphicsView::TrGraphicsView(QWidget* parent)
    : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setContentsMargins(0, 0, 0, 0);
    setStyleSheet("border: 0px;");
}

void TrGraphicsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_zoom = 1.0;
    if (scene()) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void TrGraphicsView::wheelEvent(QWheelEvent* event)
{
    // Always taken, so the wheel never scrolls the picture.
    event->accept();
    if (event->angleDelta().y() > 0) {
        if (m_zoom < m_maxZoom) {
            scale(1.1, 1.1);
            m_zoom *= 1.1;
        }
    } else if (m_zoom > m_minZoom) {
        // 0.9090... is 1/1.1, so a step out undoes a step in: from 1.0, one step in gives 1.1 and
        // one step out returns to 1.0.
        scale(0.9090909090909091, 0.9090909090909091);
        m_zoom /= 1.1;
    }
}

void TrGraphicsView::resizeEvent(QResizeEvent* event)
{
    m_zoom = 1.0;
    QGraphicsView::resizeEvent(event);
}
