#include "app/ui/shownpositionsync.h"

#include <QEvent>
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
    if (watched == m_window && event->type() == QEvent::Show && m_window->isWindow()) {
        // The native window exists from here on; its exposure tells when
        // the manager has mapped it.
        if (QWindow *handle = m_window->windowHandle()) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        }
        m_shownAt = m_window->pos();
        m_pending = true;
    } else if (watched == m_window && event->type() == QEvent::Hide) {
        m_pending = false;
    } else if (m_pending && event->type() == QEvent::Expose && watched == m_window->windowHandle()
               && m_window->windowHandle()->isExposed()) {
        m_pending = false;
        // Nobody moved the window between its show and its exposure: a
        // position other than the one it was shown at is the manager's
        // stale report.
        if (m_window->pos() != m_shownAt)
            m_window->move(m_shownAt);
    }
    return false;
}

void keepShownPosition(QWidget *window)
{
    if (window
        && !window->findChild<ShownPositionSync *>(QStringLiteral("shownPositionSync"), Qt::FindDirectChildrenOnly))
        new ShownPositionSync(window);
}
