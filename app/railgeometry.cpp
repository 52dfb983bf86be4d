#include "app/railgeometry.h"

#include <QtGlobal>

QPoint pagePosition(const QRect &available, int railLeftGlobal, int buttonTopGlobal, const QSize &page)
{
    int x = railLeftGlobal - page.width() - pageRailGap;
    if (x < available.left())
        x = available.left();
    int y = buttonTopGlobal;
    if (y + page.height() > available.bottom())
        y = available.bottom() - page.height();
    if (y < available.top())
        y = available.top();
    return QPoint(x, y);
}

int railWidthFor(int windowWidth, int minimiseX, int railMargin, int contentWidth)
{
    if (minimiseX < windowWidth / 2)
        return -1;
    return qMax(qMax(minRailWidth, contentWidth), railMargin + windowWidth - minimiseX);
}
