/*
 * On each resize of the watched widget, looks up its border overlay and size grips afresh by name
 * and type, so no pointers are kept.
 */
#include "ui/chromewatch.h"

#include <QEvent>
#include <QSizeGrip>
#include <QWidget>

bool ChromeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (auto *w = qobject_cast<QWidget *>(watched)) {
            if (auto *frame = w->findChild<QWidget *>(QStringLiteral("windowFrame")))
                frame->setGeometry(w->rect());
            const QList<QSizeGrip *> grips = w->findChildren<QSizeGrip *>();
            for (QSizeGrip *grip : grips)
                grip->move(w->width() - grip->width() - 1, w->height() - grip->height() - 1);
        }
    }
    // The base filter returns false, so the dialog still handles its own resize.
    return QObject::eventFilter(watched, event);
}
