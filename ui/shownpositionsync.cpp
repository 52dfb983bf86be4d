#include "ui/shownpositionsync.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

ShownPositionSync::ShownPositionSync(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("shownPositionSync"));
    window->installEventFilter(this);
}

bool ShownPositionSync::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window)
        return false;
    QWindow *handle = m_window->windowHandle();
    if (watched == m_window) {
        // The native window exists from the show on (and is made anew when
        // the widget changes parent): its pointer events are watched.
        if (event->type() == QEvent::Show && handle && m_window->isWindow()) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        }
        return false;
    }
    if (watched != handle || !event->spontaneous())
        return false;
    QPointF global;
    QPointF local;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // While a button is held the window may be on its way somewhere.
        if (event->type() == QEvent::MouseMove && mouse->buttons() != Qt::NoButton)
            return false;
        global = mouse->globalPosition();
        local = mouse->position();
    } else if (event->type() == QEvent::Enter) {
        const auto *enter = static_cast<QEnterEvent *>(event);
        global = enter->globalPosition();
        local = enter->position();
    } else {
        return false;
    }
    const QPoint actual = (global - local).toPoint();
    if (actual != handle->position())
        m_window->move(actual);
    return false;
}

void keepShownPosition(QWidget *window)
{
    if (window
        && !window->findChild<ShownPositionSync *>(QStringLiteral("shownPositionSync"), Qt::FindDirectChildrenOnly))
        new ShownPositionSync(window);
}
