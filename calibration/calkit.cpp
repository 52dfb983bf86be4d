/*
 * Computes what a calibration standard really presents at a frequency. For reflections,
 * standardGamma builds the impedance of the open, short or load from the kit's coefficients,
 * converts it to a reflection against 50 ohm and passes that through applyOffsetLine. The through
 * is a matched line and needs only its own delay and loss. Apart from the constant ideal kit there
 * is no shared state.
 */
#include "calibration/calkit.h"

#include <cmath>

namespace {

using cd = std::complex<double>;

constexpr double kZ0 = 50.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLossRefHz = 1e9; // offset loss is given at 1 GHz

cd gammaOf(cd z)
{
    return (z - kZ0) / (z + kZ0);
}

} // namespace

const CalKit &CalKit::ideal()
{
    static const CalKit kit = [] {
        CalKit k;
        k.name = QStringLiteral("Ideal");
        return k;
    }();
    return kit;
}

cd CalKit::standardGamma(int kind, double f) const
{
    const double w = 2.0 * kPi * f;
    const cd j(0.0, 1.0);
    if (kind == Open) {
        const double c = open.C0 * 1e-15 + open.C1 * 1e-27 * f + open.C2 * 1e-36 * f * f + open.C3 * 1e-45 * f * f * f;
        // Without a positive capacitance the open is taken as perfect, which also avoids dividing
        // by zero.
        cd g(1.0, 0.0);
        if (c > 0.0)
            g = gammaOf(-j / (w * c));
        return applyOffsetLine(g, f, open.delay, open.loss);
    }
    if (kind == Short) {
        const double l =
            short_.L0 * 1e-12 + short_.L1 * 1e-24 * f + short_.L2 * 1e-33 * f * f + short_.L3 * 1e-42 * f * f * f;
        return applyOffsetLine(gammaOf(j * w * l), f, short_.delay, short_.loss);
    }
    const cd zl = j * w * (load.Lseries * 1e-12);
    cd z = load.resistance;
    // Sets where the inductance sits: with Cfirst the capacitor spans resistance and inductance
    // together, otherwise it spans the resistance alone and the inductance follows in series.
    if (load.Cfirst)
        z = load.resistance + zl;
    if (load.Cparallel > 0.0) {
        const cd zc = -j / (w * load.Cparallel * 1e-12);
        z = z * zc / (z + zc);
    }
    if (!load.Cfirst)
        z = z + zl;
    return applyOffsetLine(gammaOf(z), f, load.delay, load.loss);
}

cd CalKit::throughTransmission(double f) const
{
    const double tau = through.delay * 1e-12;
    // The wave crosses the through once, so attenuation and phase count once, not twice as in
    // applyOffsetLine.
    const double alpha = std::sqrt(f / kLossRefHz) * through.loss * 1e9 * tau / (2.0 * kZ0);
    const double phi = -(2.0 * kPi * f * tau + alpha);
    return std::exp(-alpha) * cd(std::cos(phi), std::sin(phi));
}

cd applyOffsetLine(cd gl, double f, double delayPs, double loss)
{
    if (delayPs == 0.0 && loss == 0.0)
        return gl;
    const double w = 2.0 * kPi * f;
    const double tau = delayPs * 1e-12;
    const double r = std::sqrt(f / kLossRefHz);
    const double al = loss * 1e9 * tau / (2.0 * kZ0) * r; // nepers
    const double theta = -2.0 * (w * tau + al);
    // Round trip through the line. Without loss g1 is 0 and the result is p * gl: 25 ps at 10 GHz
    // is a quarter turn each way, so an open's +1 is seen as -1.
    const cd p = std::exp(-2.0 * al) * cd(std::cos(theta), std::sin(theta));
    const double x = loss * 1e9 / (2.0 * w) * r;
    const cd zc(kZ0 + x, -x);
    const cd g1 = (zc - kZ0) / (zc + kZ0);
    return (g1 * (1.0 - p - g1 * gl) + p * gl) / (1.0 - g1 * (gl * (1.0 - p) + g1 * p));
}

bool operator==(const CalStandard &a, const CalStandard &b)
{
    return a.C0 == b.C0 && a.C1 == b.C1 && a.C2 == b.C2 && a.C3 == b.C3 && a.L0 == b.L0 && a.L1 == b.L1
        && a.L2 == b.L2 && a.L3 == b.L3 && a.resistance == b.resistance && a.Lseries == b.Lseries
        && a.Cparallel == b.Cparallel && a.Cfirst == b.Cfirst && a.delay == b.delay && a.loss == b.loss;
}

bool operator==(const CalKit &a, const CalKit &b)
{
    return a.name == b.name && a.open == b.open && a.short_ == b.short_ && a.load == b.load
        && a.through == b.through;
}
