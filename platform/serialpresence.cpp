#include "platform/serialpresence.h"

#include <QFileInfo>
#include <QSerialPortInfo>

bool serialPortPresent(const QString &portName)
{
    if (portName.contains(QLatin1Char('/')))
        return QFileInfo::exists(portName);
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        if (info.portName().compare(portName, Qt::CaseInsensitive) == 0
            || info.systemLocation().compare(portName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
