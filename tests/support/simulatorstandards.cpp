/*
 * Computes noise-free one-port sweeps by passing each model's S-parameters through the simulator's
 * measurement functions.
 */
#include "tests/support/simulatorstandards.h"

#include "devices/simulator/simulatormodels.h"

QList<SweepPoint> measuredOnePort(int model, const SweepRequest &r)
{
    QList<SweepPoint> out;
    // Needs at least two points; both ends are included, so three points have two steps.
    const double step = (r.stopHz - r.startHz) / (r.points - 1);
    for (int i = 0; i < r.points; ++i) {
        const double f = r.startHz + i * step;
        const SParams s = onePortDutModel(model, f);
        SweepPoint p;
        p.frequency = f;
        p.s11 = onePortMeasuredS11(s[0], f);
        p.s21 = onePortMeasuredS21(s[1], f);
        out.append(p);
    }
    return out;
}
