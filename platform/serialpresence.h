// Whether a serial port is still attached to the system. Callable on any
// thread; serialPortPresent lists the system's ports, so callers rate-limit it.
#pragma once

#include <QString>
#include <QtGlobal>

class SerialPortLister;

// A name that is a path (a device node such as /dev/ttyACM0 or a
// pseudo-terminal) is present while its node exists; a bare name is compared,
// without regard to case, with the name and the system location of every
// port the lister gives (the system's list when none is named).
bool serialPortPresent(const QString &portName);
bool serialPortPresent(const QString &portName, const SerialPortLister &lister);

// Whether the open port behind a handle (QSerialPort::handle) has hung up:
// the device went away under it (a USB adapter pulled, the other end of a
// pseudo-terminal closed). Does not block. False where the system reports a
// lost port as an error of its own instead.
bool serialPortHungUp(qintptr handle);
