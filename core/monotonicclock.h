// A monotonic millisecond clock with a sleep, so that waits of seconds can run
// on an injected clock in tests. The system clock is shared by all threads.
#pragma once

#include <QtGlobal>

class MonotonicClock
{
public:
    virtual ~MonotonicClock();
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(int ms) = 0;

    // The process's real clock (QElapsedTimer and QThread::msleep).
    static MonotonicClock *system();
};
