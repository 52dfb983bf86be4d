// Which analyser answers on a port, and the device families the service
// consults. The families and their probing order are listed only in probe.cpp.
#pragma once

#include <QList>
#include <QString>
#include <memory>

class DeviceFamily;
class MonotonicClock;
class VnaDevice;

// An opened driver for the port, owned by the caller; null with a message.
std::unique_ptr<VnaDevice> probeVnaDevice(const QString &port, QString *error);
// The same with the clock that measures the probe's and the driver's waits
// (tests hand in their own); null: the system clock.
std::unique_ptr<VnaDevice> probeVnaDeviceWithClock(const QString &port, QString *error, MonotonicClock *clock);

// The family hooks of every driver family, in probing order.
QList<std::shared_ptr<DeviceFamily>> deviceFamilies();
