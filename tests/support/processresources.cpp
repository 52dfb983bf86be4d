/*
 * Each call takes a fresh reading of Linux's /proc and keeps nothing; the wait at the end repeats
 * the descriptor listing until the path is gone or time runs out.
 */
#include "tests/support/processresources.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

QStringList openDescriptorTargets()
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System is needed for descriptors of devices, pipes and sockets, which Files alone would
    // leave out.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        targets << fd.symLinkTarget();
    return targets;
}

int processThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // From "VmRSS:   5120 kB" the label is cut, the blanks trimmed and the first word, 5120,
        // converted.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool waitDescriptorReleased(const QString &path, int timeoutMs)
{
    // A pseudo-terminal whose master closed reads "/dev/pts/N (deleted)".
    const auto held = [&path] {
        const QStringList targets = openDescriptorTargets();
        for (const QString &target : targets) {
            // The blank after the path keeps /dev/pts/1 from matching /dev/pts/12.
            if (target == path || target.startsWith(path + QLatin1Char(' ')))
                return true;
        }
        return false;
    };
    const QDeadlineTimer deadline(timeoutMs);
    while (held()) {
        if (deadline.hasExpired())
            return false;
        // Events are processed meanwhile, so an object on this thread can still close its
        // descriptor.
        QTest::qWait(1);
    }
    return true;
}
