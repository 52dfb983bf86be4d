// A clock that only moves when told to: by a sleep, by advance(), by the
// fake devices that charge time for each request, or by a wait that ran out.
// A wait gives what it waits for a real grace (a twentieth of the time asked
// for, within 50..250 ms, the whole time when that is shorter) before its
// time runs out: enough for a fake on a pseudo-terminal to answer even on a
// loaded machine, far less than a device time-out. Thread-safe.
#pragma once

#include "core/monotonicclock.h"

#include <QList>
#include <QMutex>

class FakeClock : public MonotonicClock {
public:
    qint64 nowMs() const override;
    void sleepMs(int ms) override; // advances the clock at once
    bool waitFor(int ms, const std::function<bool(int realMs)> &ready) override;

    void advance(qint64 ms);
    QList<int> sleeps() const; // every sleep asked for, in order

    static constexpr int WaitSpeedUp = 20;
    static constexpr int MinWaitGraceMs = 50;
    static constexpr int MaxWaitGraceMs = 250;

private:
    mutable QMutex mutex;
    qint64 now = 0;
    QList<int> slept;
};
