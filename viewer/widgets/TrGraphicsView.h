#pragma once

#include <QGraphicsView>

// The picture view: the wheel zooms about the pointer in steps of 1.1 between 1.0 and 50
// (the test comes before the step, so the last step in may pass 50), a drag pans, a double
// click fits the scene. zoom() counts the wheel steps since the last reset; a resize resets the
// counter but keeps the view's transform.
class TrGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TrGraphicsView(QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_zoom = 1.0;
    double m_minZoom = 1.0;
    double m_maxZoom = 50.0;
};
