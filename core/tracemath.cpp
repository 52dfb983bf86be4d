#include "core/tracemath.h"

#include "core/complexdivide.h"
#include "core/traceformat.h"
#include "core/vectormath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kZ0 = 50.0;
constexpr double kMagnitudeFloor = 1e-12; // −240 dB
constexpr double kSquaredMagnitudeFloor = kMagnitudeFloor * kMagnitudeFloor;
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
            d = std::remainder(d, kTwoPi); // exact; NaN for an infinite step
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

// The unwrap step from one phase of atan2 to the next (both in [−π, π]):
// their difference, brought into [−π, π] with at most one turn as
// wrapPhaseStep does. It differs from the step to the unwrapped previous
// value only by whole turns.
double atan2PhaseStep(double from, double to)
{
    const double d = to - from;
    return d > kPi ? d - kTwoPi : (d < -kPi ? d + kTwoPi : d);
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

// hypot(a, b) as √(a² + b²) where the squares can neither overflow nor lose
// their precision to underflow; the library's hypot (many times slower)
// takes the rest, and keeps hypot(±∞, NaN) = +∞.
double magnitude(double a, double b)
{
    constexpr double low = 1e-150;
    constexpr double high = 1e150;
    const double h = std::sqrt(a * a + b * b);
    return h >= low && h <= high ? h : std::hypot(a, b);
}

double modulus(std::complex<double> s)
{
    return magnitude(s.real(), s.imag());
}

bool hasNaNPart(std::complex<double> s)
{
    return std::isnan(s.real()) || std::isnan(s.imag());
}

double squaredModulus(std::complex<double> s)
{
    return s.real() * s.real() + s.imag() * s.imag();
}

// |S|² too large for a double although S is finite: such a value needs the
// modulus itself.
bool squareOverflows(double m2, std::complex<double> s)
{
    return m2 == std::numeric_limits<double>::infinity() && std::isfinite(s.real()) && std::isfinite(s.imag());
}

bool isReflection(int param)
{
    return param == 0 || param == 3;
}

// impedanceFromS, here where the formats can have it inline.
inline std::complex<double> impedance(std::complex<double> s, bool reflection, double z0)
{
    const std::complex<double> one(1.0, 0.0);
    if (reflection)
        return divideComplex(one + s, one - s) * z0;
    return divideComplex(one - s, s) * (2.0 * z0);
}

// The formats formatSeriesArrays computes over arrays.
template <int Format>
constexpr bool kArrayFormat = Format == TraceFormat::Linear || Format == TraceFormat::MismatchLoss
    || (Format >= TraceFormat::Resistance && Format <= TraceFormat::YMagnitude && Format != TraceFormat::ZPhase);

// The rule of one format for a value without a NaN part. A template per
// format, so that a whole series runs one loop with the rule compiled in
// rather than a choice of format at every point.
template <int Format>
double formatRule(std::complex<double> s, double frequencyHz, bool reflection)
{
    using namespace TraceFormat;
    if constexpr (kArrayFormat<Format>) {
        // The array rule for one value, so that a value and a series agree
        // bit for bit; the rule below for points off its plain path.
        const double re = s.real();
        const double im = s.imag();
        double v = 0.0;
        if (formatSeriesArrays(Format, &re, &im, &frequencyHz, 1, reflection, &v))
            return v;
    }
    if constexpr (Format == LogMag || Format == Gain || Format == ReturnLoss) {
        // 10·log10 |S|², as the series computes it (bit for bit).
        const double sign = Format == ReturnLoss ? -1.0 : 1.0;
        double m2 = squaredModulus(s);
        if (squareOverflows(m2, s))
            return sign * dB20(modulus(s));
        tenLog10InPlace(&m2, 1, kSquaredMagnitudeFloor, sign);
        return m2;
    } else if constexpr (Format == Phase) {
        return degrees(std::atan2(s.imag(), s.real()));
    } else if constexpr (Format == Swr) {
        // √|S|² (+∞ where the square overflows: an SWR of +∞ as well).
        double m2 = squaredModulus(s);
        swrOfSquaresInPlace(&m2, 1);
        return m2;
    } else if constexpr (Format == Linear) {
        return modulus(s);
    } else if constexpr (Format == Real) {
        return s.real();
    } else if constexpr (Format == Imag) {
        return s.imag();
    } else if constexpr (Format == MismatchLoss) {
        const double capped = std::min(modulus(s), kMismatchMagnitudeCap);
        return -10.0 * std::log10(std::max(kMagnitudeFloor, 1.0 - capped * capped));
    } else if constexpr (Format >= Resistance && Format <= YMagnitude) {
        const double omega = kTwoPi * frequencyHz;
        const std::complex<double> z = impedance(s, reflection, kZ0);
        const double r = z.real();
        const double x = z.imag();
        if constexpr (Format == Resistance)
            return r;
        if constexpr (Format == Reactance)
            return x;
        if constexpr (Format == ZMagnitude)
            return magnitude(r, x);
        if constexpr (Format == ZPhase)
            return degrees(std::atan2(x, r));
        if constexpr (Format == QFactor)
            return std::abs(x) / std::max(std::abs(r), kMagnitudeFloor);
        if constexpr (Format == SeriesL)
            return x / omega;
        if constexpr (Format == SeriesC)
            return -1.0 / (nonZero(x) * omega);
        const std::complex<double> y = divideComplex(std::complex<double>(1.0, 0.0), z);
        const double g = y.real();
        const double b = y.imag();
        if constexpr (Format == ParallelR)
            return 1.0 / nonZero(g);
        if constexpr (Format == ParallelX)
            return -1.0 / nonZero(b);
        if constexpr (Format == ParallelL)
            return -1.0 / (nonZero(b) * omega);
        if constexpr (Format == ParallelC)
            return b / omega;
        if constexpr (Format == Conductance)
            return g;
        if constexpr (Format == Susceptance)
            return b;
        return magnitude(g, b); // YMagnitude
    } else {
        // UNWRAPPED PHASE and DELAY need the whole series; SMITH and POLAR
        // are drawn from the complex values.
        (void)s;
        (void)frequencyHz;
        (void)reflection;
        return kNaN;
    }
}

// A value with a NaN part is NaN in every format: no floor, cap or
// infinite other part may hide it (hypot(inf, NaN) is inf).
template <int Format>
double formatValue(std::complex<double> s, double frequencyHz, bool reflection)
{
    return hasNaNPart(s) ? kNaN : formatRule<Format>(s, frequencyHz, reflection);
}

using ValueFunction = double (*)(std::complex<double>, double, bool);

// The real and imaginary parts of the parameter of a point, as the array of
// two that a std::complex is.
const double *partsOf(const SweepPoint &point, std::complex<double> SweepPoint::*field)
{
    return reinterpret_cast<const double *>(&(point.*field));
}

// |S|² of every point into out. Returns whether any finite S had a square too
// large for a double: those points need the modulus itself.
bool squaredMagnitudes(const SweepPoint *points, qsizetype n, std::complex<double> SweepPoint::*field, double *out)
{
    bool overflow = false;
    for (qsizetype i = 0; i < n; ++i) {
        const std::complex<double> s = points[i].*field;
        out[i] = squaredModulus(s);
        overflow = overflow || squareOverflows(out[i], s);
    }
    return overflow;
}

// The real and imaginary parts of the field of n points.
void partsInto(const SweepPoint *points, qsizetype n, std::complex<double> SweepPoint::*field, double *re, double *im)
{
    for (qsizetype i = 0; i < n; ++i) {
        const double *p = partsOf(points[i], field);
        re[i] = p[0];
        im[i] = p[1];
    }
}

// The parts and the frequencies of n points.
void partsAndFrequenciesInto(const SweepPoint *points, qsizetype n, std::complex<double> SweepPoint::*field, double *re,
                             double *im, double *f)
{
    for (qsizetype i = 0; i < n; ++i) {
        const double *p = partsOf(points[i], field);
        re[i] = p[0];
        im[i] = p[1];
        f[i] = points[i].frequency;
    }
}

// Phases in radians of every point into out, a block at a time through the
// array atan2 (the parts gathered on the stack, so nothing is allocated).
void phasesInto(const SweepPoint *points, qsizetype n, std::complex<double> SweepPoint::*field, double *out)
{
    constexpr qsizetype block = 512;
    double re[block];
    double im[block];
    for (qsizetype start = 0; start < n; start += block) {
        const qsizetype count = std::min(block, n - start);
        partsInto(points + start, count, field, re, im);
        atan2Array(im, re, out + start, count);
    }
}

// One value per point of the field, in the format.
template <int Format>
void fillSeries(const SweepPoint *points, qsizetype n, std::complex<double> SweepPoint::*field, bool reflection,
                double *out)
{
    using namespace TraceFormat;
    if constexpr (Format == Smith || Format == Polar) {
        (void)points;
        (void)field;
        (void)reflection;
        std::fill(out, out + n, kNaN);
    } else if constexpr (Format == LogMag || Format == Gain || Format == ReturnLoss) {
        // 10·log10 |S|² over the whole array at once; a NaN part makes |S|² NaN.
        const bool overflow = squaredMagnitudes(points, n, field, out);
        tenLog10InPlace(out, n, kSquaredMagnitudeFloor, Format == ReturnLoss ? -1.0 : 1.0);
        for (qsizetype i = 0; overflow && i < n; ++i) {
            if (squareOverflows(squaredModulus(points[i].*field), points[i].*field))
                out[i] = formatValue<Format>(points[i].*field, points[i].frequency, reflection);
        }
    } else if constexpr (Format == Swr) {
        // √|S|² is +∞ where |S|² overflows, which is an SWR of +∞ as well.
        squaredMagnitudes(points, n, field, out);
        swrOfSquaresInPlace(out, n);
    } else if constexpr (kArrayFormat<Format>) {
        // A block at a time through the array rule; a block with a point off
        // its plain path through the point rule.
        constexpr qsizetype block = 512;
        double re[block];
        double im[block];
        double f[block];
        for (qsizetype start = 0; start < n; start += block) {
            const qsizetype count = std::min(block, n - start);
            partsAndFrequenciesInto(points + start, count, field, re, im, f);
            if (formatSeriesArrays(Format, re, im, f, count, reflection, out + start))
                continue;
            for (qsizetype i = start; i < start + count; ++i)
                out[i] = formatValue<Format>(points[i].*field, points[i].frequency, reflection);
        }
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = formatValue<Format>(points[i].*field, points[i].frequency, reflection);
    }
}

using SeriesFunction = void (*)(const SweepPoint *, qsizetype, std::complex<double> SweepPoint::*, bool, double *);

template <int... Formats>
constexpr std::array<ValueFunction, TraceFormat::Count> valueTable(std::integer_sequence<int, Formats...>)
{
    return {&formatValue<Formats>...};
}

template <int... Formats>
constexpr std::array<SeriesFunction, TraceFormat::Count> seriesTable(std::integer_sequence<int, Formats...>)
{
    return {&fillSeries<Formats>...};
}

constexpr std::array<ValueFunction, TraceFormat::Count> kValueFunctions =
    valueTable(std::make_integer_sequence<int, TraceFormat::Count>());
constexpr std::array<SeriesFunction, TraceFormat::Count> kSeriesFunctions =
    seriesTable(std::make_integer_sequence<int, TraceFormat::Count>());

// The field of a parameter index; null for any other index.
std::complex<double> SweepPoint::*paramField(int param)
{
    switch (param) {
    case 0:
        return &SweepPoint::s11;
    case 1:
        return &SweepPoint::s21;
    case 2:
        return &SweepPoint::s12;
    case 3:
        return &SweepPoint::s22;
    default:
        return nullptr;
    }
}

// The points traceSeries takes at a time: few enough for their values to
// stay in the first-level cache while every series reads them.
constexpr qsizetype kSeriesBlock = 512;

double oneSidedDelay(double step, double df)
{
    return -step / (kTwoPi * (df == 0.0 ? 1.0 : df));
}

// The search key of a format that only ranks the magnitude.
struct MagnitudeKey {
    bool magnitude = false;
    double sign = 1.0;
    double floor = 0.0;
    bool swr = false;
};

MagnitudeKey magnitudeKey(int format)
{
    switch (format) {
    case TraceFormat::LogMag:
    case TraceFormat::Gain:
        return {true, 1.0, kSquaredMagnitudeFloor, false};
    case TraceFormat::ReturnLoss:
        return {true, -1.0, kSquaredMagnitudeFloor, false};
    case TraceFormat::Linear:
        return {true, 1.0, 0.0, false};
    case TraceFormat::Swr:
        return {true, 1.0, 0.0, true};
    default:
        return {};
    }
}

// One series of traceSeries, computed a block of points at a time, in order.
class SeriesRun {
public:
    SeriesRun(const QList<SweepPoint> &points, const TraceSeriesRequest &request)
        : m_points(points.constData()),
          m_n(points.size()),
          m_field(paramField(request.param)),
          m_reflection(isReflection(request.param)),
          m_format(request.format),
          m_firstNaN(points.size())
    {
        if (!m_field || m_format < 0 || m_format >= TraceFormat::Count || traceFormatInfo(m_format).polar) {
            // NaN throughout, written once.
            if (request.out->size() == m_n)
                std::fill(request.out->begin(), request.out->end(), kNaN);
            else
                *request.out = QList<double>(m_n, kNaN);
            m_kind = Done;
            return;
        }
        request.out->resize(m_n);
        m_out = request.out->data();
        if (m_format == TraceFormat::Delay)
            m_kind = Delays;
        else if (m_format == TraceFormat::UnwrappedPhase)
            m_kind = Unwrapped;
        else if (request.searchKey && m_format == TraceFormat::Phase)
            m_kind = Phases;
        else if (request.searchKey && m_format == TraceFormat::ZPhase)
            m_kind = ImpedanceAngles;
        else if (request.searchKey && magnitudeKey(m_format).magnitude)
            m_kind = MagnitudeKeys;
    }

    // Output indices [start, start + count).
    void block(qsizetype start, qsizetype count)
    {
        double *out = m_out + start;
        switch (m_kind) {
        case Values:
            kSeriesFunctions[size_t(m_format)](m_points + start, count, m_field, m_reflection, out);
            break;
        case Phases:
            phasesInto(m_points + start, count, m_field, out);
            break;
        case ImpedanceAngles:
            impedanceAngles(start, count, out);
            break;
        case MagnitudeKeys: {
            double re[kSeriesBlock];
            double im[kSeriesBlock];
            const MagnitudeKey key = magnitudeKey(m_format);
            partsInto(m_points + start, count, m_field, re, im);
            magnitudeKeys(re, im, count, key.floor, key.sign, key.swr, out);
            break;
        }
        case Unwrapped:
            unwrapped(start, count, out);
            break;
        case Delays:
            delays(start, count);
            break;
        case Done:
            break;
        }
    }

    void finish()
    {
        // Every delay that reaches a NaN phase or anything after it is NaN.
        if (m_kind == Delays && m_firstNaN < m_n)
            std::fill(m_out + std::max<qsizetype>(m_firstNaN - 1, 0), m_out + m_n, kNaN);
    }

private:
    enum Kind { Values, Phases, ImpedanceAngles, MagnitudeKeys, Unwrapped, Delays, Done };

    // atan2(X, R) of the impedance in radians.
    void impedanceAngles(qsizetype start, qsizetype count, double *out)
    {
        double re[kSeriesBlock];
        double im[kSeriesBlock];
        double f[kSeriesBlock];
        double r[kSeriesBlock];
        double x[kSeriesBlock];
        if (count <= 0)
            return;
        const SweepPoint *p = m_points + start;
        partsAndFrequenciesInto(p, count, m_field, re, im, f);
        using namespace TraceFormat;
        if (!formatSeriesArrays(Resistance, re, im, f, count, m_reflection, r)) {
            for (qsizetype i = 0; i < count; ++i)
                r[i] = formatValue<Resistance>(p[i].*m_field, p[i].frequency, m_reflection);
        }
        if (!formatSeriesArrays(Reactance, re, im, f, count, m_reflection, x)) {
            for (qsizetype i = 0; i < count; ++i)
                x[i] = formatValue<Reactance>(p[i].*m_field, p[i].frequency, m_reflection);
        }
        atan2Array(x, r, out, count);
    }

    // Each phase plus the whole turns of the unwrap steps before it: the
    // same values as unwrapPhase of the phases, but for rounding. The turns
    // are counted exactly, so no rounding runs on from point to point.
    // Behind a NaN phase every value is NaN.
    void unwrapped(qsizetype start, qsizetype count, double *out)
    {
        phasesInto(m_points + start, count, m_field, out);
        if (start == 0)
            m_previous = out[0];
        const qsizetype firstNaN = m_behindNaN ? 0 : unwrapPhasesInPlace(out, count, &m_previous, &m_turns);
        if (firstNaN < count) {
            m_behindNaN = true;
            std::fill(out + firstNaN, out + count, kNaN);
        }
        degreesInPlace(out, count);
    }

    // Central differences of the phases, one-sided at both ends; 0 for a
    // one-point sweep. The difference of two unwrapped phases is the sum of
    // the unwrap steps between them, each taken from two neighbouring
    // phases: no running sum, so no rounding of a large unwrapped value.
    void delays(qsizetype start, qsizetype count)
    {
        // The phases of the block and of one point on either side.
        const qsizetype lo = std::max<qsizetype>(start - 1, 0);
        const qsizetype hi = std::min(start + count + 1, m_n);
        const qsizetype m = hi - lo;
        double phases[kSeriesBlock + 2];
        double f[kSeriesBlock + 2];
        phasesInto(m_points + lo, m, m_field, phases);
        for (qsizetype j = 0; j < m; ++j)
            f[j] = m_points[lo + j].frequency;
        const qsizetype inner0 = std::max<qsizetype>(start, 1);
        const qsizetype inner1 = std::min(start + count, m_n - 1);
        bool nan = false;
        if (inner1 > inner0) {
            // Centres inner0..inner1 − 1 read the phases from inner0 − 1 = lo to inner1 + 1 = hi.
            nan = centralPhaseDelays(phases, f, m, m_out + inner0);
        } else {
            for (qsizetype j = 0; j < m; ++j)
                nan = nan || std::isnan(phases[j]);
        }
        if (nan && m_firstNaN == m_n) {
            qsizetype j = 0;
            while (!std::isnan(phases[j]))
                ++j;
            m_firstNaN = lo + j;
        }
        if (m_n == 1) {
            m_out[0] = oneSidedDelay(0.0 + 0.0, 0.0);
            return;
        }
        if (start == 0)
            m_out[0] = oneSidedDelay(atan2PhaseStep(phases[0], phases[1]) + 0.0, f[1] - f[0]);
        if (start + count == m_n) {
            const qsizetype a = m_n - 2 - lo;
            m_out[m_n - 1] = oneSidedDelay(0.0 + atan2PhaseStep(phases[a], phases[a + 1]), f[a + 1] - f[a]);
        }
    }

    const SweepPoint *m_points;
    qsizetype m_n;
    std::complex<double> SweepPoint::*m_field;
    bool m_reflection;
    int m_format;
    Kind m_kind = Values;
    double *m_out = nullptr;
    double m_previous = 0.0;
    qint64 m_turns = 0;
    bool m_behindNaN = false;
    qsizetype m_firstNaN;
};

QList<double> oneSeries(const QList<SweepPoint> &points, int param, int format, bool searchKey)
{
    QList<double> values;
    traceSeries(points, {TraceSeriesRequest{param, format, searchKey, &values}});
    return values;
}

} // namespace

std::complex<double> sweepPointParam(const SweepPoint &point, int param)
{
    std::complex<double> SweepPoint::*const field = paramField(param);
    return field ? point.*field : std::complex<double>(kNaN, kNaN);
}

std::complex<double> impedanceFromS(std::complex<double> s, bool reflection, double z0)
{
    return impedance(s, reflection, z0);
}

double traceFormatValue(int format, std::complex<double> s, double frequencyHz, bool reflection)
{
    if (format < 0 || format >= TraceFormat::Count)
        return kNaN;
    return kValueFunctions[size_t(format)](s, frequencyHz, reflection);
}

QList<double> wrappedPhases(const QList<SweepPoint> &points, int param)
{
    return oneSeries(points, param, TraceFormat::Phase, true);
}

bool searchKeyIsValues(int format)
{
    return format != TraceFormat::Phase && format != TraceFormat::ZPhase && !magnitudeKey(format).magnitude;
}

void traceSeries(const QList<SweepPoint> &points, const QList<TraceSeriesRequest> &requests)
{
    std::vector<SeriesRun> runs;
    runs.reserve(size_t(requests.size()));
    for (const TraceSeriesRequest &request : requests)
        runs.emplace_back(points, request);
    const qsizetype n = points.size();
    for (qsizetype start = 0; start < n; start += kSeriesBlock) {
        const qsizetype count = std::min(kSeriesBlock, n - start);
        for (SeriesRun &run : runs)
            run.block(start, count);
    }
    for (SeriesRun &run : runs)
        run.finish();
}

QList<double> unwrapPhase(QList<double> phases)
{
    // In place: p[i - 1] already holds the unwrapped previous value.
    double *p = phases.data();
    for (qsizetype i = 1; i < phases.size(); ++i)
        p[i] = p[i - 1] + wrapPhaseStep(p[i] - p[i - 1]);
    return phases;
}

QList<double> groupDelayForParam(const QList<SweepPoint> &points, int param)
{
    return oneSeries(points, param, TraceFormat::Delay, false);
}

QList<double> groupDelay(const QList<SweepPoint> &points, bool reflection)
{
    return groupDelayForParam(points, reflection ? 0 : 1);
}

QList<double> traceValuesForParam(const QList<SweepPoint> &points, int param, int format)
{
    return oneSeries(points, param, format, false);
}

QList<double> traceValues(const QList<SweepPoint> &points, bool reflection, int format)
{
    return traceValuesForParam(points, reflection ? 0 : 1, format);
}
