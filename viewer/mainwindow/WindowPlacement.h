#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the main window opens: centred in the available area of a screen. The area's own
// top-left corner is added, so a primary screen that does not start at (0, 0) (a screen right
// of or above another) still gets the window; a window larger than the area keeps its top-left
// corner, and with it the title bar, inside the area.
class WindowPlacement {
public:
    static QPoint centredTopLeft(const QRect& available, const QSize& window);
};
