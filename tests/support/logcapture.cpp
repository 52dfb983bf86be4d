/*
 * Routes the log into a mutex-guarded list from construction until destruction.
 */
#include "tests/support/logcapture.h"

#include "core/logsink.h"

LogCapture::LogCapture()
{
    setLogSink([this](LogLevel level, const QString &text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(QStringLiteral("%1 %2").arg(int(level)).arg(text));
    });
}

LogCapture::~LogCapture()
{
    // The installed handler uses this object's members, so it is replaced first.
    setLogSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}
