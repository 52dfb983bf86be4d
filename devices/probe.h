// Which analyser answers on a port, and the device families the service
// consults. The families and their probing order are listed only in probe.cpp.
#pragma once

#include <QList>
#include <QString>
#include <memory>

class DeviceFamily;
class MonotonicClock;
class UsbBackend;
class VnaDevice;

// An opened driver for the port, owned by the caller; null with a message.
std::unique_ptr<VnaDevice> probeVnaDevice(const QString &port, QString *error);
// The same with the clock that measures the probe's and the driver's waits
// (tests hand in their own); null: the system clock. The USB analysers are
// reached through `usb`; null: the system's backend.
std::unique_ptr<VnaDevice> probeVnaDeviceWithClock(const QString &port, QString *error, MonotonicClock *clock,
                                                   UsbBackend *usb = nullptr);

// The family hooks of every driver family, in probing order.
QList<std::shared_ptr<DeviceFamily>> deviceFamilies();
