/*
 * Builds a slot at run time: connectTo stores the signal's parameter types, and qt_metacall uses
 * them to turn each delivered call into one row of QVariants.
 */
#include "tests/support/queuedsignalspy.h"

#include <QTest>

void QueuedSignalSpy::connectTo(const QObject *sender, const QMetaMethod &signal)
{
    for (int i = 0; i < signal.parameterCount(); ++i)
        types.append(signal.parameterMetaType(i));
    // The slot index just past QObject's own methods is answered by qt_metacall.
    QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                         Qt::QueuedConnection, nullptr);
}

bool QueuedSignalSpy::arrived(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isEmpty(); }, timeoutMs);
}

int QueuedSignalSpy::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    id = QObject::qt_metacall(call, id, args);
    if (id < 0)
        return id;
    if (call == QMetaObject::InvokeMetaMethod) {
        if (id == 0) {
            QList<QVariant> values;
            // args[0] is the place of the return value, so parameter i is at args[i + 1].
            for (int i = 0; i < types.size(); ++i)
                values.append(QVariant(types.at(i), args[i + 1]));
            append(values);
        }
        // Ids past this one slot move down by one for a derived class.
        --id;
    }
    return id;
}
