// The local date and time as the user's clock shows it, for what is named or
// spaced by the wall clock (auto-saved file names). It may jump, also back.
// Tests inject their own; the system one is shared by all threads.
#pragma once

#include <QDateTime>

class WallClock {
public:
    virtual ~WallClock();
    virtual QDateTime now() const = 0;

    // QDateTime::currentDateTime.
    static WallClock *system();
};
