// Records a signal like QSignalSpy, but through a queued connection, so the
// arguments are appended on the thread this spy lives on (the test thread)
// even when the signal is emitted on a worker thread. The test then only
// ever reads a list its own thread writes.
#pragma once

#include <QList>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QVariant>

class QueuedSignalSpy : public QObject, public QList<QList<QVariant>> {
public:
    template <typename Func>
    QueuedSignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
    {
        connectTo(sender, QMetaMethod::fromSignal(signal));
    }

    // Waits until at least one emission was recorded (an earlier one counts).
    bool arrived(int timeoutMs);

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    void connectTo(const QObject *sender, const QMetaMethod &signal);

    QList<QMetaType> types;
};
