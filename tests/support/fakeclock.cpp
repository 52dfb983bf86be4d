#include "tests/support/fakeclock.h"

#include <QMutexLocker>

qint64 FakeClock::nowMs() const
{
    QMutexLocker lock(&mutex);
    return now;
}

void FakeClock::sleepMs(int ms)
{
    QMutexLocker lock(&mutex);
    slept << ms;
    now += qMax(ms, 0);
}

bool FakeClock::waitFor(int ms, const std::function<bool(int realMs)> &ready)
{
    ms = qMax(ms, 0);
    if (ready(qMin(ms, qMax(ms / WaitSpeedUp, MinWaitGraceMs))))
        return true;
    advance(ms);
    return false;
}

void FakeClock::advance(qint64 ms)
{
    QMutexLocker lock(&mutex);
    now += ms;
}

QList<int> FakeClock::sleeps() const
{
    QMutexLocker lock(&mutex);
    return slept;
}
