#include "devices/probe.h"

#include "devices/devicefamily.h"
#include "devices/vnadevice.h"

// No hardware family is built in yet: every port is unrecognised until the
// Tamsel, Orvane and Keldor drivers add their steps here.
std::unique_ptr<VnaDevice> probeVnaDevice(const QString &port, QString *error)
{
    if (error)
        *error = QStringLiteral("Unrecognised device on %1.").arg(port);
    return nullptr;
}

QList<std::shared_ptr<DeviceFamily>> deviceFamilies()
{
    return {};
}
