/*
 * Solves two-port error terms from measured standards and removes those errors from sweeps.
 * solveTwelveTerm checks list sizes, then the grid and measured values, then the actual values;
 * later steps index the lists without bounds tests because of that order. At each point
 * solvePortSol treats the ports as two one-port problems, and solveThru adds the load match and
 * transmission tracking, once per direction with the port roles swapped. TwelveTermCal::apply
 * reads the stored terms by index or by interpolation and passes them to correctedPoint. Failures
 * travel as a CalError, whose code twoPortCalErrorMessage turns into text.
 */
#include "calibration/twelveterm.h"

#include "calibration/gridinterpolation.h"

#include <algorithm>
#include <cmath>

namespace {

using cd = std::complex<double>;

constexpr double kGridRelTol = 1e-9;       // twelve-term grid match, relative
constexpr double kStandardGridAbsHz = 1.0; // standards' grid check floor
constexpr double kActualSpacing = 1e-9;    // actual values closer than this are alike
// Misfit allowed when solvePortSol puts its terms back into the model: absolute for readings up to
// magnitude 1 and relative above, so a reading of 2 may be off by 2e-7.
constexpr double kResidualTol = 1e-7;
constexpr double kPivotTol = 1e-13;
constexpr double kThruMinTransmission = 1e-12;
constexpr double kThruDetTol = 1e-12;
// Keeps the cancellation limit in solveThru above zero when both parts of the sum are tiny: it is
// at least 1e-9 * 1e-12 = 1e-21.
constexpr double kThruDetFloor = 1e-9;
// Smallest transmission tracking magnitude accepted, a ratio of 0.001 or -60 dB. Correction
// divides by this term, so a smaller one would mostly amplify noise.
constexpr double kMinTracking = 1e-3;

bool finite(cd v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// `point` is zero-based, or -1 when the result concerns no single point. The name is stored as a
// bare pointer, so pass a string literal or something else that outlives the error.
CalError makeError(int32_t code, int64_t point, const char *name = nullptr)
{
    CalError e;
    e.code = code;
    e.point = point;
    e.standardName = name;
    return e;
}

// correctTwelveTerm, here where the apply loops can have it inline.
inline SweepPoint correctedPoint(const SweepPoint &m, const Complex6 &fw, const Complex6 &rv)
{
    // Both arrays use the order of TermSet::appendPoint. In rv port 2 is the driven port, so rv[1]
    // is the source match of port 2 and rv[3] the load match at port 1.
    const cd e00 = fw[0], e11 = fw[1], e10e01 = fw[2], e22 = fw[3], e10e32 = fw[4], e30 = fw[5];
    const cd e33r = rv[0], e22r = rv[1], e23e32r = rv[2], e11r = rv[3], e23e01r = rv[4], e03r = rv[5];
    // Each reflection is first corrected as a one-port, which leaves the echo from the other
    // port's load match in g1 and g2. The terms with x take it out below.
    const cd g1 = correctOnePort(m.s11, e00, e11, e10e01);
    const cd g2 = correctOnePort(m.s22, e33r, e22r, e23e32r);
    const cd n21 = divideComplex(m.s21 - e30, e10e32);
    const cd n12 = divideComplex(m.s12 - e03r, e23e01r);
    // x carries the signal that crosses the device both ways. Example: a perfect THROUGH with both
    // load matches 0.2 and the other terms neutral reads g1 = g2 = 0.2 and n21 = n12 = 1, so x =
    // 1, delta = 0.96 and s11 = (0.2 - 0.2 * 1) / 0.96 = 0.
    const cd x = n21 * n12 * (1.0 - e11 * g1) * (1.0 - e22r * g2);
    const cd delta = 1.0 - e11r * e22 * x;
    SweepPoint out;
    out.frequency = m.frequency;
    out.s11 = divideComplex(g1 - e22 * x, delta);
    out.s22 = divideComplex(g2 - e11r * x, delta);
    // The transmissions use the corrected out.s22 and out.s11, so the two reflections must be
    // computed before them.
    out.s21 = n21 * (1.0 - e11 * g1) * (1.0 - e22 * out.s22);
    out.s12 = n12 * (1.0 - e22r * g2) * (1.0 - e11r * out.s11);
    return out;
}

struct NamedSweep {
    const QList<SweepPoint> *list;
    const char *name;
};

} // namespace

// One value goes to each list per call, which keeps the six lists equally long. The argument order
// is that of a Complex6; swapping two arguments would compile and silently mix up terms.
void TermSet::appendPoint(cd d, cd sm, cd rt, cd lm, cd tt, cd iso)
{
    directivity.append(d);
    sourceMatch.append(sm);
    reflectionTracking.append(rt);
    loadMatch.append(lm);
    transmissionTracking.append(tt);
    isolation.append(iso);
}

bool twoPortPointFinite(const SweepPoint &p)
{
    return std::isfinite(p.frequency) && finite(p.s11) && finite(p.s21) && finite(p.s12) && finite(p.s22);
}

// Works on copies, reduces them to an upper triangle and substitutes back. Both inputs must be
// finite, and the pivot test is relative to their largest magnitude, so multiplying the whole
// system by 1000 does not change whether it counts as singular.
std::optional<Complex3> solveLinear3Guarded(const Complex3x3 &matrix, const Complex3 &rhs)
{
    double s = 0.0;
    bool allFinite = true;
    auto scale = [&](const cd &v) {
        const double m = std::abs(v);
        // A separate flag is needed because std::max(s, m) keeps s when m is NaN, so the maximum
        // alone would hide it.
        allFinite = allFinite && std::isfinite(m);
        s = std::max(s, m);
    };
    for (const Complex3 &row : matrix)
        for (const cd &v : row)
            scale(v);
    for (const cd &v : rhs)
        scale(v);
    if (s == 0.0 || !allFinite)
        return std::nullopt;
    Complex3x3 a = matrix;
    Complex3 b = rhs;
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        // Written as a negated "greater than" so that a NaN pivot, for which every such comparison
        // is false, is refused as well. With a largest input of 1 the pivot must exceed 1e-13.
        if (!(std::abs(a[pivot][c]) > kPivotTol * s))
            return std::nullopt;
        if (pivot != c) {
            std::swap(a[c], a[pivot]);
            std::swap(b[c], b[pivot]);
        }
        for (int r = c + 1; r < 3; ++r) {
            const cd factor = a[r][c] / a[c][c];
            for (int k = c; k < 3; ++k)
                a[r][k] -= factor * a[c][k];
            b[r] -= factor * b[c];
        }
    }
    Complex3 x;
    // Runs from the last row up, because each row needs the unknowns to its right already solved.
    for (int r = 2; r >= 0; --r) {
        cd sum = b[r];
        for (int k = r + 1; k < 3; ++k)
            sum -= a[r][k] * x[k];
        x[r] = sum / a[r][r];
    }
    return x;
}

// Fits m = e00 + e10e01 * a / (1 - e11 * a) to three pairs of actual a and measured m, then checks
// the fit. Both arrays must hold the standards in the same order; which standard comes first does
// not matter.
std::optional<OnePortTerms> solvePortSol(const Complex3 &a, const Complex3 &m)
{
    for (int k = 0; k < 3; ++k) {
        if (!finite(a[k]) || !finite(m[k]))
            return std::nullopt;
        // Two standards with the same actual value give just one independent equation between
        // them, so three distinct values are required.
        for (int l = 0; l < k; ++l) {
            if (std::abs(a[k] - a[l]) <= kActualSpacing)
                return std::nullopt;
        }
    }
    // Multiplying the model by (1 - e11 * a) makes it linear: m = e00 + a * m * e11 - a * q, with
    // q = e00 * e11 - e10e01. An ideal port reading 1, -1 and 0 for those same actual values
    // solves to e00 = 0, e11 = 0, q = -1, hence e10e01 = 0 - (-1) = 1.
    Complex3x3 rows;
    for (int k = 0; k < 3; ++k)
        rows[k] = {cd(1.0, 0.0), a[k] * m[k], -a[k]};
    const std::optional<Complex3> x = solveLinear3Guarded(rows, m);
    if (!x)
        return std::nullopt;
    const OnePortTerms t{(*x)[0], (*x)[1], (*x)[0] * (*x)[1] - (*x)[2]};
    // A system that passes the pivot test can still be badly conditioned. Putting the terms back
    // into the original model catches that, and the negated comparison also refuses NaN.
    for (int k = 0; k < 3; ++k) {
        const cd model = t.e00 + t.e10e01 * a[k] / (1.0 - t.e11 * a[k]);
        if (!(std::abs(model - m[k]) <= std::max(std::abs(m[k]), 1.0) * kResidualTol))
            return std::nullopt;
    }
    return t;
}

// The driven port comes first: s11m and s21m are its reflection and the transmission away from it,
// and the values ending in "a" describe the THROUGH seen from that side. For the reverse direction
// the caller swaps both sets.
std::optional<Complex6> solveThru(const OnePortTerms &port, cd s11m, cd s21m, cd iso, cd s11a, cd s21a, cd s12a,
                                  cd s22a, int *code)
{
    auto fail = [code](int c) {
        if (code)
            *code = c;
        return std::nullopt;
    };
    // Preset before the tests, so on success `*code` holds 3 as well; only the returned optional
    // tells success from failure.
    if (code)
        *code = 3;
    const cd g = correctOnePort(s11m, port.e00, port.e11, port.e10e01);
    if (std::abs(s21a) <= kThruMinTransmission)
        return fail(7);
    // From g = s11a + s21a * s12a * e22 / (1 - e22 * s22a) follows e22 = (g - s11a) / d. If the
    // two parts of d nearly cancel, the quotient is mostly rounding error, hence a limit relative
    // to their size.
    const cd reflected = (g - s11a) * s22a;
    const cd transmitted = s21a * s12a;
    const cd d = reflected + transmitted;
    if (!(std::abs(d) > std::max(kThruDetFloor, std::abs(reflected) + std::abs(transmitted)) * kThruDetTol))
        return fail(3);
    const cd e22 = (g - s11a) / d;
    // Undoes the mismatch between both ports and the THROUGH. For a THROUGH without reflection and
    // with transmission 1 it becomes (s21m - iso) * (1 - e11 * e22): 0.5 measured with e11 = 0.1
    // and e22 = 0.2 gives 0.49.
    const cd e10e32 =
        (s21m - iso) * ((1.0 - port.e11 * s11a) * (1.0 - e22 * s22a) - port.e11 * e22 * s21a * s12a) / s21a;
    // An exact zero, for instance when s21m equals the isolation, gives code 3; a small but
    // nonzero value gives code 7 below.
    if (!finite(e22) || !finite(e10e32) || e10e32 == cd())
        return fail(3);
    if (std::abs(e10e32) < kMinTracking)
        return fail(7);
    return Complex6{port.e00, port.e11, port.e10e01, e22, e10e32, iso};
}

namespace {

// The optional lists of a set of standards, null when not measured.
struct OptionalSweeps {
    const QList<SweepPoint> *isolation = nullptr;
    const QList<SweepPoint> *thruTrue = nullptr;
};

// Every list is there and as long as openP1 (n points, n > 0).
std::optional<CalError> checkListSizes(const TwoPortStandards &st, qsizetype n, const OptionalSweeps &opt)
{
    const NamedSweep required[] = {{&st.shortP1, "shortP1"}, {&st.loadP1, "loadP1"}, {&st.openP2, "openP2"},
                                   {&st.shortP2, "shortP2"}, {&st.loadP2, "loadP2"}, {&st.thru, "thru"}};
    for (const NamedSweep &s : required) {
        // Tested before the length, since n is above zero and an empty list would otherwise be
        // reported as a mere length mismatch without its name.
        if (s.list->isEmpty())
            return makeError(2, -1, s.name);
        if (s.list->size() != n)
            return makeError(1, -1);
    }
    // A null pointer means the optional sweep was not supplied and is fine; one supplied but empty
    // is an error like a missing required standard.
    for (const NamedSweep &s : {NamedSweep{opt.isolation, "isolation"}, NamedSweep{opt.thruTrue, "thruTrue"}}) {
        if (!s.list)
            continue;
        if (s.list->isEmpty())
            return makeError(2, -1, s.name);
        if (s.list->size() != n)
            return makeError(1, -1);
    }
    return std::nullopt;
}

// Every list shares openP1's rising grid and holds finite values.
std::optional<CalError> checkMeasuredGrid(const TwoPortStandards &st, qsizetype n, const OptionalSweeps &opt)
{
    // Lists that must share openP1's grid; the THROUGH has its own code.
    QList<const QList<SweepPoint> *> sameGrid = {&st.shortP1, &st.loadP1, &st.openP2, &st.shortP2, &st.loadP2};
    if (opt.isolation)
        sameGrid.append(opt.isolation);
    if (opt.thruTrue)
        sameGrid.append(opt.thruTrue);
    QList<const QList<SweepPoint> *> measured = {&st.openP1,  &st.shortP1, &st.loadP1, &st.openP2,
                                                 &st.shortP2, &st.loadP2,  &st.thru};
    if (opt.isolation)
        measured.append(opt.isolation);
    if (opt.thruTrue)
        measured.append(opt.thruTrue);

    for (qsizetype j = 0; j < n; ++j) {
        const double f = st.openP1[j].frequency;
        // Frequencies must rise strictly, so a duplicate fails too.
        if (!std::isfinite(f) || f <= 0.0 || (j > 0 && f <= st.openP1[j - 1].frequency))
            return makeError(3, j);
        // The relative part takes over above 1 GHz: 3 Hz is allowed at 3 GHz, while 1 Hz remains
        // the limit at 100 MHz.
        const double t = std::max(f * kGridRelTol, kStandardGridAbsHz);
        for (const QList<SweepPoint> *l : sameGrid) {
            if (std::abs((*l)[j].frequency - f) > t)
                return makeError(3, j);
        }
        if (std::abs(st.thru[j].frequency - f) > t)
            return makeError(5, j);
        // A NaN frequency in another list slips through the distance tests above, because
        // comparing it gives false; it is caught here with code 4.
        for (const QList<SweepPoint> *l : measured) {
            if (!twoPortPointFinite((*l)[j]))
                return makeError(4, j);
        }
    }
    return std::nullopt;
}

// The actual values of both ports' standards: n of each, all finite.
std::optional<CalError> checkActualStandards(const ActualStandards &a1, const ActualStandards &a2, qsizetype n)
{
    // Sizes of both ports are settled first, as the value loop below indexes all six lists up to
    // n.
    for (const ActualStandards *a : {&a1, &a2}) {
        if (a->open.size() != n || a->short_.size() != n || a->load.size() != n)
            return makeError(1, -1);
    }
    for (qsizetype j = 0; j < n; ++j) {
        for (const ActualStandards *a : {&a1, &a2}) {
            if (!finite(a->open[j]) || !finite(a->short_[j]) || !finite(a->load[j]))
                return makeError(4, j);
        }
    }
    return std::nullopt;
}

// Solves point i of checked standards and appends its terms to *cal.
std::optional<CalError> solvePoint(const TwoPortStandards &st, const ActualStandards &a1, const ActualStandards &a2,
                                   const OptionalSweeps &opt, qsizetype i, TwelveTermCal *cal)
{
    // Port 1 is solved from s11 and port 2 from s22, each against its own actual values, so
    // neither solution depends on the other.
    const std::optional<OnePortTerms> p1 =
        solvePortSol({a1.open[i], a1.short_[i], a1.load[i]}, {st.openP1[i].s11, st.shortP1[i].s11, st.loadP1[i].s11});
    const std::optional<OnePortTerms> p2 =
        solvePortSol({a2.open[i], a2.short_[i], a2.load[i]}, {st.openP2[i].s22, st.shortP2[i].s22, st.loadP2[i].s22});
    if (!p1 || !p2)
        return makeError(3, i);
    // Three identical readings make the equations singular and end above with code 3. Readings of
    // one load that differ by noise can still solve, and this limit is meant for them.
    if (std::abs(p1->e00) > 1.0 || std::abs(p1->e11) > 1.0 || std::abs(p2->e00) > 1.0 || std::abs(p2->e11) > 1.0)
        return makeError(6, i);

    // Without a thruTrue sweep the THROUGH counts as ideal: no reflection, and transmission 1 both
    // ways with no delay.
    SweepPoint actual{st.openP1[i].frequency, cd(0, 0), cd(1, 0), cd(1, 0), cd(0, 0)};
    if (opt.thruTrue)
        actual = (*opt.thruTrue)[i];
    const cd iso21 = opt.isolation ? (*opt.isolation)[i].s21 : cd();
    const cd iso12 = opt.isolation ? (*opt.isolation)[i].s12 : cd();
    const SweepPoint &m = st.thru[i];
    int code = 3;
    const std::optional<Complex6> fwd =
        solveThru(*p1, m.s11, m.s21, iso21, actual.s11, actual.s21, actual.s12, actual.s22, &code);
    if (!fwd)
        return makeError(code, i);
    // The same solver seen from port 2: s22 takes the place of s11 and s12 that of s21, in the
    // measured and the actual values alike.
    const std::optional<Complex6> rev =
        solveThru(*p2, m.s22, m.s12, iso12, actual.s22, actual.s12, actual.s21, actual.s11, &code);
    if (!rev)
        return makeError(code, i);

    // Nothing is appended until both directions have solved, so freqs and all twelve lists grow
    // together.
    cal->freqs.append(st.openP1[i].frequency);
    cal->forward.appendPoint((*fwd)[0], (*fwd)[1], (*fwd)[2], (*fwd)[3], (*fwd)[4], (*fwd)[5]);
    cal->reverse.appendPoint((*rev)[0], (*rev)[1], (*rev)[2], (*rev)[3], (*rev)[4], (*rev)[5]);
    return std::nullopt;
}

} // namespace

std::optional<TwelveTermCal> solveTwelveTerm(const TwoPortStandards &st, CalError *error)
{
    auto fail = [error](const CalError &e) {
        if (error)
            *error = e;
        return std::nullopt;
    };
    const qsizetype n = st.openP1.size();
    // openP1 sets the point count and the reference grid for the other lists, so it is tested
    // first; when empty it gives code 1, not the "not measured" code 2.
    if (n == 0)
        return fail(makeError(1, -1));

    OptionalSweeps opt;
    // These pointers refer into `st` and are valid only while it lives, which covers this call.
    opt.isolation = st.isolation ? &*st.isolation : nullptr;
    opt.thruTrue = st.thruTrue ? &*st.thruTrue : nullptr;
    if (const std::optional<CalError> e = checkListSizes(st, n, opt))
        return fail(*e);
    if (const std::optional<CalError> e = checkMeasuredGrid(st, n, opt))
        return fail(*e);

    const ActualStandards &a1 = st.actualP1;
    // Without separate values for port 2, both ports are taken to have been measured with the same
    // standards.
    const ActualStandards &a2 = st.actualP2 ? *st.actualP2 : st.actualP1;
    if (const std::optional<CalError> e = checkActualStandards(a1, a2, n))
        return fail(*e);

    TwelveTermCal cal;
    cal.freqs.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // One bad point rejects the whole calibration; the points solved so far are dropped with
        // `cal`.
        if (const std::optional<CalError> e = solvePoint(st, a1, a2, opt, i, &cal))
            return fail(*e);
    }
    if (error)
        *error = makeError(0, -1);
    return cal;
}

ecal::StepText twoPortCalErrorMessage(const CalError &e)
{
    // Points count from zero inside and from one in messages. The -1 of whole-list errors would
    // show as 0, but the texts for codes 1 and 2 do not include it.
    const QString point = QString::number(e.point + 1);
    switch (e.code) {
    case 2:
        return {QStringLiteral("The {0} standard was not measured."),
                {e.standardName ? QString::fromLatin1(e.standardName) : QStringLiteral("?")}};
    case 3:
        return {QStringLiteral("The standards are degenerate at point {0}."), {point}};
    case 4:
        return {QStringLiteral("A standard measurement at point {0} is not a finite number - check the connection."),
                {point}};
    case 5:
        return {QStringLiteral("The THROUGH was measured on a different frequency grid (point {0}) - re-measure it in "
                               "the same sweep."),
                {point}};
    case 6:
        return {QStringLiteral("The solved error terms are implausible at point {0} - check that OPEN, SHORT and LOAD "
                               "are connected to the measured port."),
                {point}};
    case 7:
        return {QStringLiteral("The THROUGH has no usable transmission at point {0} - check the THROUGH connection."),
                {point}};
    default:
        return {QStringLiteral("The standards have no points or different lengths."), {}};
    }
}

SweepPoint correctTwelveTerm(const SweepPoint &m, const Complex6 &fw, const Complex6 &rv)
{
    return correctedPoint(m, fw, rv);
}

// On the grid, an index past the end of a short list yields the fallback. Off the grid the
// fallback serves only when the list or freqs is empty; otherwise the term is interpolated at f.
cd TwelveTermCal::termsAt(const ComplexList &list, cd fallback, bool onGrid, qsizetype index, double f) const
{
    if (onGrid)
        return index < list.size() ? list[index] : fallback;
    if (std::min(list.size(), freqs.size()) == 0)
        return fallback;
    return interpolateOnGrid(freqs, list, f);
}

namespace {

// The six lists of each direction, in the order of a Complex6.
struct TermLists {
    // Stores pointers, not copies, so the calibration must outlive this object and its lists must
    // not be replaced meanwhile.
    explicit TermLists(const TwelveTermCal &cal)
        : forward{&cal.forward.directivity, &cal.forward.sourceMatch,          &cal.forward.reflectionTracking,
                  &cal.forward.loadMatch,   &cal.forward.transmissionTracking, &cal.forward.isolation},
          reverse{&cal.reverse.directivity, &cal.reverse.sourceMatch,          &cal.reverse.reflectionTracking,
                  &cal.reverse.loadMatch,   &cal.reverse.transmissionTracking, &cal.reverse.isolation}
    {
    }
    std::array<const ComplexList *, 6> forward;
    std::array<const ComplexList *, 6> reverse;
};

// No bounds test: i must be valid in all six lists, which apply ensures by calling completeLists
// first.
Complex6 termsAtIndex(const std::array<const ComplexList *, 6> &lists, qsizetype i)
{
    return {(*lists[0])[i], (*lists[1])[i], (*lists[2])[i], (*lists[3])[i], (*lists[4])[i], (*lists[5])[i]};
}

// One bracket serves all six lists, so the position in the grid is searched once per point instead
// of once per term.
Complex6 termsAtBracket(const std::array<const ComplexList *, 6> &lists, const GridBracket &at)
{
    return {interpolateAt(*lists[0], at), interpolateAt(*lists[1], at), interpolateAt(*lists[2], at),
            interpolateAt(*lists[3], at), interpolateAt(*lists[4], at), interpolateAt(*lists[5], at)};
}

} // namespace

// Returns one corrected point per input point, in input order and with the input frequency. A
// calibration without frequencies leaves the sweep unchanged.
QList<SweepPoint> TwelveTermCal::apply(const QList<SweepPoint> &points) const
{
    if (freqs.isEmpty())
        return points;
    // Direct indexing needs equal lengths and matching frequencies at every position; the loop
    // stops at the first mismatch. At 1 GHz a difference of 1 Hz still counts as a match, and the
    // 1.0 keeps the tolerance above zero for frequencies near zero.
    bool onGrid = points.size() == freqs.size();
    for (qsizetype i = 0; onGrid && i < points.size(); ++i) {
        const double fc = freqs[i];
        const double f = points[i].frequency;
        onGrid = std::abs(fc - f) <= kGridRelTol * std::max({1.0, std::abs(fc), std::abs(f)});
    }
    const qsizetype n = points.size();
    QList<SweepPoint> out;
    if (completeLists()) {
        // Every list spans the whole grid, so each point reads all twelve at
        // one index or one bracket.
        out.resize(n);
        // Taken after the resize, which could move the storage. Writing through the raw pointer
        // also avoids the detach check that QList makes on each non-const access.
        SweepPoint *o = out.data();
        const SweepPoint *p = points.constData();
        const TermLists lists(*this);
        if (onGrid) {
            for (qsizetype i = 0; i < n; ++i)
                o[i] = correctedPoint(p[i], termsAtIndex(lists.forward, i), termsAtIndex(lists.reverse, i));
        } else if (gridRises(freqs)) {
            // One walker is kept for the whole sweep, but just for a grid that gridRises accepts;
            // for other grids each point is located independently below.
            GridWalk walk(freqs, freqs.size());
            for (qsizetype i = 0; i < n; ++i) {
                const GridBracket at = walk.locate(p[i].frequency);
                o[i] = correctedPoint(p[i], termsAtBracket(lists.forward, at), termsAtBracket(lists.reverse, at));
            }
        } else {
            for (qsizetype i = 0; i < n; ++i) {
                const GridBracket at = locateOnGrid(freqs, freqs.size(), p[i].frequency);
                o[i] = correctedPoint(p[i], termsAtBracket(lists.forward, at), termsAtBracket(lists.reverse, at));
            }
        }
        return out;
    }
    // Lists of other lengths: each term on its own, missing ones neutral.
    const cd zero(0.0, 0.0);
    // Tracking terms are divisors, so their neutral value is 1, while the others are subtracted or
    // multiplied in and use 0. With all twelve neutral, correctedPoint returns the measured point
    // as it is.
    const cd one(1.0, 0.0);
    auto terms = [&](const TermSet &s, qsizetype i, double f) {
        return Complex6{termsAt(s.directivity, zero, onGrid, i, f),         termsAt(s.sourceMatch, zero, onGrid, i, f),
                        termsAt(s.reflectionTracking, one, onGrid, i, f),   termsAt(s.loadMatch, zero, onGrid, i, f),
                        termsAt(s.transmissionTracking, one, onGrid, i, f), termsAt(s.isolation, zero, onGrid, i, f)};
    };
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double f = points[i].frequency;
        out.append(correctedPoint(points[i], terms(forward, i, f), terms(reverse, i, f)));
    }
    return out;
}

// A single list of another length, such as an empty isolation list, is enough to send apply down
// the slower path that looks up each term separately.
bool TwelveTermCal::completeLists() const
{
    for (const TermSet *s : {&forward, &reverse}) {
        for (const ComplexList *l : {&s->directivity, &s->sourceMatch, &s->reflectionTracking, &s->loadMatch,
                                     &s->transmissionTracking, &s->isolation}) {
            if (l->size() != freqs.size())
                return false;
        }
    }
    return true;
}

// Exact comparison without tolerance: terms that differ in the last bit make the sets unequal.
bool operator==(const TermSet &a, const TermSet &b)
{
    return a.directivity == b.directivity && a.sourceMatch == b.sourceMatch
        && a.reflectionTracking == b.reflectionTracking && a.loadMatch == b.loadMatch
        && a.transmissionTracking == b.transmissionTracking && a.isolation == b.isolation;
}

bool operator==(const TwelveTermCal &a, const TwelveTermCal &b)
{
    return a.forward == b.forward && a.reverse == b.reverse && a.freqs == b.freqs;
}
