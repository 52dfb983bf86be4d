// Texts and the warning that both halves of the device service use.
#pragma once

#include "core/logsink.h"

#include <QString>

namespace DeviceServiceText {
inline QString notConnected()
{
    return QStringLiteral("Not connected");
}
inline QString shutDown()
{
    return QStringLiteral("Device service is shut down.");
}
} // namespace DeviceServiceText

inline void deviceServiceWarn(const QString &text)
{
    logMessage(LogLevel::Warning, text);
}
