// Application-wide filter that keeps the mouse wheel from changing spin boxes
// (ever) and combo boxes (unless focused) by accident. GUI thread.
#pragma once

#include <QObject>

class SpinWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
