#include "platform/serialpresence.h"

#include "platform/serialportlister.h"

#include <QFileInfo>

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
