/*
 * Keeps a list of port records and a query counter behind one mutex, so that a listing sees the
 * ports entirely before or entirely after a change.
 */
#include "tests/support/scriptedportlister.h"

#include <QMutexLocker>

ScriptedPortLister::ScriptedPortLister(const QList<SerialPortRecord> &ports) : listed(ports)
{
}

QList<SerialPortRecord> ScriptedPortLister::ports() const
{
    QMutexLocker lock(&mutex);
    ++asked;
    // The caller gets a copy, which later changes to the list don't touch.
    return listed;
}

void ScriptedPortLister::setPorts(const QList<SerialPortRecord> &ports)
{
    QMutexLocker lock(&mutex);
    listed = ports;
}

void ScriptedPortLister::addPort(const SerialPortRecord &port)
{
    QMutexLocker lock(&mutex);
    listed.append(port);
}

bool ScriptedPortLister::removePort(const QString &portName)
{
    QMutexLocker lock(&mutex);
    return listed.removeIf([&](const SerialPortRecord &p) { return p.portName == portName; }) > 0;
}

int ScriptedPortLister::queries() const
{
    QMutexLocker lock(&mutex);
    return asked;
}

SerialPortRecord ScriptedPortLister::usbPort(const QString &portName, quint16 vendor, quint16 product,
                                             const QString &description)
{
    SerialPortRecord r;
    r.portName = portName;
    // The name is only prefixed: "ttyUSB0" gives "/dev/ttyUSB0", so pass a bare name, not a path.
    r.systemLocation = QStringLiteral("/dev/") + portName;
    r.description = description;
    r.vendorId = vendor;
    r.productId = product;
    return r;
}
