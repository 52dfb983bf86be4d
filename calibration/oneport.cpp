// One-port and response calibration: slot validation, the solve into error
// terms and their application (with port correction) to sweeps.
#include "calibration/oneport.h"
#include "calibration/calrecords.h"
#include "core/vectormath.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kGridRelTol = 1e-9;
constexpr double kGridAbsTolHz = 1.0;

// The 1 Hz floor rules up to 1 GHz; above that the relative part takes over, for example 3 Hz at 3
// GHz.
double gridTolerance(double fcal)
{
    return std::max(kGridRelTol * std::abs(fcal), kGridAbsTolHz);
}

// Compares exactly, since one non-zero coefficient, delay or loss already moves a standard away
// from the +1, -1 and 0 that the closed formula in solve() assumes.
bool idealStandards(const CalKit &kit)
{
    const CalStandard &o = kit.open;
    const CalStandard &s = kit.short_;
    const CalStandard &l = kit.load;
    return o.C0 == 0 && o.C1 == 0 && o.C2 == 0 && o.C3 == 0 && o.delay == 0 && o.loss == 0 && s.L0 == 0 && s.L1 == 0
        && s.L2 == 0 && s.L3 == 0 && s.delay == 0 && s.loss == 0 && l.resistance == 50 && l.Lseries == 0
        && l.Cparallel == 0 && l.delay == 0 && l.loss == 0;
}

// Linear interpolation of term lists off the calibration grid. One hint is
// shared by all lists and points of one apply call, so a sweep in ascending
// order costs amortised constant time per point.
class TermInterpolator {
public:
    // Keeps a reference, so the frequency list must outlive the interpolator.
    explicit TermInterpolator(const QList<double> &freqs) : m_f(freqs) {}

    // Locates point index (frequency f) once; at() then reads any list there.
    void locate(qsizetype /*index*/, double f)
    {
        const qsizetype n = m_f.size();
        m_mode = Inner;
        if (n == 1 || f <= m_f[0]) {
            m_mode = First;
            return;
        }
        if (f >= m_f[n - 1]) {
            m_mode = Last;
            return;
        }
        // The lower index stops at n - 2 so that i + 1 exists. From the hint the search walks
        // either way, so falling frequencies work too, only with more steps.
        qsizetype i = std::clamp<qsizetype>(m_hint, 0, n - 2);
        while (i > 0 && m_f[i] > f)
            --i;
        while (i < n - 2 && f > m_f[i + 1])
            ++i;
        m_hint = i;
        m_i = i;
        const double span = m_f[i + 1] - m_f[i];
        // Two equal grid frequencies would divide by zero; the lower entry is used instead.
        m_t = span == 0.0 ? 0.0 : (f - m_f[i]) / span;
    }

    // Reads at the place set by the last locate(), so that call must come first and the list must
    // be as long as the grid.
    cd at(const ComplexList &v) const
    {
        if (m_mode == First)
            return v.first();
        if (m_mode == Last)
            return v.last();
        const cd a = v[m_i];
        const cd b = v[m_i + 1];
        return cd(a.real() + (b.real() - a.real()) * m_t, a.imag() + (b.imag() - a.imag()) * m_t);
    }

private:
    enum Mode { First, Last, Inner };
    const QList<double> &m_f;
    qsizetype m_hint = 0;
    qsizetype m_i = 0;
    double m_t = 0.0;
    Mode m_mode = First;
};

// The term lists read at the sweep's own index, on the calibration grid.
class GridTerms {
public:
    void locate(qsizetype index, double /*f*/) { m_i = index; }
    cd at(const ComplexList &v) const { return v[m_i]; }

private:
    qsizetype m_i = 0;
};

// A positive delay turns the phase forward: 250 ps at 1 GHz is a quarter turn, a factor of +j.
cd phaseTurn(double w, double delay)
{
    return std::polar(1.0, w * delay);
}

// The second part grows with the square root of frequency. With 0.1 dB fixed and 0.5 dB at
// lossFreq, the sum at four times lossFreq is 0.1 + 0.5 * 2 = 1.1 dB. A zero lossFreq leaves just
// the fixed part and avoids the division.
double portLossDb(double dcDb, double lossDb, double lossFreq, double f)
{
    double l = dcDb;
    if (lossFreq != 0.0)
        l += lossDb * std::sqrt(f / lossFreq);
    return l;
}

} // namespace

// Gauss-Jordan elimination on the matrix with b as a fourth column. The three equations must be
// independent, as the pivots are divided by without a test.
Complex3 solveLinear3(const Complex3x3 &matrix, const Complex3 &b)
{
    cd a[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            a[r][c] = matrix[r][c];
        a[r][3] = b[r];
    }
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        // The largest remaining entry of the column becomes the pivot, which avoids a zero on the
        // diagonal where a row swap can and limits rounding error.
        for (int r = c + 1; r < 3; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        if (pivot != c) {
            for (int k = 0; k < 4; ++k)
                std::swap(a[c][k], a[pivot][k]);
        }
        // Clearing the column above as well as below the pivot leaves a diagonal matrix, so no
        // back-substitution is needed.
        for (int r = 0; r < 3; ++r) {
            if (r == c)
                continue;
            // Taken before the inner loop, which overwrites a[r][c] in its first step.
            const cd factor = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k)
                a[r][k] -= factor * a[c][k];
        }
    }
    return {a[0][3] / a[0][0], a[1][3] / a[1][1], a[2][3] / a[2][2]};
}

// The model m = e00 + e10e01 * a / (1 - e11 * a), with m measured and a actual, is made linear by
// multiplying out: m = e00 + e11 * a * m - d * a, where d = e00 * e11 - e10e01. Each standard
// gives one such row; the tracking then follows as e00 * e11 - d.
OnePortTerms solveThreeStandards(const Complex3 &m, const Complex3 &a)
{
    Complex3x3 rows;
    for (int k = 0; k < 3; ++k)
        rows[k] = {cd(1.0, 0.0), a[k] * m[k], -a[k]};
    const Complex3 x = solveLinear3(rows, m);
    return {x[0], x[1], x[0] * x[1] - x[2]};
}

const PortCorrection &PortCorrection::none()
{
    static const PortCorrection zero;
    return zero;
}

// Stops at the first broken rule and puts its text in the error; success clears the error. solve()
// runs this check itself before it indexes the lists.
bool CalSlot::validate(QString *error) const
{
    auto fail = [error](const char *text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    const qsizetype n = freqs.size();
    if (n == 0)
        return fail("Calibration has no frequency points.");
    for (qsizetype i = 0; i < n; ++i) {
        const double f = freqs[i];
        // Zero and repeated frequencies are refused along with NaN and infinity.
        if (!std::isfinite(f) || f <= 0.0 || (i > 0 && f <= freqs[i - 1]))
            return fail("Calibration frequencies must be finite, positive, and increasing.");
    }
    // An empty list means that the standard was not measured and is accepted; a list that is
    // present needs one value per frequency.
    for (const ComplexList *list :
         {&open, &short_, &load, &isolation, &thru, &thru11, &stdOpen, &stdShort, &stdLoad, &stdThru}) {
        if (!list->isEmpty() && list->size() != n)
            return fail("Calibration data vector length does not match the frequency grid.");
    }
    // The three reflection standards come together or not at all. stdThru is not counted, so it
    // may be absent or present in either case.
    const int ecalFilled = int(!stdOpen.isEmpty()) + int(!stdShort.isEmpty()) + int(!stdLoad.isEmpty());
    if (ecalFilled != 0 && ecalFilled != 3)
        return fail("Electronic calibration requires Open, Short, and Load standards.");
    if (error)
        error->clear();
    return true;
}

// Full one-port and response exclude each other, while transmission is judged separately. A load
// alone covers nothing, and the enhanced form also needs the through's reflection and one of the
// two reflection solves.
CalCoverage CalSlot::coverage() const
{
    CalCoverage c;
    c.oneport = !open.isEmpty() && !short_.isEmpty() && !load.isEmpty();
    c.response = !c.oneport && (!open.isEmpty() || !short_.isEmpty());
    c.transmission = !thru.isEmpty();
    c.enhanced = c.transmission && enhanced && !thru11.isEmpty() && (c.oneport || c.response);
    return c;
}

ErrorTerms CalSlot::solve() const
{
    ErrorTerms t;
    // An invalid slot yields the terms as constructed, without a message; callers who want the
    // reason call validate() themselves.
    if (!validate(nullptr))
        return t;
    const qsizetype n = freqs.size();
    t.freqs = freqs;

    const CalCoverage plan = coverage();
    const bool sol = plan.oneport;
    const bool response = plan.response;
    if (sol) {
        t.directivity.reserve(n);
        t.sourceMatch.reserve(n);
        t.reflectionTracking.reserve(n);
        // Tables of actual standard values take precedence over the kit, whose model is then not
        // used for the reflection terms.
        const bool electronic = !stdOpen.isEmpty();
        const bool ideal = !electronic && idealStandards(kit);
        for (qsizetype i = 0; i < n; ++i) {
            const cd o = open[i], s = short_[i], l = load[i];
            OnePortTerms e;
            if (electronic) {
                e = solveThreeStandards({o, s, l}, {stdOpen[i], stdShort[i], stdLoad[i]});
            } else if (ideal) {
                // Closed solution for standards of exactly +1, -1 and 0. With o = 1.225, s = -0.65
                // and l = 0.1 it gives e11 = 0.375 / 1.875 = 0.2 and e10e01 = 1.6875 / 1.875 =
                // 0.9.
                e.e00 = l;
                e.e11 = (o + s - 2.0 * l) / (o - s);
                e.e10e01 = -2.0 * (o - l) * (s - l) / (o - s);
            } else {
                const double f = freqs[i];
                e = solveThreeStandards({o, s, l},
                                        {kit.standardGamma(CalKit::Open, f), kit.standardGamma(CalKit::Short, f),
                                         kit.standardGamma(CalKit::Load, f)});
            }
            t.directivity.append(e.e00);
            t.sourceMatch.append(e.e11);
            t.reflectionTracking.append(e.e10e01);
        }
    } else if (response) {
        // If both open and short are present but the load is missing, the open is the reference
        // and the short is left unused.
        const bool onOpen = !open.isEmpty();
        const ComplexList &ref = onOpen ? open : short_;
        const int kind = onOpen ? CalKit::Open : CalKit::Short;
        t.directivity.reserve(n);
        t.sourceMatch.reserve(n);
        t.reflectionTracking.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            // One reference standard can fix only the tracking. A measured load supplies the
            // directivity, otherwise it is zero, and the source match is set to zero, which
            // reduces the model to m = e00 + tracking * gamma.
            const cd e00 = load.isEmpty() ? cd() : load[i];
            t.directivity.append(e00);
            t.sourceMatch.append(cd());
            t.reflectionTracking.append((ref[i] - e00) / kit.standardGamma(kind, freqs[i]));
        }
    }
    const bool reflection = sol || response;
    // Isolation on its own does not make the terms valid; a through sets the flag further down.
    t.valid = reflection;

    if (!isolation.isEmpty())
        t.isolation = isolation;

    if (plan.transmission) {
        const bool refine = plan.enhanced;
        t.transmissionTracking.reserve(n);
        t.loadMatch.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const cd h = stdThru.isEmpty() ? kit.throughTransmission(freqs[i]) : stdThru[i];
            // apply() subtracts the isolation before it divides by the tracking, so the tracking
            // has to be solved from the same difference.
            const cd x = t.isolation.isEmpty() ? thru[i] : thru[i] - t.isolation[i];
            if (refine) {
                const cd e11 = t.sourceMatch[i];
                // G already holds h^2 * e22: the through's own reflection seen
                // through the corrected port 1, so the tracking divides by the
                // source-match loop of G itself.
                const cd g = correctOnePort(thru11[i], t.directivity[i], e11, t.reflectionTracking[i]);
                t.loadMatch.append(g);
                // Applying these terms to the through itself gives x / tracking * (1 - e11 * g) =
                // h, the through's own transmission.
                t.transmissionTracking.append(x * (1.0 - e11 * g) / h);
            } else {
                t.loadMatch.append(cd());
                t.transmissionTracking.append(x / h);
            }
        }
        t.valid = true;
    }
    return t;
}

namespace {

// Which terms an apply call uses.
struct TermUse {
    bool reflection;
    bool isolation;
    bool transmission;
    bool match;
};

// The error-term correction of each point, with the terms read through
// `terms`; frequency, S12 and S22 pass through.
template <class Terms>
void correctPoints(const ErrorTerms &e, const SweepPoint *in, SweepPoint *out, qsizetype n, TermUse use, Terms terms)
{
    // Reads from `in` and writes whole points to `out`, so a run can start over from the
    // uncorrected sweep whatever `out` holds.
    for (qsizetype i = 0; i < n; ++i) {
        const SweepPoint &p = in[i];
        terms.locate(i, p.frequency);
        cd s11 = p.s11;
        if (use.reflection)
            s11 =
                correctOnePort(p.s11, terms.at(e.directivity), terms.at(e.sourceMatch), terms.at(e.reflectionTracking));
        cd y = use.isolation ? p.s21 - terms.at(e.isolation) : p.s21;
        if (use.transmission) {
            y = divideComplex(y, terms.at(e.transmissionTracking));
            // Uses the corrected s11, which is why the reflection step has to come first.
            if (use.match)
                y = y * (1.0 - terms.at(e.sourceMatch) * s11);
        }
        out[i] = SweepPoint{p.frequency, s11, y, p.s12, p.s22};
    }
}

// Port extension and loss after the error terms, in place.
void correctPorts(SweepPoint *points, qsizetype n, const PortCorrection &pc)
{
    // An amplitude factor: an offset of 20 dB multiplies s21 by 10.
    const double g21 = std::pow(10.0, pc.s21OffsetDb / 20.0);
    for (qsizetype i = 0; i < n; ++i) {
        SweepPoint &p = points[i];
        const double f = p.frequency;
        const double w = 2.0 * kPi * f;
        if (pc.s11Delay != 0.0)
            p.s11 *= phaseTurn(w, pc.s11Delay);
        const double l11 = portLossDb(pc.s11DcLossDb, pc.s11LossDb, pc.s11LossFreq, f);
        // The divisor is 10, not 20, because a reflected wave passes the lossy path twice: 0.5 dB
        // one way becomes 1 dB, a factor of about 1.122.
        if (l11 != 0.0)
            p.s11 *= std::pow(10.0, l11 / 10.0);
        if (pc.s21Delay != 0.0)
            p.s21 *= phaseTurn(w, pc.s21Delay);
        if (g21 != 1.0)
            p.s21 *= g21;
        // The error terms leave s22 as measured, but its delay and loss are still corrected here.
        if (pc.s22Delay != 0.0)
            p.s22 *= phaseTurn(w, pc.s22Delay);
        const double l22 = portLossDb(pc.s22DcLossDb, pc.s22LossDb, pc.s22LossFreq, f);
        if (l22 != 0.0)
            p.s22 *= std::pow(10.0, l22 / 10.0);
    }
}

// Every list the correction reads has a term for each of the n points.
bool termsCover(const ErrorTerms &e, TermUse use, qsizetype n)
{
    // The array loop reads through bare pointers without bounds checks, so a list shorter than the
    // sweep must send apply() to the interpolating path.
    const auto covers = [n](const ComplexList &v) { return v.size() == n; };
    return (!use.reflection || (covers(e.directivity) && covers(e.sourceMatch) && covers(e.reflectionTracking)))
        && (!use.isolation || covers(e.isolation)) && (!use.transmission || covers(e.transmissionTracking))
        && (!use.match || covers(e.sourceMatch));
}

// The points one call of the array loop corrects.
constexpr qsizetype kRun = 512;

// The pointers lead into the lists of `e`, which must stay unchanged while they are in use. Lists
// that are not wanted are not assigned.
OnePortTermArrays termArrays(const ErrorTerms &e, TermUse use)
{
    OnePortTermArrays a;
    if (use.reflection) {
        a.directivity = e.directivity.constData();
        a.sourceMatch = e.sourceMatch.constData();
        a.reflectionTracking = e.reflectionTracking.constData();
    }
    if (use.isolation)
        a.isolation = e.isolation.constData();
    if (use.transmission)
        a.transmissionTracking = e.transmissionTracking.constData();
    if (use.match) {
        // Set here too, because the match can be in use without the reflection correction, for
        // instance when reflectionTracking is empty.
        a.sourceMatch = e.sourceMatch.constData();
        a.match = true;
    }
    return a;
}

// The terms from point `start` on.
OnePortTermArrays termsFrom(OnePortTermArrays a, qsizetype start)
{
    // Works on its own copy of the pointers, so `start` counts from the sweep's beginning and
    // offsets do not add up from run to run.
    for (const std::complex<double> **list :
         {&a.directivity, &a.sourceMatch, &a.reflectionTracking, &a.isolation, &a.transmissionTracking}) {
        // A null pointer marks a list that is not used and has to stay null.
        if (*list)
            *list += start;
    }
    return a;
}

// s11LossDb and s22LossDb are left out on purpose of the formula: portLossDb ignores them while
// their loss frequency is zero.
bool correctsPorts(const PortCorrection &pc)
{
    return pc.s11Delay != 0.0 || pc.s21Delay != 0.0 || pc.s22Delay != 0.0 || pc.s21OffsetDb != 0.0
        || pc.s11DcLossDb != 0.0 || pc.s11LossFreq != 0.0 || pc.s22DcLossDb != 0.0 || pc.s22LossFreq != 0.0;
}

} // namespace

QList<SweepPoint> ErrorTerms::apply(const QList<SweepPoint> &points, const PortCorrection &pc) const
{
    TermUse use;
    // Only the reflection step looks at `valid`; isolation and transmission depend just on their
    // lists being filled.
    use.reflection = valid && !directivity.isEmpty() && !sourceMatch.isEmpty() && !reflectionTracking.isEmpty();
    use.isolation = !isolation.isEmpty();
    use.transmission = !transmissionTracking.isEmpty();
    // The values in loadMatch are not read here; that the list is filled is what switches the
    // match step on.
    use.match = use.transmission && !loadMatch.isEmpty() && !sourceMatch.isEmpty();

    const qsizetype n = points.size();
    QList<SweepPoint> out;
    if (use.reflection || use.isolation || use.transmission) {
        // Equal length is just the first sign of a shared grid; the frequencies themselves are
        // compared run by run below.
        if (points.size() == freqs.size() && termsCover(*this, use, n)) {
            // The array loop over a copy, a run at a time while the run is in
            // the cache: first whether the run is on the grid, then its
            // correction. Off the grid, or where a point needs the library's
            // complex arithmetic, the point loop does the whole sweep.
            out = points;
            // data() detaches the copy from `points`, which therefore stays uncorrected for the
            // point loops below.
            SweepPoint *o = out.data();
            const OnePortTermArrays all = termArrays(*this, use);
            bool onGrid = true;
            bool fast = true;
            // The first run off the grid ends the loop. A run that could not be done fast does
            // not, because the later runs must still be compared with the grid to choose between
            // the two fallbacks.
            for (qsizetype start = 0; start < n && onGrid; start += kRun) {
                const qsizetype count = std::min(kRun, n - start);
                onGrid = frequenciesOnGrid(o + start, freqs.constData() + start, count, kGridRelTol, kGridAbsTolHz);
                fast = onGrid && correctOnePortInPlace(o + start, count, termsFrom(all, start)) && fast;
            }
            // Both fallbacks begin again from `points`, since runs already corrected in `o` would
            // otherwise be corrected twice.
            if (!onGrid)
                correctPoints(*this, points.constData(), o, n, use, TermInterpolator(freqs));
            else if (!fast)
                correctPoints(*this, points.constData(), o, n, use, GridTerms());
        } else {
            out.resize(n);
            correctPoints(*this, points.constData(), out.data(), n, use, TermInterpolator(freqs));
        }
    } else {
        out = points;
    }
    // Port correction applies even when there are no error terms, and comes after them because it
    // acts on the corrected values.
    if (correctsPorts(pc))
        correctPorts(out.data(), n, pc);
    return out;
}

// An empty sweep or grid counts as no difference. Otherwise a different point count is enough,
// even over the same span.
bool ErrorTerms::gridDiffers(const QList<SweepPoint> &points) const
{
    if (points.isEmpty() || freqs.isEmpty())
        return false;
    if (points.size() != freqs.size())
        return true;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].frequency - freqs[i]) > gridTolerance(freqs[i]))
            return true;
    }
    return false;
}

// Looks only at the grid's ends, so it relies on rising frequencies. Both ends use the tolerance
// of the top frequency: for a grid up to 3 GHz, a point may lie 3 Hz outside.
bool ErrorTerms::outOfRange(const QList<SweepPoint> &points) const
{
    if (points.isEmpty() || freqs.isEmpty())
        return false;
    const double fmin = freqs.first();
    const double fmax = freqs.last();
    const double d = gridTolerance(fmax);
    for (const SweepPoint &p : points) {
        if (p.frequency < fmin - d || p.frequency > fmax + d)
            return true;
    }
    return false;
}

// Compares settings and measured data exactly, without the grid tolerance, and a different name
// alone makes two slots unequal.
bool operator==(const CalSlot &a, const CalSlot &b)
{
    return a.name == b.name && a.freqs == b.freqs && a.kit == b.kit && a.enhanced == b.enhanced && a.open == b.open
        && a.short_ == b.short_ && a.load == b.load && a.isolation == b.isolation && a.thru == b.thru
        && a.thru11 == b.thru11 && a.stdOpen == b.stdOpen && a.stdShort == b.stdShort && a.stdLoad == b.stdLoad
        && a.stdThru == b.stdThru;
}

// Exact as well, and stricter than the effect: two corrections that differ only in an ignored loss
// value are unequal.
bool operator==(const PortCorrection &a, const PortCorrection &b)
{
    return a.s11Delay == b.s11Delay && a.s21Delay == b.s21Delay && a.s21OffsetDb == b.s21OffsetDb
        && a.s11DcLossDb == b.s11DcLossDb && a.s11LossDb == b.s11LossDb && a.s11LossFreq == b.s11LossFreq
        && a.s22Delay == b.s22Delay && a.s22DcLossDb == b.s22DcLossDb && a.s22LossDb == b.s22LossDb
        && a.s22LossFreq == b.s22LossFreq;
}
