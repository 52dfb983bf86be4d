#include "devices/serialwrite.h"

#include "core/logsink.h"

void writeSerialCommand(SerialLink &link, const QByteArray &bytes)
{
    // A port closed after a hang-up takes nothing; the read that follows
    // fails at once.
    if (!link.port.isOpen())
        return;
    logTraffic(true, bytes);
    link.port.write(bytes);
    // The worker is blocked in the driver while it talks to the device, so the
    // bytes must not wait in the port's buffer for the event loop.
    link.port.flush();
}
