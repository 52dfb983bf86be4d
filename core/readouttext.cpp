/*
 * Turns marker values and S-parameters into display text. formatImpedanceReadout works in stages:
 * it rejects a non-finite parameter, answers the modes that need only S itself, and derives
 * impedance and admittance just for the rest. Its modes with an L or C part pass their reactance
 * to reactanceComponentValue, on which reactanceComponentText also builds. A missing value is the
 * text of dash() throughout, and reactanceComponentText recognises it by comparison, so both
 * functions must keep using the same one.
 */
#include "core/readouttext.h"

#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kZ0 = 50.0;
// Keeps log10 away from zero: a magnitude of 0 reads as -240.00 dB, not as minus infinity.
constexpr double kMagnitudeFloor = 1e-12;
constexpr double kNegligibleReactance = 1e-9; // Ω
constexpr double kZeroDivisorStandIn = 1e-30;

QString dash()
{
    return QStringLiteral("\u2014");
}

QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// "+" for a value >= 0, else the minus sign U+2212.
QString signOf(double v)
{
    return v >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
}

// Replaces only an exact zero, of either sign, so its reciprocal is 1e30 instead of infinity. Tiny
// values and NaN pass through unchanged.
double nonZero(double v)
{
    return v == 0.0 ? kZeroDivisorStandIn : v;
}

} // namespace

const QList<SmithReadoutModeName> &smithReadoutModeNames()
{
    static const QList<SmithReadoutModeName> names = {
        {SmithReadoutMode::RPlusLC, QStringLiteral("R + L/C")},
        {SmithReadoutMode::RPlusJX, QStringLiteral("R + jX")},
        {SmithReadoutMode::GPlusJB, QStringLiteral("G + jB")},
        {SmithReadoutMode::ParallelRPlusJX, QStringLiteral("Rp + jXp")},
        {SmithReadoutMode::ParallelRPlusLC, QStringLiteral("Rp + L/C")},
        {SmithReadoutMode::LinearAngle, QStringLiteral("Lin \u2220")},
        {SmithReadoutMode::LogAngle, QStringLiteral("Log \u2220")},
        {SmithReadoutMode::RealImag, QStringLiteral("Re + Im")},
    };
    return names;
}

QString formatMarkerValue(int format, double value)
{
    using namespace TraceFormat;
    if (std::isnan(value))
        return dash();
    // An infinite SWR is a reading in its own right and gets its own text; in the other formats
    // infinity counts as a missing value.
    if (std::isinf(value))
        return format == Swr ? QStringLiteral("\u221E (|\u0393| \u2265 1)") : dash();
    switch (format) {
    case LogMag:
    case ReturnLoss:
    case MismatchLoss:
    case Gain:
        return fixed(value, 2) + QStringLiteral(" dB");
    case Phase:
    case UnwrappedPhase:
    case ZPhase:
        return fixed(value, 2) + QStringLiteral("\u00B0");
    case Swr:
        return fixed(value, 3);
    case Linear:
    case Real:
    case Imag:
        return fixed(value, 4);
    case QFactor:
        return fixed(value, 2);
    default:
        return formatQuantity(value, traceFormatInfo(format).unit, 4);
    }
}

QString formatImpedanceReadout(const SweepPoint &point, int param, int mode)
{
    using namespace SmithReadoutMode;
    const std::complex<double> s = sweepPointParam(point, param);
    // A point without a value reads as such, not as "nan − jnan Ω".
    if (!std::isfinite(s.real()) || !std::isfinite(s.imag()))
        return dash();
    const double angle = std::atan2(s.imag(), s.real()) * 180.0 / kPi;
    const double magnitude = std::hypot(s.real(), s.imag());

    // These modes are answered before the impedance is computed, so they still give a reading at
    // full reflection, where the later finite check returns the dash.
    switch (mode) {
    case LinearAngle:
        return QStringLiteral("%1 \u2220 %2\u00B0").arg(fixed(magnitude, 4), fixed(angle, 2));
    case LogAngle:
        return QStringLiteral("%1 dB \u2220 %2\u00B0")
            .arg(fixed(20.0 * std::log10(std::max(magnitude, kMagnitudeFloor)), 2), fixed(angle, 2));
    case RealImag:
        return QStringLiteral("%1 %2 j%3").arg(fixed(s.real(), 4), signOf(s.imag()), fixed(std::abs(s.imag()), 4));
    default:
        break;
    }

    // Parameters 0 and 3 are the reflections S11 and S22; the flag tells them from the
    // transmissions S21 and S12.
    const std::complex<double> z = impedanceFromS(s, param == 0 || param == 3, kZ0);
    const std::complex<double> y = std::complex<double>(1.0, 0.0) / z;
    const double r = z.real();
    const double x = z.imag();
    // Full reflection or transmission has no finite impedance to show.
    if (!std::isfinite(r) || !std::isfinite(x))
        return dash();
    switch (mode) {
    case RPlusJX:
        // The sign is printed apart from the absolute value, so 25 - j10 shows the sign between
        // the two parts and not after the j.
        return QStringLiteral("%1 %2 j%3 \u03A9").arg(fixed(r, 2), signOf(x), fixed(std::abs(x), 2));
    case GPlusJB:
        return QStringLiteral("%1 %2 j%3")
            .arg(formatQuantity(y.real(), QStringLiteral("S"), 3), signOf(y.imag()),
                 formatQuantity(std::abs(y.imag()), QStringLiteral("S"), 3));
    case ParallelRPlusJX:
    case ParallelRPlusLC: {
        // In parallel form Y = 1/Rp - j/Xp, hence the minus for Xp. For Z = 25 + j25, Y is 0.02 -
        // j0.02, which gives Rp = 50 and Xp = 50.
        const double rp = 1.0 / nonZero(y.real());
        const double xp = -1.0 / nonZero(y.imag());
        if (mode == ParallelRPlusJX)
            return QStringLiteral("%1 \u2225 %2j%3 \u03A9").arg(fixed(rp, 2), signOf(xp), fixed(std::abs(xp), 2));
        return QStringLiteral("%1 \u03A9 \u2225 %2").arg(fixed(rp, 2), reactanceComponentValue(xp, point.frequency));
    }
    default: // R + L/C, also for unknown modes
        return QStringLiteral("%1 %2 j%3 \u03A9 (%4)")
            .arg(fixed(r, 2), signOf(x), fixed(std::abs(x), 2), reactanceComponentValue(x, point.frequency));
    }
}

QString reactanceComponentValue(double reactance, double frequencyHz)
{
    const double omega = kTwoPi * frequencyHz;
    // Written so that a NaN reactance or frequency also gives the dash.
    if (!(std::abs(reactance) >= kNegligibleReactance) || !(omega > 0.0))
        return dash();
    // From X = omega * L: 50 ohm at 100 MHz is about 79.6 nH.
    if (reactance > 0)
        return formatQuantity(reactance / omega, QStringLiteral("H"), 3);
    // The reactance is negative here, so the minus makes the capacitance positive: -50 ohm at 100
    // MHz is about 31.8 pF.
    return formatQuantity(-1.0 / (omega * reactance), QStringLiteral("F"), 3);
}

QString reactanceComponentText(double reactance, double frequencyHz)
{
    const QString value = reactanceComponentValue(reactance, frequencyHz);
    // Testing the returned text keeps the rejection rule in one place, and a dash never gets an L
    // or C label.
    if (value == dash())
        return value;
    return (reactance > 0 ? QStringLiteral("L ") : QStringLiteral("C ")) + value;
}
