#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <vector>

class QAbstractButton;
class QMouseEvent;
class QWidget;
class QWindow;

// Makes a top-level widget a frameless window that still behaves like one:
//  - setup() ORs Qt::FramelessWindowHint into the window's flags, keeping every other flag;
//  - a left press and drag on the title bar moves the window, a double click on it toggles
//    maximised (only for windows that can maximise);
//  - the edges of a resizable window resize it, never below its minimum size;
//  - system buttons and hit-test-visible widgets keep their clicks and are never drags.
// Moving and resizing are asked of the window system first (startSystemMove/startSystemResize);
// where it refuses (offscreen, some X11 set-ups) the agent follows the pointer's global movement
// itself. It watches the window's QWindow, which sees every pointer event before the widget under
// the pointer does, so the children need no help of their own.
// The agent is meant to be a child of its window; all of it runs on the GUI thread.
class TrWindowAgent : public QObject {
    Q_OBJECT
public:
    enum SystemButton { WindowIcon, Minimize, Maximize, Close };
    Q_ENUM(SystemButton)

    explicit TrWindowAgent(QObject* parent = nullptr);
    ~TrWindowAgent() override;

    // Returns false for a null widget or one that is not a window.
    bool setup(QWidget* window);
    QWidget* window() const { return window_; }

    void setTitleBar(QWidget* titleBar);
    QWidget* titleBar() const { return titleBar_; }

    void setSystemButton(SystemButton kind, QAbstractButton* button);
    QAbstractButton* systemButton(SystemButton kind) const;

    // Other controls inside the title bar that keep their own clicks.
    void setHitTestVisible(QWidget* widget, bool visible = true);
    bool isHitTestVisible(QWidget* widget) const;

    // Width of the band along each edge that resizes the window.
    void setResizeMargin(int pixels);
    int resizeMargin() const { return resizeMargin_; }

    // The edges whose band of `margin` pixels holds `pos` (window coordinates) in a window of `size`.
    static Qt::Edges edgesAt(const QSize& size, const QPoint& pos, int margin);
    // `start` dragged at `edges` by `delta`: the opposite edges stay put and the size stays within
    // [minimum, maximum] (and at least 1 x 1).
    static QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                 const QSize& minimum, const QSize& maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Move, Resize };

    void attachToWindowHandle();
    bool handleWindowEvent(QEvent* event);
    bool onPress(QMouseEvent* event);
    bool onMove(QMouseEvent* event);
    bool onDoubleClick(QMouseEvent* event);

    bool isOnKeptControl(const QPoint& pos) const;
    bool isInTitleArea(const QPoint& pos) const;
    Qt::Edges resizeEdgesAt(const QPoint& pos) const;
    bool canMaximise() const;
    void showEdgeCursor(Qt::Edges edges);

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    QPointer<QWidget> titleBar_;
    std::array<QPointer<QAbstractButton>, 4> systemButtons_;
    std::vector<QPointer<QWidget>> hitTestVisible_;
    int resizeMargin_ = 6;

    Drag drag_ = Drag::None;
    Qt::Edges dragEdges_;
    QPoint dragStartGlobal_;
    QRect dragStartGeometry_;
    bool cursorOverridden_ = false;
};
