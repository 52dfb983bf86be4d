// A wall clock that shows what the test sets and moves only when told to,
// forwards or back. Single-threaded.
#pragma once

#include "core/wallclock.h"

class FakeWallClock : public WallClock {
public:
    explicit FakeWallClock(const QDateTime &start = QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7))) : current(start) {}

    QDateTime now() const override { return current; }
    void set(const QDateTime &when) { current = when; }
    void advanceMs(qint64 ms) { current = current.addMSecs(ms); }

private:
    QDateTime current;
};
