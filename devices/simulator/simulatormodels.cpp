/*
 * Computes S-parameters as closed formulas of a model id and a frequency, in two stages: first the
 * ideal device, then what an imperfect analyser would show of it. For two ports, twoPortDutModel()
 * runs both stages itself, calling measureDirection() once per direction. For one port the caller
 * takes onePortDutModel() and passes S11 and S21 through the onePortMeasured functions. Replayed
 * sweeps bypass the error stage, as their values are interpolated as they stand. Nothing here
 * changes after its first use.
 */
#include "devices/simulator/simulatormodels.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;
const Complex J(0.0, 1.0);

Complex polar(double magnitude, double phase)
{
    return Complex(magnitude * std::cos(phase), magnitude * std::sin(phase));
}

// Third-order Butterworth band-pass around 145 MHz: transmission before delay.
Complex filterTransmission(double hz)
{
    // The factor is 145 / 12, so x reaches plus and minus 1 at two edges 12 MHz apart. At 145 MHz
    // x is 0 and the result is 0.84; at an edge its magnitude is 0.84 / sqrt(2), about 0.594. The
    // frequency must be above zero.
    const double x = 12.083333333333334 * (hz / 1.45e8 - 1.45e8 / hz);
    const Complex b((1.0 - 2.0 * x * x), (2.0 * x - x * x * x));
    return 0.84 / b;
}

} // namespace

// The Port2 ids are not listed, but twoPortActual() answers them. onePortDutModel() does not know
// them and returns the antenna.
const QList<SimulatorDutModel> &simulatorDutModels()
{
    static const QList<SimulatorDutModel> models{
        {SimulatorDut::Antenna, QStringLiteral("Antenna")},
        {SimulatorDut::Filter, QStringLiteral("Filter")},
        {SimulatorDut::Crystal, QStringLiteral("Crystal")},
        {SimulatorDut::Cable, QStringLiteral("Cable")},
        {SimulatorDut::Rlc, QStringLiteral("RLC")},
        {SimulatorDut::Open, QStringLiteral("Open")},
        {SimulatorDut::Short, QStringLiteral("Short")},
        {SimulatorDut::Load, QStringLiteral("Load")},
        {SimulatorDut::Thru, QStringLiteral("Thru")},
        {SimulatorDut::Isolation, QStringLiteral("Isolation")},
        {SimulatorDut::ImportedFile, QStringLiteral("Imported file")},
    };
    return models;
}

SParams onePortDutModel(int id, double hz)
{
    const double w = TwoPi * hz;
    switch (id) {
    case SimulatorDut::Filter: {
        const Complex t = filterTransmission(hz);
        // Reflection is derived from the transmission before the delay is applied, so the delay
        // turns only S21. At the centre frequency S11 is 0.97 * sqrt(1 - 0.84 * 0.84), about 0.53.
        const Complex s11 = 0.97 * std::sqrt(1.0 - t * t);
        return {s11, t * std::exp(-J * w * 6e-9), 0.0, 0.0};
    }
    case SimulatorDut::Crystal: {
        const double omega0 = 62831853.071795866;
        // Chosen so that the series arm resonates at omega0, which is 10 MHz: there xm is 0 and
        // only the 20 ohm resistance is left in that arm.
        const double cm = 1.0 / (omega0 * omega0 * 0.01);
        const double xm = w * 0.01 - 1.0 / (w * cm);
        const double xc = -1.0 / (w * 4e-12);
        // The series arm 20 + j xm in parallel with the capacitor reactance xc. As a series
        // element between 50 ohm ports, z gives the two quotients below: about 0.17 and 0.83 at
        // resonance.
        const Complex z = Complex(-xc * xm, 20.0 * xc) / Complex(20.0, xm + xc);
        return {z / (z + 100.0), 100.0 / (z + 100.0), 0.0, 0.0};
    }
    case SimulatorDut::Cable: {
        const double lossDb = 0.0115 * 3.0 * std::sqrt(hz / 1e8);
        // Phase of the round trip. S11 carries twice the loss and the whole phase, like a cable
        // open at its end; S21 carries one pass of each. The round trip makes a full turn every 33
        // MHz.
        const double phi = 2.0 * w * 3.0 / 1.98e8;
        return {polar(std::pow(10.0, -2.0 * lossDb / 20.0), -phi), polar(std::pow(10.0, -lossDb / 20.0), -phi / 2.0),
                0.0, 0.0};
    }
    case SimulatorDut::Rlc: {
        const double x = w * 1.2e-7 - 1.0 / (w * 4.7e-11);
        // (Z - 50) / (Z + 50) for Z = 33 + jx. The reactance x crosses zero near 67 MHz, where S11
        // is -17 / 83, about -0.2.
        return {Complex(-17.0, x) / Complex(83.0, x), 0.0, 0.0, 0.0};
    }
    case SimulatorDut::Open:
        return {1.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Short:
        return {-1.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Load:
    case SimulatorDut::Isolation:
        return {0.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Thru:
        return {0.0, 1.0, 0.0, 0.0};
    // Also reached by unknown ids and by the imported model when it has no points. At 435 MHz x is
    // 0 and S11 is -12 / 88.
    default: { // the antenna: Z = 38 + jX
        const double x = 532.0 * (hz / 4.35e8 - 4.35e8 / hz);
        return {Complex(-12.0, x) / Complex(88.0, x), 0.0, 0.0, 0.0};
    }
    }
}

SParams twoPortActual(int id, double hz)
{
    switch (id) {
    case SimulatorDut::Open:
        return {1.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Short:
        return {-1.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Load:
    case SimulatorDut::Isolation:
    case SimulatorDut::Port2Load:
        return {0.0, 0.0, 0.0, 0.0};
    case SimulatorDut::Thru:
        return {0.0, 1.0, 1.0, 0.0};
    case SimulatorDut::Port2Open:
        return {0.0, 0.0, 0.0, 1.0};
    case SimulatorDut::Port2Short:
        return {0.0, 0.0, 0.0, -1.0};
    default: { // band-pass filter, 1.75 GHz to 2.65 GHz
        const double w = TwoPi * hz;
        // Two smooth steps multiplied: e is about 0.5 at either band edge, nearly 1 at 2.2 GHz and
        // nearly 0 far outside. It trades reflection for transmission: S11 falls from 0.86 to
        // about 0.14 while S21 rises from 0.006 to about 0.945.
        const double e = 1.0 / (1.0 + std::exp(-(hz - 1.75e9) / 6e7)) * (1.0 / (1.0 + std::exp(-(2.65e9 - hz) / 6e7)));
        const Complex s11 = (0.86 - 0.72 * e) * polar(1.0, w * 1.55e-9 / 3.0);
        const Complex s21 = (0.94 * e + 0.006) * polar(1.0, -w * 1.55e-9);
        // S12 and S22 differ slightly from S21 and S11, so mixed-up ports show in the results.
        return {s11, s21, s21 * Complex(0.985, -0.04), s11 * 0.92 * polar(1.0, 0.35)};
    }
    }
}

const ErrorDirection &simulatorForwardTerms()
{
    // The values are positional and follow the field order of ErrorDirection: reordering its
    // fields silently changes the model.
    static const ErrorDirection t{{0.02, 0.012}, {0.035, -0.045}, {0.92, 0.2},
                                  {0.03, -0.02}, {0.975, -0.08},  {0.0007, 0.0004}};
    return t;
}

const ErrorDirection &simulatorReverseTerms()
{
    static const ErrorDirection t{{0.016, -0.01},  {0.04, -0.03}, {0.9, 0.24},
                                  {0.028, -0.018}, {0.968, -0.1}, {0.0006, -0.0005}};
    return t;
}

void measureDirection(const ErrorDirection &t, Complex sii, Complex sji, Complex sij, Complex sjj, Complex *reflection,
                      Complex *transmission)
{
    // The reflection at the driven port including what the far port's mismatch sends back through
    // the device. For an ideal thru it equals loadMatch. With zero S-parameters only directivity
    // and isolation remain in the two outputs.
    const Complex seen = sii + sji * sij * t.loadMatch / (1.0 - t.loadMatch * sjj);
    *reflection = t.directivity + t.reflectionTracking * seen / (1.0 - t.sourceMatch * seen);
    const Complex delta =
        (1.0 - t.sourceMatch * sii) * (1.0 - t.loadMatch * sjj) - t.sourceMatch * t.loadMatch * sji * sij;
    *transmission = t.isolation + t.transmissionTracking * sji / delta;
}

SParams twoPortDutModel(int id, double hz)
{
    const SParams a = twoPortActual(id, hz);
    SParams m;
    measureDirection(simulatorForwardTerms(), a[0], a[1], a[2], a[3], &m[0], &m[1]);
    // Driving port 2 swaps the roles of the ports, so the arguments run backwards and the results
    // land in S22 and S12.
    measureDirection(simulatorReverseTerms(), a[3], a[2], a[1], a[0], &m[3], &m[2]);
    return m;
}

Complex onePortMeasuredS11(Complex s11, double hz)
{
    const double theta = -TwoPi * hz * 1.2e-9;
    // A matched load still reads 0.06 in magnitude, the first term. The second adds a delay of 1.2
    // ns and the re-reflection of the source.
    return 0.06 * polar(1.0, 0.3 * theta + 1.0)
        + 0.85 * polar(1.0, theta) * s11 / (1.0 - 0.08 * polar(1.0, theta / 2.0) * s11);
}

Complex onePortMeasuredS21(Complex s21, double hz)
{
    const double theta = -TwoPi * hz * 1.2e-9;
    return 0.7 * polar(1.0, 1.4 * theta) * s21 + 0.001 * polar(1.0, theta);
}

SParams replayValueAt(const QList<SweepPoint> &replay, double hz)
{
    auto values = [](const SweepPoint &p) { return SParams{p.s11, p.s21, p.s12, p.s22}; };
    if (replay.isEmpty())
        return {};
    if (hz <= replay.first().frequency)
        return values(replay.first());
    if (hz >= replay.last().frequency)
        return values(replay.last());
    // The end tests leave hz strictly inside the list. The search keeps frequency(lo) <= hz <
    // frequency(hi), so among equal inner frequencies the last one wins.
    qsizetype lo = 0;
    qsizetype hi = replay.size() - 1;
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (hz < replay.at(mid).frequency)
            hi = mid;
        else
            lo = mid;
    }
    const SweepPoint &a = replay.at(lo);
    const SweepPoint &b = replay.at(hi);
    const double span = b.frequency - a.frequency;
    // For neighbours at 100 and 200 MHz, 125 MHz gives t = 0.25, a quarter of the way from a to b.
    const double t = span == 0.0 ? 0.0 : (hz - a.frequency) / span;
    // Real and imaginary parts separately, as a straight line each.
    auto lerp = [t](Complex x, Complex y) { return x + (y - x) * t; };
    return {lerp(a.s11, b.s11), lerp(a.s21, b.s21), lerp(a.s12, b.s12), lerp(a.s22, b.s22)};
}
