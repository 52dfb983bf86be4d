#include "devices/serialwrite.h"

#include "core/logsink.h"

void writeSerialCommand(SerialLink &link, const QByteArray &bytes)
{
    logTraffic(true, bytes);
    link.port.write(bytes);
    // The worker is blocked in the driver while it talks to the device, so the
    // bytes must not wait in the port's buffer for the event loop.
    link.port.flush();
}
