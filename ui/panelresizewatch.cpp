/*
 * Fits the child named windowFrame to the filtered widget's whole rectangle and raises it above
 * its siblings, then lets the event go on to the widget.
 */
#include "ui/panelresizewatch.h"

#include <QEvent>
#include <QWidget>

bool PanelResizeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (auto *w = qobject_cast<QWidget *>(watched)) {
            if (auto *frame = w->findChild<QWidget *>(QStringLiteral("windowFrame"))) {
                frame->setGeometry(w->rect());
                frame->raise();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
