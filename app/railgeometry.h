// Placement rules of the side-panel rail and its page windows, as pure
// functions of the geometry involved. Any thread.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Gap between an open page window and the rail, in pixels.
constexpr int pageRailGap = 6;
// The rail is never narrower than this.
constexpr int minRailWidth = 110;

// Where a page opens: its right edge pageRailGap left of the rail, its top
// level with the clicked button, kept inside the available area.
QPoint pagePosition(const QRect &available, int railLeftGlobal, int buttonTopGlobal, const QSize &page);

// What a page window's place depends on, all in global coordinates.
struct PagePlacement {
    QRect available;       // the available area of the screen
    QRect mainWindow;      // the main window's frame
    int railLeft = 0;      // the rail's left edge
    int buttonTop = 0;     // the top of the page's rail button
    QSize page;            // the page window's size
    QList<QRect> readouts; // the read-out panels shown (markers, analysis, log)
};

// The page window's rectangle: beside the main window (right, then left)
// where the screen has room for it; otherwise inside it, next to the rail
// where that covers no read-out panel, else the nearest place that covers
// none, else the one that covers the least of them.
QRect pageWindowRect(const PagePlacement &in);

// The rail width that lines its buttons up under the header's window buttons
// (minimiseX: the Minimise button's x in the window), widened to contentWidth
// where the button texts need more, or -1 when those buttons are not in the
// window's right half.
int railWidthFor(int windowWidth, int minimiseX, int railMargin, int contentWidth = 0);
