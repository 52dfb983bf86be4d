/*
 * Tells whether a port name is still present, by its file node or the port list, and whether an
 * open handle has hung up.
 */
#include "platform/serialpresence.h"

#include "platform/serialportlister.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#endif

bool serialPortPresent(const QString &portName)
{
    return serialPortPresent(portName, qtSerialPortLister());
}

bool serialPortPresent(const QString &portName, const SerialPortLister &lister)
{
    if (portName.contains(QLatin1Char('/')))
        return QFileInfo::exists(portName);
    const QList<SerialPortRecord> ports = lister.ports();
    for (const SerialPortRecord &port : ports) {
        if (port.portName.compare(portName, Qt::CaseInsensitive) == 0
            || port.systemLocation.compare(portName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool serialPortHungUp(qintptr handle)
{
#ifdef Q_OS_UNIX
    if (handle < 0)
        return false;
    pollfd p{int(handle), POLLIN, 0};
    int rc;
    do {
        // A time-out of 0 returns at once.
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    // poll reports both flags without being asked; POLLNVAL means the descriptor is not open. No
    // event at all gives 0, so the port counts as attached.
    return rc > 0 && (p.revents & (POLLHUP | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return false;
#endif
}
