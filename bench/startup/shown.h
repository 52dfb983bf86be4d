// What the start-up bench's child processes report once their window is
// shown: the time on the steady clock, which all processes of the machine
// share, and the resident memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdio>

namespace startupbench {

inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

inline long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "shown <ns>" and "rss <MiB>" lines on standard output.
inline void reportShown()
{
    std::printf("shown %lld\nrss %.1f\n", steadyNs(), residentMiB());
    std::fflush(stdout);
}

} // namespace startupbench
