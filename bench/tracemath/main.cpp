// Cost of traceValues per point for every trace format, at the largest
// sweep sizes the devices deliver, beside a reference: the format written
// out as a plain loop over a plain array (std::vector) of the same point
// records into a std::vector<double>, the format fixed when the loop is
// compiled. For LOGMAG, GAIN, RETURN LOSS and SWR the reference is the
// fastest plain loop for the same result instead: separate arrays of the
// real and imaginary parts, 10·log10 |S|² (through ln) and √|S|², with no test of its
// own for NaN (NaN passes through the arithmetic). Prints "name value unit"
// lines and the ratio.
#include "../sidebyside.h"
#include "core/traceformat.h"
#include "core/tracemath.h"

#include <QRandomGenerator>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Smallest magnitude passed to a logarithm, so a zero reads as -240 dB.
constexpr double kFloor = 1e-12;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The fixed seed repeats the same data on every run. |s11| stays below 0.9, so its SWR stays
// finite, below 19. The phase of s21 is that of a 3 ns delay: with 10001 points it moves about
// 0.011 rad per point, far less than the half turn that unwrapping can resolve.
QList<SweepPoint> randomSweep(int n)
{
    QRandomGenerator rng(7);
    QList<SweepPoint> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 1e6 + 6e9 * i / n;
        const double phase = -2 * M_PI * p.frequency * 3e-9;
        p.s11 = std::polar(rng.generateDouble() * 0.9, rng.generateDouble() * 6.28 - 3.14);
        p.s21 = std::polar(0.8, phase);
        points.append(p);
    }
    return points;
}

// Replaces an exact zero, of either sign, so that a division by it gives a huge finite number: 1 /
// nz(0) is 1e30. Other values pass unchanged, however small.
double nz(double v)
{
    return v == 0.0 ? 1e-30 : v;
}
double deg(double rad)
{
    return rad * 180.0 / kPi;
}

// The rule of each format, written out on its own.
template <int F>
double formula(cd s, double f, bool reflection)
{
    using namespace TraceFormat;
    // Tested first because not every branch would keep a NaN: std::max(kFloor, NaN) returns
    // kFloor, so the mismatch loss would come out as 120 dB.
    if (std::isnan(s.real()) || std::isnan(s.imag()))
        return kNaN;
    const double w = kTwoPi * f;
    if constexpr (F == LogMag || F == Gain) {
        return 20.0 * std::log10(std::max(std::abs(s), kFloor));
    } else if constexpr (F == ReturnLoss) {
        return -20.0 * std::log10(std::max(std::abs(s), kFloor));
    } else if constexpr (F == Phase) {
        return deg(std::arg(s));
    } else if constexpr (F == Swr) {
        const double m = std::abs(s);
        // From total reflection on, the ratio would divide by zero or turn negative, so it is
        // infinite instead. A magnitude of 0.5 gives 3.
        return m >= 1.0 ? kInf : (1.0 + m) / (1.0 - m);
    } else if constexpr (F == Linear) {
        return std::abs(s);
    } else if constexpr (F == Real) {
        return s.real();
    } else if constexpr (F == Imag) {
        return s.imag();
    } else if constexpr (F == MismatchLoss) {
        // Capping the magnitude just below 1 limits the result to about 57 dB, and also covers
        // magnitudes above 1, where 1 - c * c would be negative.
        const double c = std::min(std::abs(s), 0.999999);
        return -10.0 * std::log10(std::max(kFloor, 1.0 - c * c));
    } else if constexpr (F >= Resistance && F <= YMagnitude) {
        // The range test above needs the ids from Resistance to YMagnitude to be consecutive. A
        // reflection is read as a load on 50 ohm: s = 0 gives 50 ohm. A transmission is read as an
        // element in series between two 50 ohm ports: s = 0.5 gives 0.5 / 0.5 * 100 = 100 ohm.
        const cd z = reflection ? (1.0 + s) / (1.0 - s) * 50.0 : (1.0 - s) / s * 100.0;
        if constexpr (F == Resistance)
            return z.real();
        if constexpr (F == Reactance)
            return z.imag();
        if constexpr (F == ZMagnitude)
            return std::abs(z);
        if constexpr (F == ZPhase)
            return deg(std::arg(z));
        if constexpr (F == QFactor)
            return std::abs(z.imag()) / std::max(std::abs(z.real()), kFloor);
        if constexpr (F == SeriesL)
            return z.imag() / w;
        // Solves X = -1 / (wC) for C: -159.15 ohm at 1 GHz gives about 1 pF. A positive reactance
        // gives a negative capacitance.
        if constexpr (F == SeriesC)
            return -1.0 / (nz(z.imag()) * w);
        // The parallel formats read the same element as a conductance and a susceptance side by
        // side, so they start from the admittance.
        const cd y = 1.0 / z;
        if constexpr (F == ParallelR)
            return 1.0 / nz(y.real());
        if constexpr (F == ParallelX)
            return -1.0 / nz(y.imag());
        if constexpr (F == ParallelL)
            return -1.0 / (nz(y.imag()) * w);
        if constexpr (F == ParallelC)
            return y.imag() / w;
        if constexpr (F == Conductance)
            return y.real();
        if constexpr (F == Susceptance)
            return y.imag();
        return std::abs(y);
    } else {
        (void)w;
        (void)reflection;
        return kNaN; // SMITH and POLAR
    }
}

template <bool S11>
cd param(const SweepPoint &p)
{
    return S11 ? p.s11 : p.s21;
}

// Adds whole turns so that neighbours differ by at most pi: 3.0 followed by -3.0 gives d = -6,
// then 0.283, and the second value becomes 3.283. A true step above half a turn cannot be
// recognised.
template <bool S11>
std::vector<double> unwrapped(const std::vector<SweepPoint> &s)
{
    std::vector<double> phi(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        phi[i] = std::arg(param<S11>(s[i]));
    for (size_t i = 1; i < phi.size(); ++i) {
        // phi[i - 1] is already unwrapped and may be many turns away from the raw phi[i], so the
        // corrections below are loops and not single steps. After a NaN all later values are NaN.
        double d = phi[i] - phi[i - 1];
        while (d > kPi)
            d -= kTwoPi;
        while (d < -kPi)
            d += kTwoPi;
        phi[i] = phi[i - 1] + d;
    }
    return phi;
}

// The parameter as separate arrays of real and imaginary parts.
struct Parts {
    std::vector<double> re, im;
};

// Splits the records once and keeps the arrays, so repeated calls do not pay for the split. Each
// value of S11 has its own cache.
template <bool S11>
const Parts &partsOf(const std::vector<SweepPoint> &s)
{
    static const std::vector<SweepPoint> *cached = nullptr;
    static Parts parts;
    // The cache is recognised by address and size only. The size test matters because the vector
    // of the next sweep length may land at the same address; values changed in place would go
    // unnoticed, so the vector must stay unchanged between calls.
    if (cached != &s || parts.re.size() != s.size()) {
        parts.re.resize(s.size());
        parts.im.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            parts.re[i] = param<S11>(s[i]).real();
            parts.im[i] = param<S11>(s[i]).imag();
        }
        cached = &s;
    }
    return parts;
}

// One plain loop per format, the format fixed when the loop is compiled.
template <int Format, bool S11>
std::vector<double> referenceValues(const std::vector<SweepPoint> &s)
{
    const size_t n = s.size();
    using namespace TraceFormat;
    if constexpr (Format == LogMag || Format == Gain || Format == ReturnLoss) {
        const Parts &p = partsOf<S11>(s);
        std::vector<double> v(n);
        // 10·log10 x as (10 / ln 10)·ln x: glibc's ln is the faster of the two.
        constexpr double scale = (Format == ReturnLoss ? -10.0 : 10.0) / 2.302585092994046;
        // The argument is a power, so the floor is squared: 10·log10(1e-24) is the same -240 dB as
        // 20·log10(1e-12). The sum must be the first argument of std::max, which returns its first
        // argument when that is NaN.
        for (size_t i = 0; i < n; ++i)
            v[i] = scale * std::log(std::max(p.re[i] * p.re[i] + p.im[i] * p.im[i], kFloor * kFloor));
        return v;
    } else if constexpr (Format == Swr) {
        const Parts &p = partsOf<S11>(s);
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i) {
            const double m = std::sqrt(p.re[i] * p.re[i] + p.im[i] * p.im[i]);
            v[i] = m >= 1.0 ? kInf : (1.0 + m) / (1.0 - m);
        }
        return v;
    } else if constexpr (Format == TraceFormat::UnwrappedPhase) {
        std::vector<double> v = unwrapped<S11>(s);
        for (double &x : v)
            x = deg(x);
        return v;
    } else if constexpr (Format == TraceFormat::Delay) {
        const std::vector<double> phi = unwrapped<S11>(s);
        std::vector<double> tau(n);
        // Slope across both neighbours, one-sided at the two ends. A single point has lo == hi,
        // and the replacement of df by 1 turns 0 / 0 into a delay of zero.
        for (size_t i = 0; i < n; ++i) {
            const size_t lo = i == 0 ? 0 : i - 1;
            const size_t hi = std::min(i + 1, n - 1);
            double df = s[hi].frequency - s[lo].frequency;
            if (df == 0.0)
                df = 1.0;
            tau[i] = -(phi[hi] - phi[lo]) / (kTwoPi * df);
        }
        return tau;
    } else {
        std::vector<double> v(n);
        // S11 also serves as the reflection flag, since s11 is the reflection and s21 the
        // transmission.
        for (size_t i = 0; i < n; ++i)
            v[i] = formula<Format>(param<S11>(s[i]), s[i].frequency, S11);
        return v;
    }
}

using Reference = std::vector<double> (*)(const std::vector<SweepPoint> &);

// Builds one function pointer per format in the order of the sequence, so entry i computes format
// id i.
template <bool S11, int... Formats>
std::vector<Reference> referenceTable(std::integer_sequence<int, Formats...>)
{
    return {&referenceValues<Formats, S11>...};
}

} // namespace

int main(int argc, char **argv)
{
    bench::setFigureFilter(argc, argv);
    // Indexed by the reflection flag as 0 or 1, so the s21 table has to come first.
    const std::vector<Reference> references[2] = {
        referenceTable<false>(std::make_integer_sequence<int, TraceFormat::Count>()),
        referenceTable<true>(std::make_integer_sequence<int, TraceFormat::Count>())};
    volatile double sink = 0;
    for (int n : {10001, 65535}) {
        const QList<SweepPoint> points = randomSweep(n);
        const std::vector<SweepPoint> plain(points.cbegin(), points.cend());
        for (const TraceFormatInfo &info : traceFormats()) {
            for (bool reflection : {true, false}) {
                // Makes the display name usable as one word of a figure name: "RETURN LOSS"
                // becomes "return_loss".
                QString name = info.name.toLower();
                name.replace(QLatin1Char(' '), QLatin1Char('_'));
                name.replace(QLatin1Char('|'), QString());
                // The bars that marked these two as magnitudes have just been removed, so the
                // suffix says it instead.
                if (info.id == TraceFormat::ZMagnitude || info.id == TraceFormat::YMagnitude)
                    name += QStringLiteral("_mag");
                const QString figure =
                    QStringLiteral("tracevalues_%1_%2_%3").arg(name, QLatin1String(reflection ? "s11" : "s21")).arg(n);
                // Each call computes the whole sweep, and only the middle value goes to the sink.
                // The factor 1 / n turns the time of a call into time per point.
                bench::measure(
                    figure.toStdString(), [&] { sink = traceValues(points, reflection, info.id).at(n / 2); },
                    [&] { sink = references[reflection][size_t(info.id)](plain)[size_t(n / 2)]; }, 1.0 / n, "ns/point",
                    2);
            }
        }
    }
    return 0;
}
