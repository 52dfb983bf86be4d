#include "core/vectormath.h"

#include "core/traceformat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// This file is compiled with -fopenmp-simd -fno-math-errno -fno-trapping-math
// (core/CMakeLists.txt): the loops below are marked for vectorising, and their
// comparisons may become selects.

#if defined(__GLIBC__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// glibc's vector math library (libmvec, linked through libm) has atan2 for
// 2 and 4 doubles at a time; declared here, as its header does only for
// -ffast-math. Each loop also has an AVX2 clone, chosen when the program
// starts on a processor that has it: 4 doubles at a time instead of 2. AVX2
// brings no fused multiply-add, so both clones round alike.
extern "C" __attribute__((__simd__("notinbranch"))) double atan2(double, double) noexcept;
#endif

// The clone is chosen by a resolver that the loader runs before the thread
// checker's runtime is up: instrumented by that checker, it crashes at start.
#if defined(__GLIBC__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) \
    && !defined(__SANITIZE_THREAD__)
#define PELORIX_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PELORIX_WIDE_CLONES
#endif

// A helper that must be compiled into each clone of its caller.
#if defined(__GNUC__)
#define PELORIX_INLINE_INTO_CLONES __attribute__((always_inline)) inline
#else
#define PELORIX_INLINE_INTO_CLONES inline
#endif

namespace {

// 1/ln 10 and log10 2, each split into a high and a low part.
constexpr double kInvLn10Hi = 4.34294481878168880939e-01;
constexpr double kInvLn10Lo = 2.50829467116452752298e-11;
constexpr double kLog10Of2Hi = 3.01029995663611771306e-01;
constexpr double kLog10Of2Lo = 3.69423907715893078616e-13;

std::uint64_t bitsOf(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double doubleOf(std::uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// log10 x for a positive, normal, finite x, within an ulp and exact at the
// powers of ten that matter (−240 dB to +20 dB): the classic fdlibm
// logarithm, x = m·2^k with m in [√2/2, √2), ln m from s = (m − 1)/(m + 1),
// then ln m and k·log10 2 taken to base 10 in high and low parts. No branch,
// so that it vectorises.
inline double log10Normal(double x)
{
    std::uint64_t u = bitsOf(x) + (0x3ff0000000000000ull - 0x3fe6a09e00000000ull);
    // k, read as the low bits of 2^52 + k + 1023 (no integer conversion).
    const double k = doubleOf((u >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);
    u = (u & 0x000fffffffffffffull) + 0x3fe6a09e00000000ull;
    const double f = doubleOf(u) - 1.0;
    const double hfsq = 0.5 * f * f;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const double t2 = z
        * (6.666666666666735130e-01
           + w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    // hi + lo = ln(1 + f), hi with its low 32 bits cleared.
    const double hi = doubleOf(bitsOf(f - hfsq) & 0xffffffff00000000ull);
    const double lo = f - hi - hfsq + s * (hfsq + t1 + t2);
    const double valueHi = hi * kInvLn10Hi;
    const double y = k * kLog10Of2Hi;
    double valueLo = k * kLog10Of2Lo + (lo + hi) * kInvLn10Lo + lo * kInvLn10Hi;
    const double sum = y + valueHi;
    valueLo += (y - sum) + valueHi;
    return valueLo + sum;
}

} // namespace

PELORIX_WIDE_CLONES
void tenLog10InPlace(double *x, qsizetype n, double floor, double sign)
{
    constexpr double largest = std::numeric_limits<double>::max();
#pragma omp simd
    for (qsizetype i = 0; i < n; ++i) {
        // NaN < floor is false: a NaN stays, and so does +∞ (not ≤ largest).
        const double v = x[i] < floor ? floor : x[i];
        const double db = 10.0 * log10Normal(v);
        x[i] = sign * (v <= largest ? db : v);
    }
}

PELORIX_WIDE_CLONES
void swrOfSquaresInPlace(double *x, qsizetype n)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
#pragma omp simd
    for (qsizetype i = 0; i < n; ++i) {
        const double m = std::sqrt(x[i]);
        x[i] = m >= 1.0 ? inf : (1.0 + m) / (1.0 - m);
    }
}

PELORIX_WIDE_CLONES
void atan2Array(const double *y, const double *x, double *out, qsizetype n)
{
#pragma omp simd
    for (qsizetype i = 0; i < n; ++i)
        out[i] = atan2(y[i], x[i]);
}

namespace {

const double *partsOf(const std::complex<double> *values)
{
    return reinterpret_cast<const double *>(values);
}

// Points are nine doubles: frequency, then S11, S21, S12, S22 as real and
// imaginary parts. The compiler vectorises stores at that stride, not loads:
// the parameters are copied into runs of separate arrays first.
constexpr qsizetype kPointDoubles = 9;
static_assert(sizeof(SweepPoint) == kPointDoubles * sizeof(double), "SweepPoint is read as nine doubles");
constexpr qsizetype kS11 = 1;
constexpr qsizetype kS21 = 3;

// A run short enough for its arrays to stay in the first-level cache.
constexpr qsizetype kPointRun = 256;

// 0 for a divisor's squared modulus the quotient through it is good for and
// finite quotients, else 1. A double, so that its sum vectorises with the
// arithmetic around it.
inline double offFastPath(double den, double re, double im)
{
    constexpr double smallest = std::numeric_limits<double>::min();
    constexpr double largest = std::numeric_limits<double>::max();
    const bool fine = den >= smallest && den <= largest && std::abs(re) <= largest && std::abs(im) <= largest;
    return fine ? 0.0 : 1.0;
}

} // namespace

// Kept as one function: a hot loop whose speed is measured as a whole (the
// one-port apply figures of the calibration bench). Its runs share the stack
// arrays of one frame, and each target clone is built with every inner loop
// in it rather than behind a call.
PELORIX_WIDE_CLONES
bool correctOnePortInPlace(SweepPoint *points, qsizetype n, const OnePortTermArrays &terms)
{
    double *p = reinterpret_cast<double *>(points);
    const bool reflection = terms.directivity && terms.sourceMatch && terms.reflectionTracking;
    const double *d = partsOf(terms.directivity);
    const double *s = partsOf(terms.sourceMatch);
    const double *r = partsOf(terms.reflectionTracking);
    const double *e = partsOf(terms.isolation);
    const double *t = partsOf(terms.transmissionTracking);
    const bool match = terms.match && terms.sourceMatch;
    double gr[kPointRun];
    double gi[kPointRun];
    double yr[kPointRun];
    double yi[kPointRun];
    double off = 0.0;
    for (qsizetype start = 0; start < n; start += kPointRun) {
        const qsizetype count = std::min(kPointRun, n - start);
        double *run = p + start * kPointDoubles;
        for (qsizetype j = 0; j < count; ++j) {
            const double *q = run + j * kPointDoubles;
            gr[j] = q[kS11];
            gi[j] = q[kS11 + 1];
            yr[j] = q[kS21];
            yi[j] = q[kS21 + 1];
        }
        if (reflection) {
            const double *dd = d + 2 * start;
            const double *ss = s + 2 * start;
            const double *rr = r + 2 * start;
#pragma omp simd reduction(+ : off)
            for (qsizetype j = 0; j < count; ++j) {
                const double xr = gr[j] - dd[2 * j];
                const double xi = gi[j] - dd[2 * j + 1];
                // e10e01 + e11·x, then x over it.
                const double qr = rr[2 * j] + (ss[2 * j] * xr - ss[2 * j + 1] * xi);
                const double qi = rr[2 * j + 1] + (ss[2 * j] * xi + ss[2 * j + 1] * xr);
                const double den = qr * qr + qi * qi;
                gr[j] = (xr * qr + xi * qi) / den;
                gi[j] = (xi * qr - xr * qi) / den;
                off += offFastPath(den, gr[j], gi[j]);
            }
        }
        if (e) {
            const double *ee = e + 2 * start;
#pragma omp simd
            for (qsizetype j = 0; j < count; ++j) {
                yr[j] -= ee[2 * j];
                yi[j] -= ee[2 * j + 1];
            }
        }
        if (t) {
            const double *tt = t + 2 * start;
#pragma omp simd reduction(+ : off)
            for (qsizetype j = 0; j < count; ++j) {
                const double den = tt[2 * j] * tt[2 * j] + tt[2 * j + 1] * tt[2 * j + 1];
                const double ur = (yr[j] * tt[2 * j] + yi[j] * tt[2 * j + 1]) / den;
                const double ui = (yi[j] * tt[2 * j] - yr[j] * tt[2 * j + 1]) / den;
                yr[j] = ur;
                yi[j] = ui;
                off += offFastPath(den, ur, ui);
            }
        }
        if (t && match) {
            const double *ss = s + 2 * start;
#pragma omp simd reduction(+ : off)
            for (qsizetype j = 0; j < count; ++j) {
                // times 1 − e11·S11, of the S11 corrected above
                const double wr = 1.0 - (ss[2 * j] * gr[j] - ss[2 * j + 1] * gi[j]);
                const double wi = 0.0 - (ss[2 * j] * gi[j] + ss[2 * j + 1] * gr[j]);
                const double zr = yr[j] * wr - yi[j] * wi;
                const double zi = yr[j] * wi + yi[j] * wr;
                yr[j] = zr;
                yi[j] = zi;
                off += offFastPath(1.0, zr, zi);
            }
        }
#pragma omp simd
        for (qsizetype j = 0; j < count; ++j) {
            double *q = run + j * kPointDoubles;
            q[kS11] = gr[j];
            q[kS11 + 1] = gi[j];
            q[kS21] = yr[j];
            q[kS21 + 1] = yi[j];
        }
    }
    return off == 0.0;
}

PELORIX_WIDE_CLONES
bool frequenciesOnGrid(const SweepPoint *points, const double *grid, qsizetype n, double relative, double absoluteHz)
{
    const double *p = reinterpret_cast<const double *>(points);
    double off = 0.0;
#pragma omp simd reduction(+ : off)
    for (qsizetype i = 0; i < n; ++i) {
        const double tolerance = std::max(relative * std::abs(grid[i]), absoluteHz);
        off += std::abs(p[i * kPointDoubles] - grid[i]) <= tolerance ? 0.0 : 1.0;
    }
    return off == 0.0;
}

namespace {

// The searches look at a block at a time: a vectorised pass over the block
// tells whether it holds the answer before any point is looked at alone.
constexpr qsizetype kSearchBlock = 256;

// The largest value of x[0..n) that is not NaN (−∞ when there is none) and
// whether there is one. NaN compares false: it never wins.
PELORIX_WIDE_CLONES
double blockMaximum(const double *x, qsizetype n, bool *any)
{
    double m = -std::numeric_limits<double>::infinity();
    double numbers = 0.0;
#pragma omp simd reduction(max : m) reduction(+ : numbers)
    for (qsizetype i = 0; i < n; ++i) {
        m = x[i] > m ? x[i] : m;
        numbers += x[i] == x[i] ? 1.0 : 0.0;
    }
    *any = numbers > 0.0;
    return m;
}

PELORIX_WIDE_CLONES
double blockMinimum(const double *x, qsizetype n, bool *any)
{
    double m = std::numeric_limits<double>::infinity();
    double numbers = 0.0;
#pragma omp simd reduction(min : m) reduction(+ : numbers)
    for (qsizetype i = 0; i < n; ++i) {
        m = x[i] < m ? x[i] : m;
        numbers += x[i] == x[i] ? 1.0 : 0.0;
    }
    *any = numbers > 0.0;
    return m;
}

// How many k in [from, to) are peaks (valleys for `peak` false). The tests
// are joined with & rather than &&: the compiler then loads every value
// plainly instead of under a mask.
PELORIX_WIDE_CLONES
double turnCount(const double *x, qsizetype from, qsizetype to, bool peak)
{
    double count = 0.0;
    if (peak) {
#pragma omp simd reduction(+ : count)
        for (qsizetype k = from; k < to; ++k)
            count += (x[k - 1] < x[k]) & (x[k] > x[k + 1]) ? 1.0 : 0.0;
    } else {
#pragma omp simd reduction(+ : count)
        for (qsizetype k = from; k < to; ++k)
            count += (x[k - 1] > x[k]) & (x[k] < x[k + 1]) ? 1.0 : 0.0;
    }
    return count;
}

bool isTurn(const double *x, qsizetype k, bool peak)
{
    return peak ? x[k - 1] < x[k] && x[k] > x[k + 1] : x[k - 1] > x[k] && x[k] < x[k + 1];
}

} // namespace

qsizetype firstExtremeIndex(const double *x, qsizetype n, bool largest)
{
    // The first block whose extreme beats those before it holds the first
    // extreme of all; a later block only with a strictly better one.
    qsizetype bestBlock = -1;
    double best = 0.0;
    for (qsizetype start = 0; start < n; start += kSearchBlock) {
        const qsizetype count = std::min(kSearchBlock, n - start);
        bool any = false;
        const double m = largest ? blockMaximum(x + start, count, &any) : blockMinimum(x + start, count, &any);
        if (any && (bestBlock < 0 || (largest ? m > best : m < best))) {
            bestBlock = start;
            best = m;
        }
    }
    if (bestBlock < 0)
        return -1;
    qsizetype i = bestBlock;
    while (!(x[i] == best))
        ++i;
    return i;
}

qsizetype firstTurnIndex(const double *x, qsizetype n, qsizetype start, int step, bool peak)
{
    // The walk ends at the first index outside (0, n − 1), the first step too.
    if (step > 0) {
        for (qsizetype from = start + 1; from > 0 && from < n - 1; from += kSearchBlock) {
            const qsizetype to = std::min(from + kSearchBlock, n - 1);
            if (turnCount(x, from, to, peak) > 0.0) {
                for (qsizetype k = from;; ++k) {
                    if (isTurn(x, k, peak))
                        return k;
                }
            }
        }
    } else {
        for (qsizetype to = start; to > 1 && to < n; to -= kSearchBlock) {
            const qsizetype from = std::max<qsizetype>(to - kSearchBlock, 1);
            if (turnCount(x, from, to, peak) > 0.0) {
                for (qsizetype k = to - 1;; --k) {
                    if (isTurn(x, k, peak))
                        return k;
                }
            }
        }
    }
    return -1;
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

inline double phaseStep(double from, double to)
{
    const double d = to - from;
    return d > kPi ? d - kTwoPi : (d < -kPi ? d + kTwoPi : d);
}

} // namespace

PELORIX_WIDE_CLONES
bool centralPhaseDelays(const double *p, const double *f, qsizetype m, double *out)
{
    double nan = 0.0;
#pragma omp simd reduction(+ : nan)
    for (qsizetype j = 0; j < m; ++j)
        nan += p[j] == p[j] ? 0.0 : 1.0;
#pragma omp simd
    for (qsizetype j = 0; j < m - 2; ++j) {
        const double turn = phaseStep(p[j + 1], p[j + 2]) + phaseStep(p[j], p[j + 1]);
        const double df = f[j + 2] - f[j];
        out[j] = -turn / (kTwoPi * (df == 0.0 ? 1.0 : df));
    }
    return nan > 0.0;
}

namespace {

// The read-out constants of the formats, as the point rule has them.
constexpr double kZ0 = 50.0;
constexpr double kMagnitudeFloor = 1e-12;
constexpr double kMismatchMagnitudeCap = 0.999999;
constexpr double kZeroDivisorStandIn = 1e-30;
// Moduli √(a² + b²) is good for: neither square overflows nor underflows.
constexpr double kLowModulus = 1e-150;
constexpr double kHighModulus = 1e150;

inline double offPath(bool fine)
{
    return fine ? 0.0 : 1.0;
}

inline bool normalNumber(double v)
{
    return (v >= std::numeric_limits<double>::min()) & (v <= std::numeric_limits<double>::max());
}

inline bool plainModulus(double h)
{
    return (h >= kLowModulus) & (h <= kHighModulus);
}

inline double nonZero(double v)
{
    return v == 0.0 ? kZeroDivisorStandIn : v;
}

inline double degreesOf(double radians)
{
    return radians * 180.0 / kPi;
}

// One impedance or admittance format over the arrays; returns how many
// points are off the plain path.
// Inlined into each clone of its caller, so that each has its own width.
template <int Format, bool Reflection>
PELORIX_INLINE_INTO_CLONES double impedanceLoop(const double *re, const double *im, const double *f, qsizetype n,
                                                double *out)
{
    using namespace TraceFormat;
    // z = scale·a/b: a = 1 + S, b = 1 − S, scale z0 for a reflection;
    // a = 1 − S, b = S, scale 2·z0 for a transmission.
    const double scale = Reflection ? kZ0 : 2.0 * kZ0;
    double off = 0.0;
#pragma omp simd reduction(+ : off)
    for (qsizetype i = 0; i < n; ++i) {
        const double sr = re[i];
        const double si = im[i];
        const double ar = Reflection ? 1.0 + sr : 1.0 - sr;
        const double ai = Reflection ? 0.0 + si : 0.0 - si;
        const double br = Reflection ? 1.0 - sr : sr;
        const double bi = Reflection ? 0.0 - si : si;
        const double den = br * br + bi * bi;
        const double r = (ar * br + ai * bi) / den * scale;
        const double x = (ai * br - ar * bi) / den * scale;
        bool fine = (sr == sr) & (si == si) & normalNumber(den);
        const double omega = kTwoPi * f[i];
        double v = 0.0;
        if constexpr (Format == Resistance) {
            v = r;
        } else if constexpr (Format == Reactance) {
            v = x;
        } else if constexpr (Format == ZMagnitude) {
            v = std::sqrt(r * r + x * x);
            fine = fine & plainModulus(v);
        } else if constexpr (Format == QFactor) {
            const double ar = std::abs(r);
            v = std::abs(x) / (ar < kMagnitudeFloor ? kMagnitudeFloor : ar);
        } else if constexpr (Format == SeriesL) {
            v = x / omega;
        } else if constexpr (Format == SeriesC) {
            v = -1.0 / (nonZero(x) * omega);
        } else {
            // y = 1/z
            const double den2 = r * r + x * x;
            const double g = (1.0 * r + 0.0 * x) / den2;
            const double b = (0.0 * r - 1.0 * x) / den2;
            fine = fine & normalNumber(den2);
            if constexpr (Format == ParallelR)
                v = 1.0 / nonZero(g);
            else if constexpr (Format == ParallelX)
                v = -1.0 / nonZero(b);
            else if constexpr (Format == ParallelL)
                v = -1.0 / (nonZero(b) * omega);
            else if constexpr (Format == ParallelC)
                v = b / omega;
            else if constexpr (Format == Conductance)
                v = g;
            else if constexpr (Format == Susceptance)
                v = b;
            else {
                v = std::sqrt(g * g + b * b); // YMagnitude
                fine = fine & plainModulus(v);
            }
        }
        out[i] = v;
        off += offPath(fine);
    }
    return off;
}

template <int Format>
PELORIX_INLINE_INTO_CLONES double impedanceLoop(const double *re, const double *im, const double *f, qsizetype n,
                                                bool reflection, double *out)
{
    return reflection ? impedanceLoop<Format, true>(re, im, f, n, out)
                      : impedanceLoop<Format, false>(re, im, f, n, out);
}

} // namespace

PELORIX_WIDE_CLONES
bool formatSeriesArrays(int format, const double *re, const double *im, const double *f, qsizetype n, bool reflection,
                        double *out)
{
    using namespace TraceFormat;
    double off = 0.0;
    switch (format) {
    case Linear:
#pragma omp simd reduction(+ : off)
        for (qsizetype i = 0; i < n; ++i) {
            const double h = std::sqrt(re[i] * re[i] + im[i] * im[i]);
            out[i] = h;
            off += offPath(plainModulus(h));
        }
        break;
    case MismatchLoss:
#pragma omp simd reduction(+ : off)
        for (qsizetype i = 0; i < n; ++i) {
            const double h = std::sqrt(re[i] * re[i] + im[i] * im[i]);
            const double capped = kMismatchMagnitudeCap < h ? kMismatchMagnitudeCap : h;
            const double y = 1.0 - capped * capped;
            out[i] = -10.0 * log10Normal(kMagnitudeFloor < y ? y : kMagnitudeFloor);
            off += offPath(plainModulus(h));
        }
        break;
    case Resistance:
        off = impedanceLoop<Resistance>(re, im, f, n, reflection, out);
        break;
    case Reactance:
        off = impedanceLoop<Reactance>(re, im, f, n, reflection, out);
        break;
    case ZMagnitude:
        off = impedanceLoop<ZMagnitude>(re, im, f, n, reflection, out);
        break;
    case QFactor:
        off = impedanceLoop<QFactor>(re, im, f, n, reflection, out);
        break;
    case SeriesL:
        off = impedanceLoop<SeriesL>(re, im, f, n, reflection, out);
        break;
    case SeriesC:
        off = impedanceLoop<SeriesC>(re, im, f, n, reflection, out);
        break;
    case ParallelR:
        off = impedanceLoop<ParallelR>(re, im, f, n, reflection, out);
        break;
    case ParallelX:
        off = impedanceLoop<ParallelX>(re, im, f, n, reflection, out);
        break;
    case ParallelL:
        off = impedanceLoop<ParallelL>(re, im, f, n, reflection, out);
        break;
    case ParallelC:
        off = impedanceLoop<ParallelC>(re, im, f, n, reflection, out);
        break;
    case Conductance:
        off = impedanceLoop<Conductance>(re, im, f, n, reflection, out);
        break;
    case Susceptance:
        off = impedanceLoop<Susceptance>(re, im, f, n, reflection, out);
        break;
    case YMagnitude:
        off = impedanceLoop<YMagnitude>(re, im, f, n, reflection, out);
        break;
    default:
        return false;
    }
    return off == 0.0;
}

PELORIX_WIDE_CLONES
void degreesInPlace(double *x, qsizetype n)
{
#pragma omp simd
    for (qsizetype i = 0; i < n; ++i)
        x[i] = degreesOf(x[i]);
}

PELORIX_WIDE_CLONES
void magnitudeKeys(const double *re, const double *im, qsizetype n, double floor, double sign, bool swr, double *out)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
#pragma omp simd
    for (qsizetype i = 0; i < n; ++i) {
        const double m2 = re[i] * re[i] + im[i] * im[i];
        // as std::max(m2, floor): a NaN stays
        const double key = m2 < floor ? floor : m2;
        out[i] = sign * (swr & (m2 >= 1.0) ? inf : key);
    }
}

PELORIX_WIDE_CLONES
qsizetype unwrapPhasesInPlace(double *p, qsizetype n, double *previous, qint64 *turns)
{
    if (n <= 0)
        return 0;
    // Most runs of a sweep hold no turn at all: then one shift for all.
    const double d0 = p[0] - *previous;
    double off = (d0 > kPi) | (d0 < -kPi) | (p[0] != p[0]) ? 1.0 : 0.0;
#pragma omp simd reduction(+ : off)
    for (qsizetype i = 1; i < n; ++i) {
        const double d = p[i] - p[i - 1];
        off += (d > kPi) | (d < -kPi) | (p[i] != p[i]) ? 1.0 : 0.0;
    }
    qint64 t = *turns;
    if (off == 0.0) {
        *previous = p[n - 1];
        const double shift = kTwoPi * double(t);
#pragma omp simd
        for (qsizetype i = 0; i < n; ++i)
            p[i] = p[i] + shift;
        return n;
    }
    double before = *previous;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const double phase = p[i];
        if (std::isnan(phase))
            break;
        const double d = phase - before;
        t += d > kPi ? -1 : (d < -kPi ? 1 : 0);
        p[i] = phase + kTwoPi * double(t);
        before = phase;
    }
    *previous = before;
    *turns = t;
    return i;
}
