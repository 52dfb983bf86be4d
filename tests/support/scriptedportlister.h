// A port list the test sets: stands in for the system's list, which never
// shows a pseudo-terminal. Thread-safe, so a device thread may list while the
// test changes the ports (a plug or an unplug).
#pragma once

#include "platform/serialportlister.h"

#include <QMutex>

class ScriptedPortLister : public SerialPortLister {
public:
    ScriptedPortLister() = default;
    explicit ScriptedPortLister(const QList<SerialPortRecord> &ports);

    QList<SerialPortRecord> ports() const override;

    void setPorts(const QList<SerialPortRecord> &ports);
    void addPort(const SerialPortRecord &port);
    // Removes every port with this name; true when one was listed.
    bool removePort(const QString &portName);
    // How often ports() was asked.
    int queries() const;

    // A USB serial port record, its system location under /dev.
    static SerialPortRecord usbPort(const QString &portName, quint16 vendor, quint16 product,
                                    const QString &description = QString());

private:
    mutable QMutex mutex;
    QList<SerialPortRecord> listed;
    mutable int asked = 0;
};
