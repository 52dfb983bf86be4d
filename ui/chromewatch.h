// Keeps a chrome dialog's border overlay and size grip in place on every
// resize. Installed as the dialog's event filter; GUI thread.
#pragma once

#include <QObject>

class ChromeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
