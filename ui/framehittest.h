// Where on a frameless window a point lies: a resize border, the caption
// (the header bar outside buttons and combo boxes) or ordinary client area.
// Pure functions; any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <Qt>

enum class FrameZone {
    Client,
    Caption,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Width of the resize band inside each window edge, in pixels.
constexpr int frameResizeBand = 6;

// geometry: the window's geometry in global coordinates; captionHeight: the
// header bar's height (0 without one); overControl: the deepest widget at the
// point is a button or combo box, which keeps its clicks.
FrameZone frameHitTest(const QRect &geometry, const QPoint &globalPos, bool maximized, int captionHeight,
                       bool overControl);

// The window edges a border zone resizes; none for caption and client.
Qt::Edges frameZoneEdges(FrameZone zone);
Qt::CursorShape frameZoneCursor(FrameZone zone);
