/*
 * Spaces the points evenly from startHz to stopHz, both ends included, with purely real
 * S-parameters.
 */
#include "tests/support/flatsweep.h"

#include <cmath>

QList<SweepPoint> flatSweep(int points, double startHz, double stopHz, double db)
{
    QList<SweepPoint> out;
    const double mag = std::pow(10.0, db / 20.0);
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // A single point sits at startHz, since points - 1 would divide by zero.
        p.frequency = points > 1 ? startHz + i * (stopHz - startHz) / (points - 1) : startHz;
        p.s11 = {mag, 0.0};
        p.s21 = {mag / 10.0, 0.0};
        out.append(p);
    }
    return out;
}
