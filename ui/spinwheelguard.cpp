/*
 * Swallows wheel events by returning true, so the widget never sees them; other events, and the
 * wheel over a focused combo box, pass through.
 */
#include "ui/spinwheelguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>

bool SpinWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        if (qobject_cast<QAbstractSpinBox *>(watched))
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(watched); combo && !combo->hasFocus())
            return true;
    }
    return QObject::eventFilter(watched, event);
}
