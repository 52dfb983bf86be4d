#include "tests/support/fakeclock.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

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
    const int grace = qMin(ms, fixedGraceMs > 0 ? fixedGraceMs : qBound(MinWaitGraceMs, ms / WaitSpeedUp, MaxWaitGraceMs));
    if (settled) {
        QElapsedTimer settling;
        settling.start();
        while (!settled() && settling.elapsed() < SettleLimitMs)
            QThread::usleep(200);
    }
    QElapsedTimer real;
    real.start();
    if (ready(grace))
        return true;
    // A wait that ended before its grace (the port hung up) took only its
    // real time; one that used its grace ran out.
    const qint64 waited = real.elapsed();
    advance(waited < grace ? waited : ms);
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

void FakeClock::settleOn(std::function<bool()> answered)
{
    settled = std::move(answered);
}

void FakeClock::setFixedGraceMs(int ms)
{
    fixedGraceMs = qMax(ms, 0);
}
