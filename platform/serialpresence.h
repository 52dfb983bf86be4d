// Whether a serial port is still attached to the system. Callable on any
// thread; it lists the system's ports, so callers rate-limit it.
#pragma once

#include <QString>

// A name that is a path (a device node such as /dev/ttyACM0 or a
// pseudo-terminal) is present while its node exists; a bare name is compared,
// without regard to case, with the name and the system location of every
// listed port.
bool serialPortPresent(const QString &portName);
