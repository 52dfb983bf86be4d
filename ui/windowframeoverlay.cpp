/*
 * Draws a border as nested rectangles, each one pixel further in, on a widget that paints no
 * background and lets mouse events through to what lies beneath.
 */
#include "ui/windowframeoverlay.h"

#include "ui/theme.h"

#include <QPainter>

WindowFrameOverlay::WindowFrameOverlay(QWidget *parent, int thickness_, int penWidth_)
    : QWidget(parent),
      thickness(thickness_),
      penWidth(penWidth_)
{
    setObjectName(QStringLiteral("windowFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void WindowFrameOverlay::paintEvent(QPaintEvent *)
{
    if (width() < 2 || height() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(uiPalette()[UiColour::WindowFrame], penWidth));
    // For 100 by 50 pixels, i = 0 runs from 0 to 99 and 0 to 49, and i = 1 from 1 to 98 and 1 to
    // 48; the minus 1 keeps right and bottom inside.
    for (int i = 0; i < thickness; ++i) {
        const int left = i, top = i, right = width() - 1 - i, bottom = height() - 1 - i;
        painter.drawLine(left, top, right, top);
        painter.drawLine(left, bottom, right, bottom);
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(right, top, right, bottom);
    }
}

FrameOverlay::FrameOverlay(QWidget *parent) : WindowFrameOverlay(parent, 2, 2)
{
}
