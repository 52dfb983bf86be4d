/*
 * Filters the mouse events of the native window, so it sees them before the widgets inside do. A
 * move without buttons picks the cursor; a left press in the border starts a resize, by the window
 * system or else by hand. A resize by hand runs while manualEdges is not empty and ends at the
 * next button release. attach() has to succeed before any of this happens.
 */
#include "ui/frameresizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

FrameResizer::FrameResizer(QWidget *window) : QObject(window), target(window)
{
}

FrameResizer::~FrameResizer()
{
    // The override cursor belongs to the whole application and would outlive this object.
    if (cursorOverridden)
        QApplication::restoreOverrideCursor();
}

void FrameResizer::attach()
{
    // The handle is null until the native window exists, so an early call does nothing and has to
    // be repeated.
    QWindow *handle = target->windowHandle();
    if (!handle || handle == watchedWindow)
        return;
    handle->installEventFilter(this);
    watchedWindow = handle;
}

void FrameResizer::setZoneCursor(FrameZone zone)
{
    const bool border = frameZoneEdges(zone) != Qt::Edges();
    if (border) {
        const QCursor cursor(frameZoneCursor(zone));
        // The first border zone pushes an override cursor and later ones replace it, so a single
        // restore takes it off.
        if (cursorOverridden) {
            QApplication::changeOverrideCursor(cursor);
        } else {
            QApplication::setOverrideCursor(cursor);
            cursorOverridden = true;
        }
    } else if (cursorOverridden) {
        QApplication::restoreOverrideCursor();
        cursorOverridden = false;
    }
}

void FrameResizer::manualResize(const QPoint &globalPos)
{
    const QPoint d = globalPos - pressGlobal;
    // Each move starts from the geometry at the press, so limited moves do not add up.
    QRect r = pressGeometry;
    const QSize minimum = target->minimumSize().expandedTo(QSize(1, 1));
    // The opposite edge stays put. With x from 100 to 499 and a minimum width of 200, dragging the
    // left edge 300 pixels right stops at 300 instead of 400.
    if (manualEdges & Qt::LeftEdge)
        r.setLeft(qMin(r.left() + d.x(), r.right() + 1 - minimum.width()));
    if (manualEdges & Qt::RightEdge)
        r.setRight(qMax(r.right() + d.x(), r.left() - 1 + minimum.width()));
    if (manualEdges & Qt::TopEdge)
        r.setTop(qMin(r.top() + d.y(), r.bottom() + 1 - minimum.height()));
    if (manualEdges & Qt::BottomEdge)
        r.setBottom(qMax(r.bottom() + d.y(), r.top() - 1 + minimum.height()));
    target->setGeometry(r);
}

bool FrameResizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != watchedWindow)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint global = me->globalPosition().toPoint();
        if (manualResizeActive()) {
            manualResize(global);
            return true;
        }
        // While a button is held outside a manual resize, the cursor is left as it is.
        if (me->buttons() == Qt::NoButton) {
            const bool maximized = target->isMaximized() || target->isFullScreen();
            setZoneCursor(frameHitTest(target->geometry(), global, maximized, 0, false));
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const bool maximized = target->isMaximized() || target->isFullScreen();
        const QPoint global = me->globalPosition().toPoint();
        const Qt::Edges edges = frameZoneEdges(frameHitTest(target->geometry(), global, maximized, 0, false));
        if (edges == Qt::Edges())
            break;
        auto *handle = static_cast<QWindow *>(watchedWindow);
        // On refusal the stored edges switch manualResizeActive() on, and later moves go to
        // manualResize().
        if (!handle->startSystemResize(edges)) {
            manualEdges = edges;
            pressGlobal = global;
            pressGeometry = target->geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (manualResizeActive()) {
            manualEdges = {};
            return true;
        }
        break;
    case QEvent::Leave:
        // A drag by hand can carry the pointer outside the window and keeps its cursor.
        if (!manualResizeActive())
            setZoneCursor(FrameZone::Client);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
