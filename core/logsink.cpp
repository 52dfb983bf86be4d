#include "core/logsink.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace {

QMutex sinkMutex;
LogSink installedSink;
std::atomic<bool> trafficOn{false};

// The sink is copied under the lock and called outside it, so a sink may log,
// replace or clear the sink, or block, without dead-locking the channel.
LogSink currentSink()
{
    QMutexLocker lock(&sinkMutex);
    return installedSink;
}

} // namespace

void logMessage(LogLevel level, const QString &text)
{
    const LogSink sink = currentSink();
    if (sink)
        sink(level, text);
}

void logTraffic(bool outgoing, const QByteArray &bytes)
{
    // Drivers call this on every transfer: return before building any text.
    if (!trafficOn.load() || bytes.isEmpty())
        return;
    const QString text = (outgoing ? QStringLiteral("\u2192 ") : QStringLiteral("\u2190 ")) + hexDump(bytes, 48);
    const LogSink sink = currentSink();
    if (sink)
        sink(outgoing ? LogLevel::Tx : LogLevel::Rx, text);
}

void setTrafficLogging(bool on)
{
    trafficOn.exchange(on);
}

bool trafficLogging()
{
    return trafficOn.load();
}

void setLogSink(LogSink sink)
{
    LogSink previous;
    {
        QMutexLocker lock(&sinkMutex);
        previous = std::move(installedSink);
        installedSink = std::move(sink);
    }
    // previous is destroyed here, outside the lock
}

QString hexDump(const QByteArray &bytes, int maxBytes)
{
    const int shown = qMax(0, qMin<int>(maxBytes, bytes.size()));
    QString text;
    text.reserve(shown * 3 + 8);
    for (int i = 0; i < shown; ++i)
        text += QStringLiteral("%1 ").arg(static_cast<unsigned char>(bytes.at(i)), 2, 16, QLatin1Char('0'));
    if (bytes.size() > shown)
        text += QStringLiteral("\u2026 (%1 bytes)").arg(bytes.size());
    return text.trimmed();
}
