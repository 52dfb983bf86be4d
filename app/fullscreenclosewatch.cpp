/*
 * Turns the close of a watched window into a callback: the event is ignored and swallowed, so the
 * window stays open.
 */
#include "app/fullscreenclosewatch.h"

#include <QEvent>
#include <QWidget>

FullscreenCloseWatch::FullscreenCloseWatch(QObject *parent, std::function<void()> onClose)
    : QObject(parent),
      m_onClose(std::move(onClose))
{
}

bool FullscreenCloseWatch::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // A child widget's close passes through.
    if (event->type() == QEvent::Close && widget && widget->isWindow()) {
        event->ignore();
        if (m_onClose)
            m_onClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
