#include "core/tracemath.h"

#include "core/traceformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kZ0 = 50.0;
constexpr double kMagnitudeFloor = 1e-12;        // −240 dB
constexpr double kMismatchMagnitudeCap = 0.999999;
constexpr double kZeroDivisorStandIn = 1e-30;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Steps beyond this are reduced with one exact remainder instead of repeated
// subtraction, so that huge or infinite steps cost constant time. Below it
// the subtraction loop runs at most a few times.
constexpr double kLoopReduceLimit = 16 * kPi;

double wrapPhaseStep(double d)
{
    // Reduced from above a step ends in (−π, π], from below in [−π, π); the
    // remainder's tie at ±π is moved to the same end.
    if (d > kPi) {
        if (d > kLoopReduceLimit) {
            d = std::remainder(d, kTwoPi);   // exact; NaN for an infinite step
            if (d == -kPi)
                d = kPi;
        }
        while (d > kPi)
            d -= kTwoPi;
    }
    if (d < -kPi) {
        if (d < -kLoopReduceLimit) {
            d = std::remainder(d, kTwoPi);
            if (d == kPi)
                d = -kPi;
        }
        while (d < -kPi)
            d += kTwoPi;
    }
    return d;
}

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}

double nonZero(double v)
{
    return v == 0.0 ? kZeroDivisorStandIn : v;
}

double dB20(double magnitude)
{
    return 20.0 * std::log10(std::max(magnitude, kMagnitudeFloor));
}

QList<double> phasesOf(const QList<SweepPoint> &points, int param)
{
    QList<double> phases(points.size(), 0.0);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const std::complex<double> s = sweepPointParam(points.at(i), param);
        phases[i] = std::atan2(s.imag(), s.real());
    }
    return phases;
}

bool isReflection(int param)
{
    return param == 0 || param == 3;
}

} // namespace

std::complex<double> sweepPointParam(const SweepPoint &point, int param)
{
    switch (param) {
    case 0: return point.s11;
    case 1: return point.s21;
    case 2: return point.s12;
    case 3: return point.s22;
    default: return {kNaN, kNaN};
    }
}

std::complex<double> impedanceFromS(std::complex<double> s, bool reflection, double z0)
{
    const std::complex<double> one(1.0, 0.0);
    if (reflection)
        return (one + s) / (one - s) * z0;
    return (one - s) / s * (2.0 * z0);
}

double traceFormatValue(int format, std::complex<double> s, double frequencyHz, bool reflection)
{
    using namespace TraceFormat;
    const double m = std::hypot(s.real(), s.imag());
    const double omega = kTwoPi * frequencyHz;

    switch (format) {
    case LogMag:
    case Gain:
        return dB20(m);
    case ReturnLoss:
        return -dB20(m);
    case Phase:
        return degrees(std::atan2(s.imag(), s.real()));
    case Swr:
        if (m >= 1.0)
            return std::numeric_limits<double>::infinity();
        return (1.0 + m) / (1.0 - m);
    case Linear:
        return m;
    case Real:
        return s.real();
    case Imag:
        return s.imag();
    case MismatchLoss: {
        if (std::isnan(m))
            return kNaN;   // the floor below must not turn NaN into 120 dB
        const double capped = std::min(m, kMismatchMagnitudeCap);
        return -10.0 * std::log10(std::max(kMagnitudeFloor, 1.0 - capped * capped));
    }
    case Resistance: case Reactance: case ZMagnitude: case ZPhase: case QFactor:
    case SeriesL: case SeriesC: case ParallelR: case ParallelX: case ParallelL:
    case ParallelC: case Conductance: case Susceptance: case YMagnitude:
        break;
    default:   // UNWRAPPED PHASE, DELAY, SMITH, POLAR and unknown ids
        return kNaN;
    }

    const std::complex<double> z = impedanceFromS(s, reflection, kZ0);
    const double r = z.real();
    const double x = z.imag();
    switch (format) {
    case Resistance: return r;
    case Reactance: return x;
    case ZMagnitude: return std::hypot(r, x);
    case ZPhase: return degrees(std::atan2(x, r));
    case QFactor: return std::abs(x) / std::max(std::abs(r), kMagnitudeFloor);
    case SeriesL: return x / omega;
    case SeriesC: return -1.0 / (nonZero(x) * omega);
    default: break;
    }

    const std::complex<double> y = std::complex<double>(1.0, 0.0) / z;
    const double g = y.real();
    const double b = y.imag();
    switch (format) {
    case ParallelR: return 1.0 / nonZero(g);
    case ParallelX: return -1.0 / nonZero(b);
    case ParallelL: return -1.0 / (nonZero(b) * omega);
    case ParallelC: return b / omega;
    case Conductance: return g;
    case Susceptance: return b;
    case YMagnitude: return std::hypot(g, b);
    default: return kNaN;
    }
}

QList<double> unwrapPhase(QList<double> phases)
{
    // In place: phases[i - 1] already holds the unwrapped previous value.
    for (qsizetype i = 1; i < phases.size(); ++i)
        phases[i] = phases[i - 1] + wrapPhaseStep(phases[i] - phases[i - 1]);
    return phases;
}

QList<double> groupDelayForParam(const QList<SweepPoint> &points, int param)
{
    const QList<double> phi = unwrapPhase(phasesOf(points, param));
    const qsizetype n = points.size();
    QList<double> tau(n, 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype lo = std::max<qsizetype>(i - 1, 0);
        const qsizetype hi = std::min<qsizetype>(i + 1, n - 1);
        double df = points.at(hi).frequency - points.at(lo).frequency;
        if (df == 0.0)
            df = 1.0;   // duplicate frequencies: no division by zero
        tau[i] = -(phi.at(hi) - phi.at(lo)) / (kTwoPi * df);
    }
    return tau;
}

QList<double> groupDelay(const QList<SweepPoint> &points, bool reflection)
{
    return groupDelayForParam(points, reflection ? 0 : 1);
}

QList<double> traceValuesForParam(const QList<SweepPoint> &points, int param, int format)
{
    if (format == TraceFormat::Delay)
        return groupDelayForParam(points, param);

    if (format == TraceFormat::UnwrappedPhase) {
        QList<double> values = unwrapPhase(phasesOf(points, param));
        for (double &v : values)
            v = degrees(v);
        return values;
    }

    const bool reflection = isReflection(param);
    QList<double> values(points.size(), 0.0);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const SweepPoint &p = points.at(i);
        values[i] = traceFormatValue(format, sweepPointParam(p, param), p.frequency, reflection);
    }
    return values;
}

QList<double> traceValues(const QList<SweepPoint> &points, bool reflection, int format)
{
    return traceValuesForParam(points, reflection ? 0 : 1, format);
}
