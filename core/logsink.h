// The process-wide log channel. Any thread may log; the installed sink is
// called on the writer's thread, outside the channel's lock.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

enum class LogLevel : int {
    Info = 0,
    Warning = 1,
    Error = 2,
    Tx = 3, // bytes sent to a device
    Rx = 4, // bytes received from a device
};

using LogSink = std::function<void(LogLevel, const QString &)>;

void logMessage(LogLevel level, const QString &text);
void logTraffic(bool outgoing, const QByteArray &bytes);
void setTrafficLogging(bool on);
bool trafficLogging();
void setLogSink(LogSink sink);
QString hexDump(const QByteArray &bytes, int maxBytes);
