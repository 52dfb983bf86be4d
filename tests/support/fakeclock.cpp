/*
 * Keeps a simulated time that moves only through sleepMs(), waitFor() and advance(). Each works
 * out a target, and moveTo() walks there, firing the timers due on the way. One mutex guards the
 * time, the timers and the recorded sleeps. settleOn() and setFixedGraceMs() do not take it, so
 * they belong in the set-up, before another thread waits on the clock.
 */
#include "tests/support/fakeclock.h"

#include <QCoreApplication>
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
    qint64 target = 0;
    {
        QMutexLocker lock(&mutex);
        // A negative sleep is recorded as given but does not move the clock.
        slept << ms;
        target = now + qMax(ms, 0);
    }
    moveTo(target);
}

bool FakeClock::waitFor(int ms, const std::function<bool(int realMs)> &ready)
{
    ms = qMax(ms, 0);
    // The grace is real time and never exceeds the wait itself, even when a fixed grace is set.
    const int grace =
        qMin(ms, fixedGraceMs > 0 ? fixedGraceMs : qBound(MinWaitGraceMs, ms / WaitSpeedUp, MaxWaitGraceMs));
    if (settled) {
        QElapsedTimer settling;
        settling.start();
        // Gives up after SettleLimitMs of real time, so an answer that never comes cannot hang the
        // test.
        while (!settled() && settling.elapsed() < SettleLimitMs)
            QThread::usleep(200);
    }
    QElapsedTimer real;
    real.start();
    // Success leaves the simulated time where it was.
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
    qint64 target = 0;
    {
        QMutexLocker lock(&mutex);
        target = now + ms;
    }
    moveTo(target);
}

// Fires by deadline, then by order of scheduling. With timers at 30 and 10 and a target of 50, the
// clock stops at 10, at 30 and then at 50. The list is searched again on each pass, so a timer
// that a callback schedules for 40 still fires in this move.
void FakeClock::moveTo(qint64 target)
{
    for (;;) {
        ClockTimer *timer = nullptr;
        quint64 armed = 0;
        {
            QMutexLocker lock(&mutex);
            int pick = -1;
            for (int i = 0; i < timers.size(); ++i) {
                const Scheduled &t = timers.at(i);
                if (t.deadlineMs > target)
                    continue;
                if (pick < 0 || t.deadlineMs < timers.at(pick).deadlineMs
                    || (t.deadlineMs == timers.at(pick).deadlineMs && t.order < timers.at(pick).order))
                    pick = i;
            }
            if (pick < 0) {
                // Another thread may have moved the clock past the target already; it must not go
                // back.
                now = qMax(now, target);
                return;
            }
            const Scheduled next = timers.takeAt(pick);
            now = qMax(now, next.deadlineMs);
            timer = next.timer;
            armed = next.arming;
            // Posted under the lock: a timer going away on its own thread
            // cancels itself through the lock first, and its posted calls go
            // with it.
            if (timer->thread() != QThread::currentThread()) {
                QMetaObject::invokeMethod(
                    timer, [timer, armed] { timer->expire(armed); }, Qt::QueuedConnection);
                continue;
            }
        }
        // Runs outside the lock, so that the callback can schedule or cancel timers.
        timer->expire(armed);
    }
}

bool FakeClock::scheduleTimer(ClockTimer *timer)
{
    QMutexLocker lock(&mutex);
    // A timer has at most one entry. Scheduling it again puts it behind others with the same
    // deadline.
    for (int i = 0; i < timers.size(); ++i) {
        if (timers.at(i).timer == timer) {
            timers.removeAt(i);
            break;
        }
    }
    timers.append({timer, timer->deadlineMs(), timer->arming(), ++scheduledCount});
    return true;
}

void FakeClock::cancelTimer(ClockTimer *timer)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < timers.size(); ++i) {
        if (timers.at(i).timer == timer) {
            timers.removeAt(i);
            return;
        }
    }
}

bool FakeClock::advanceUntil(const std::function<bool()> &done, int stepMs, int realTimeoutMs)
{
    QElapsedTimer real;
    real.start();
    for (;;) {
        // Delivers expiries queued to this thread before asking done(), which is therefore asked
        // at least once even with no time allowed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        if (real.elapsed() > realTimeoutMs)
            return false;
        advance(stepMs);
        // Gives other threads a little real time to react to the step.
        QThread::msleep(1);
    }
}

QList<int> FakeClock::sleeps() const
{
    QMutexLocker lock(&mutex);
    return slept;
}

void FakeClock::settleOn(std::function<bool()> answered)
{
    // An empty function turns the barrier off.
    settled = std::move(answered);
}

void FakeClock::setFixedGraceMs(int ms)
{
    // Zero or less brings back the grace scaled from the wait.
    fixedGraceMs = qMax(ms, 0);
}
