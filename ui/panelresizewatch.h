// Keeps a page window's "windowFrame" overlay on the window's edge through
// resizes and shows. Installed as the page window's event filter; GUI thread.
#pragma once

#include <QObject>

class PanelResizeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
