/*
 * Works out where a page window goes and how wide the rail is, from plain coordinates and sizes.
 * pageWindowRect tries the place right of the main window, then the one left of it, and returns
 * the first that fits the screen; failing that, it weighs places inside by the read-out area they
 * cover. The clamp helpers hold a page to the available area.
 */
#include "app/railgeometry.h"

#include <QtGlobal>
#include <algorithm>
#include <limits>

namespace {

// The top of a page of height h at y, kept inside the area.
int clampedTop(const QRect &area, int y, int h)
{
    if (y + h > area.bottom())
        y = area.bottom() - h;
    // The top edge wins: a page taller than the area starts at its top and runs out below.
    return qMax(y, area.top());
}

int clampedLeft(const QRect &area, int x, int w)
{
    if (x + w - 1 > area.right())
        x = area.right() - w + 1;
    return qMax(x, area.left());
}

qint64 coveredArea(const QRect &page, const QList<QRect> &readouts)
{
    qint64 covered = 0;
    for (const QRect &r : readouts) {
        const QRect common = page.intersected(r);
        if (!common.isEmpty())
            covered += qint64(common.width()) * common.height();
    }
    return covered;
}

} // namespace

QPoint pagePosition(const QRect &available, int railLeftGlobal, int buttonTopGlobal, const QSize &page)
{
    // With the rail at 1000 and a page 300 wide, x is 694: the page ends at 993 and six pixels
    // stay free.
    int x = railLeftGlobal - page.width() - pageRailGap;
    if (x < available.left())
        x = available.left();
    return QPoint(x, clampedTop(available, buttonTopGlobal, page.height()));
}

QRect pageWindowRect(const PagePlacement &in)
{
    const QRect &area = in.available;
    const int w = in.page.width();
    const int h = in.page.height();
    const int top = clampedTop(area, in.buttonTop, h);

    // Beside the main window: it covers nothing of it.
    const int rightX = in.mainWindow.right() + 1 + pageRailGap;
    if (rightX + w - 1 <= area.right())
        return QRect(rightX, top, w, h);
    const int leftX = in.mainWindow.left() - pageRailGap - w;
    if (leftX >= area.left())
        return QRect(leftX, top, w, h);

    // Inside: next to the rail, or moved off the read-out panels, above,
    // below or beside the ones it would cover.
    const QRect home(pagePosition(area, in.railLeft, in.buttonTop, in.page), in.page);
    // Each move goes along one axis from home. A place may still cover another panel, or be
    // clamped back over the same one, so all are measured below.
    QList<QRect> candidates{home};
    for (const QRect &r : in.readouts) {
        if (r.isEmpty())
            continue;
        const int ys[] = {r.top() - pageRailGap - h, r.bottom() + 1 + pageRailGap};
        const int xs[] = {r.left() - pageRailGap - w, r.right() + 1 + pageRailGap};
        for (int y : ys)
            candidates.append(QRect(home.left(), clampedTop(area, y, h), w, h));
        for (int x : xs)
            candidates.append(QRect(clampedLeft(area, x, w), home.top(), w, h));
    }
    const auto distance = [&home](const QRect &r) { return qAbs(r.left() - home.left()) + qAbs(r.top() - home.top()); };
    QRect best = home;
    qint64 bestCovered = std::numeric_limits<qint64>::max();
    int bestDistance = std::numeric_limits<int>::max();
    for (const QRect &c : qAsConst(candidates)) {
        const qint64 covered = coveredArea(c, in.readouts);
        const int d = distance(c);
        // Less cover wins, then the shorter way from home. Home has distance 0, so it is kept
        // whenever it covers nothing.
        if (covered < bestCovered || (covered == bestCovered && d < bestDistance)) {
            best = c;
            bestCovered = covered;
            bestDistance = d;
        }
    }
    return best;
}

int railWidthFor(int windowWidth, int minimiseX, int railMargin, int contentWidth)
{
    if (minimiseX < windowWidth / 2)
        return -1;
    // A window 1200 wide with Minimise at 1060 and a margin of 8 gives 148, unless one of the two
    // minimum widths is more.
    return qMax(qMax(minRailWidth, contentWidth), railMargin + windowWidth - minimiseX);
}
