/*
 * Makes a top-level widget frameless and filters two objects: the widget itself, to notice when
 * its QWindow is created or recreated, and that QWindow, whose mouse events drive moving,
 * resizing, double clicks and the edge cursor. A left press on a resize band or on the title bar
 * first asks the window system to move or resize the window. Only when it refuses does the agent
 * record the drag start (global point, geometry and edges) and apply the pointer's offset on each
 * move until release. The pure geometry lives in the static edgesAt and resizedGeometry. Whether
 * an application override cursor is held is tracked in cursorOverridden_.
 */
#include "TrWindowAgent.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QRect rectInWindow(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A widget that is hidden, or that now sits in another top-level window, never claims the point.
bool holds(const QWidget* widget, const QWidget* window, const QPoint& pos)
{
    return widget && widget->isVisible() && widget->window() == window && rectInWindow(widget, window).contains(pos);
}

// Example: Left|Top or Right|Bottom gives SizeFDiagCursor, Right|Top gives SizeBDiagCursor, and
// Left alone gives SizeHorCursor; showEdgeCursor calls this only with non-empty edges.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = ((edges & Qt::LeftEdge) && (edges & Qt::TopEdge)) ||
                             ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge));
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

TrWindowAgent::TrWindowAgent(QObject* parent) : QObject(parent) {}

TrWindowAgent::~TrWindowAgent()
{
    // Releases an override cursor still held, because the application-wide override cursor would
    // otherwise outlive the agent.
    showEdgeCursor({});
}

bool TrWindowAgent::setup(QWidget* window)
{
    if (!window || !window->isWindow()) {
        return false;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    // New flags hide a shown window (its QWindow is made again); it comes back as it was.
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->installEventFilter(this);
    // Picks up a QWindow that already exists; for a window never shown the handle stays null until
    // its Show event arrives.
    attachToWindowHandle();
    if (wasVisible) {
        window->show();
    }
    return true;
}

void TrWindowAgent::setTitleBar(QWidget* titleBar)
{
    titleBar_ = titleBar;
}

void TrWindowAgent::setSystemButton(SystemButton kind, QAbstractButton* button)
{
    const auto index = static_cast<std::size_t>(kind);
    // A kind outside the four slots is ignored.
    if (index < systemButtons_.size()) {
        systemButtons_[index] = button;
    }
}

QAbstractButton* TrWindowAgent::systemButton(SystemButton kind) const
{
    const auto index = static_cast<std::size_t>(kind);
    return index < systemButtons_.size() ? systemButtons_[index].data() : nullptr;
}

void TrWindowAgent::setHitTestVisible(QWidget* widget, bool visible)
{
    if (!widget) {
        return;
    }
    // This also drops entries whose widget has been destroyed, and it keeps each widget listed at
    // most once.
    std::erase_if(hitTestVisible_, [widget](const QPointer<QWidget>& w) { return !w || w == widget; });
    if (visible) {
        hitTestVisible_.emplace_back(widget);
    }
}

bool TrWindowAgent::isHitTestVisible(QWidget* widget) const
{
    return widget && std::any_of(hitTestVisible_.begin(), hitTestVisible_.end(),
                                 [widget](const QPointer<QWidget>& w) { return w == widget; });
}

void TrWindowAgent::setResizeMargin(int pixels)
{
    // A negative margin becomes 0, and with a margin of 0 edgesAt reports no edges, so edge
    // resizing is off.
    resizeMargin_ = std::max(0, pixels);
}

Qt::Edges TrWindowAgent::edgesAt(const QSize& size, const QPoint& pos, int margin)
{
    Qt::Edges edges;
    if (margin <= 0 || !QRect(QPoint(0, 0), size).contains(pos)) {
        return edges;
    }
    // Example: size 800 x 600, margin 6, pos (2, 597): x < 6 gives Left and 597 >= 594 gives
    // Bottom, so the result is Left|Bottom. Left and Top are tested first, so they win when the
    // bands overlap.
    if (pos.x() < margin) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= size.width() - margin) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < margin) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= size.height() - margin) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

QRect TrWindowAgent::resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                     const QSize& minimum, const QSize& maximum)
{
    // Both bounds are forced to be ordered (at least 1 x 1, maximum not below minimum), because
    // std::clamp requires lo <= hi.
    const QSize low = minimum.expandedTo(QSize(1, 1));
    const QSize high = maximum.expandedTo(low);
    // 64-bit sums: a pointer far off screen must not overflow.
    const auto clampLen = [](long long len, int lo, int hi) { return static_cast<int>(std::clamp<long long>(len, lo, hi)); };
    int x = start.x();
    int y = start.y();
    // The starting size is clamped even when no edge is dragged.
    int w = clampLen(start.width(), low.width(), high.width());
    int h = clampLen(start.height(), low.height(), high.height());
    if (edges & Qt::RightEdge) {
        w = clampLen(static_cast<long long>(start.width()) + delta.x(), low.width(), high.width());
    } else if (edges & Qt::LeftEdge) {
        w = clampLen(static_cast<long long>(start.width()) - delta.x(), low.width(), high.width());
        // The right edge stays fixed. Example: x = 100, width 400, delta.x = 150, minimum width
        // 300: width 250 clamps to 300 and x = 200, so the right edge stays at 500.
        x = start.x() + start.width() - w;
    }
    if (edges & Qt::BottomEdge) {
        h = clampLen(static_cast<long long>(start.height()) + delta.y(), low.height(), high.height());
    } else if (edges & Qt::TopEdge) {
        h = clampLen(static_cast<long long>(start.height()) - delta.y(), low.height(), high.height());
        y = start.y() + start.height() - h;
    }
    return QRect(x, y, w, h);
}

void TrWindowAgent::attachToWindowHandle()
{
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == handle_) {
        return;
    }
    if (handle_) {
        handle_->removeEventFilter(this);
    }
    handle_ = handle;
    // A manual drag cannot outlive its QWindow, because its release would go to the old handle.
    drag_ = Drag::None;
    if (handle_) {
        handle_->installEventFilter(this);
    }
}

bool TrWindowAgent::eventFilter(QObject* watched, QEvent* event)
{
    if (window_ && watched == window_) {
        // The QWindow is made when the widget is first shown, and made again when its flags change.
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
            attachToWindowHandle();
        }
        // The widget's own events are never consumed.
        return false;
    }
    if (handle_ && watched == handle_ && window_) {
        return handleWindowEvent(event);
    }
    return false;
}

bool TrWindowAgent::handleWindowEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return onPress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return onMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        // Only a manual drag consumes the release; a drag handed to the window system never sets
        // drag_.
        if (drag_ != Drag::None && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            drag_ = Drag::None;
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        return onDoubleClick(static_cast<QMouseEvent*>(event));
    case QEvent::Leave:
    case QEvent::Hide:
        // The cursor is kept during a manual drag, since the pointer may leave the window while
        // resizing.
        if (drag_ == Drag::None) {
            showEdgeCursor({});
        }
        return false;
    default:
        return false;
    }
}

bool TrWindowAgent::onPress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint pos = event->position().toPoint();
    // Kept controls are tested before the edges, so a button lying in a resize band still gets its
    // click.
    if (isOnKeptControl(pos)) {
        return false;
    }
    if (const Qt::Edges edges = resizeEdgesAt(pos)) {
        // The press is consumed whether or not the system accepts, so no child under the pointer
        // also reacts to it.
        if (!handle_->startSystemResize(edges)) {
            drag_ = Drag::Resize;
            dragEdges_ = edges;
            dragStartGlobal_ = event->globalPosition().toPoint();
            dragStartGeometry_ = window_->geometry();
        }
        return true;
    }
    if (isInTitleArea(pos)) {
        // A maximised or full-screen window swallows the press without moving.
        const bool stretched = window_->isMaximized() || window_->isFullScreen();
        if (!stretched && !handle_->startSystemMove()) {
            drag_ = Drag::Move;
            dragStartGlobal_ = event->globalPosition().toPoint();
            dragStartGeometry_ = window_->geometry();
        }
        return true;
    }
    return false;
}

bool TrWindowAgent::onMove(QMouseEvent* event)
{
    // A drag whose left button is no longer held ends here.
    if (drag_ != Drag::None && !(event->buttons() & Qt::LeftButton)) {
        drag_ = Drag::None; // the release went elsewhere
    }
    if (drag_ == Drag::None) {
        // The edge cursor is updated only while no button is held, so a press-drag inside a child
        // does not change it.
        if (event->buttons() == Qt::NoButton) {
            showEdgeCursor(resizeEdgesAt(event->position().toPoint()));
        }
        return false;
    }
    // The offset is measured from the drag start, not from the previous move, so error does not
    // build up over many moves.
    const QPoint delta = event->globalPosition().toPoint() - dragStartGlobal_;
    if (drag_ == Drag::Move) {
        window_->move(dragStartGeometry_.topLeft() + delta);
    } else {
        window_->setGeometry(resizedGeometry(dragStartGeometry_, dragEdges_, delta, window_->minimumSize(),
                                             window_->maximumSize()));
    }
    return true;
}

bool TrWindowAgent::onDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint pos = event->position().toPoint();
    // Double clicks on controls or in resize bands, and any outside the title bar, pass through
    // unhandled.
    if (isOnKeptControl(pos) || resizeEdgesAt(pos) || !isInTitleArea(pos)) {
        return false;
    }
    // Ends any manual move that the double click's own press started.
    drag_ = Drag::None;
    // The double click is consumed even when the window cannot maximise.
    if (canMaximise()) {
        if (window_->isMaximized()) {
            window_->showNormal();
        } else {
            window_->showMaximized();
        }
    }
    return true;
}

bool TrWindowAgent::isOnKeptControl(const QPoint& pos) const
{
    for (const auto& button : systemButtons_) {
        if (holds(button, window_, pos)) {
            return true;
        }
    }
    return std::any_of(hitTestVisible_.begin(), hitTestVisible_.end(),
                       [&](const QPointer<QWidget>& w) { return holds(w, window_, pos); });
}

bool TrWindowAgent::isInTitleArea(const QPoint& pos) const
{
    return holds(titleBar_, window_, pos);
}

Qt::Edges TrWindowAgent::resizeEdgesAt(const QPoint& pos) const
{
    if (!window_ || window_->isMaximized() || window_->isFullScreen()) {
        return {};
    }
    Qt::Edges edges = edgesAt(window_->size(), pos, resizeMargin_);
    // A fixed dimension has no edges to drag.
    if (window_->minimumWidth() >= window_->maximumWidth()) {
        edges &= ~Qt::Edges(Qt::LeftEdge | Qt::RightEdge);
    }
    if (window_->minimumHeight() >= window_->maximumHeight()) {
        edges &= ~Qt::Edges(Qt::TopEdge | Qt::BottomEdge);
    }
    return edges;
}

bool TrWindowAgent::canMaximise() const
{
    return window_ && (window_->windowFlags() & Qt::WindowMaximizeButtonHint) &&
           window_->minimumSize() != window_->maximumSize();
}

void TrWindowAgent::showEdgeCursor(Qt::Edges edges)
{
    // An override cursor, because the child under the pointer would otherwise show its own.
    if (!edges) {
        if (cursorOverridden_) {
            QGuiApplication::restoreOverrideCursor();
            cursorOverridden_ = false;
        }
        return;
    }
    // changeOverrideCursor replaces the top entry instead of pushing a new one, so the agent holds
    // at most one entry and a single restore removes it.
    if (cursorOverridden_) {
        QGuiApplication::changeOverrideCursor(cursorFor(edges));
    } else {
        QGuiApplication::setOverrideCursor(cursorFor(edges));
        cursorOverridden_ = true;
    }
}
