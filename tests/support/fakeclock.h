// A clock that only moves when told to: by a sleep, by advance(), or by the
// fake devices that charge time for each request. Thread-safe.
#pragma once

#include "core/monotonicclock.h"

#include <QList>
#include <QMutex>

class FakeClock : public MonotonicClock
{
public:
    qint64 nowMs() const override;
    void sleepMs(int ms) override;   // advances the clock at once

    void advance(qint64 ms);
    QList<int> sleeps() const;       // every sleep asked for, in order

private:
    mutable QMutex mutex;
    qint64 now = 0;
    QList<int> slept;
};
