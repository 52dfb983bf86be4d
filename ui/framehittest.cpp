/*
 * Sorts a point into a border, caption or client zone, then maps a zone to the edges it resizes
 * and the cursor it shows. Borders win over the caption, and corners over sides. Nothing is stored
 * between calls.
 */
#include "ui/framehittest.h"

FrameZone frameHitTest(const QRect &geometry, const QPoint &globalPos, bool maximized, int captionHeight,
                       bool overControl)
{
    if (!maximized) {
        const int x = globalPos.x(), y = globalPos.y();
        // QRect::right() is left + width - 1, so both bands are six pixels wide: with left 100 and
        // width 400, x from 100 to 105 is left and from 494 to 499 right.
        const bool left = x < geometry.left() + frameResizeBand;
        const bool right = x > geometry.right() - frameResizeBand;
        const bool top = y < geometry.top() + frameResizeBand;
        const bool bottom = y > geometry.bottom() - frameResizeBand;
        // A corner point passes two side tests as well, so corners have to come first.
        if (top && left)
            return FrameZone::TopLeft;
        if (top && right)
            return FrameZone::TopRight;
        if (bottom && left)
            return FrameZone::BottomLeft;
        if (bottom && right)
            return FrameZone::BottomRight;
        if (left)
            return FrameZone::Left;
        if (right)
            return FrameZone::Right;
        if (top)
            return FrameZone::Top;
        if (bottom)
            return FrameZone::Bottom;
    }
    const int localY = globalPos.y() - geometry.top();
    // With a caption height of 30 and no maximizing, rows 0 to 5 go to the top border and rows 6
    // to 29 remain for the caption.
    if (captionHeight > 0 && localY >= 0 && localY < captionHeight && !overControl)
        return FrameZone::Caption;
    return FrameZone::Client;
}

Qt::Edges frameZoneEdges(FrameZone zone)
{
    switch (zone) {
    case FrameZone::Left:
        return Qt::LeftEdge;
    case FrameZone::Right:
        return Qt::RightEdge;
    case FrameZone::Top:
        return Qt::TopEdge;
    case FrameZone::Bottom:
        return Qt::BottomEdge;
    case FrameZone::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FrameZone::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FrameZone::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameZone::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        // An empty result also tells callers that the zone is not a border.
        return {};
    }
}

Qt::CursorShape frameZoneCursor(FrameZone zone)
{
    switch (zone) {
    case FrameZone::Left:
    case FrameZone::Right:
        return Qt::SizeHorCursor;
    case FrameZone::Top:
    case FrameZone::Bottom:
        return Qt::SizeVerCursor;
    case FrameZone::TopLeft:
    case FrameZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case FrameZone::TopRight:
    case FrameZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}
