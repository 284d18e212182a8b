/*
 * Centres each axis on its own, then clamps negative offsets to zero: a 2000-wide window in a
 * 1920-wide area gets x = 960 - 1000 = -40, so 0.
 */
#include "WindowPlacement.h"

#include <algorithm>

QPoint WindowPlacement::centredTopLeft(const QRect& available, const QSize& window)
{
    const int x = available.width() / 2 - window.width() / 2;
    const int y = available.height() / 2 - window.height() / 2;
    return available.topLeft() + QPoint(std::max(x, 0), std::max(y, 0));
}
