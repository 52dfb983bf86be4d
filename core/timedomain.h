// Time-domain reflection response (TDR / distance to fault) from the S11 of a
// sweep. Free functions, callable from any thread; the charts call the
// transform once per plot rebuild of a time-domain view.
#pragma once

#include "core/sweeppoint.h"
#include "core/timedomainsettings.h"

#include <QList>

struct TimeDomainPoint {
    double time = 0.0;     // s
    double distance = 0.0; // m, half the round trip at the velocity factor
    double value = 0.0;    // impulse value, accumulated step value or magnitude
};

// Ordered by time; empty when the sweep has 3 points or fewer or its last
// frequency is not above its first.
QList<TimeDomainPoint> timeDomainTransform(const QList<SweepPoint> &sweep, const TimeDomainSettings &settings);

// Kaiser window weight of index in 0..count-1, 1 in the middle.
double kaiserWindow(int index, int count, double beta);

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x);
