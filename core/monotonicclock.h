// A monotonic millisecond clock with a sleep, so that waits of seconds can run
// on an injected clock in tests. The system clock is shared by all threads.
#pragma once

#include <QtGlobal>

#include <functional>

class MonotonicClock {
public:
    virtual ~MonotonicClock();
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(int ms) = 0;
    // Waits until `ready` reports what it waited for, or until `ms` have
    // passed on this clock. `ready` blocks for at most the real milliseconds
    // it is given: the whole time by default; a test clock may give it a
    // shorter real grace and then let its own time run out at once.
    virtual bool waitFor(int ms, const std::function<bool(int realMs)> &ready);

    // The process's real clock (QElapsedTimer and QThread::msleep).
    static MonotonicClock *system();
};
