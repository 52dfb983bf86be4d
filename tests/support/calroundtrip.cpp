/*
 * Draws random error terms on construction and passes true S-parameters through them, giving what
 * an analyser with those errors would read. reflections() and matchedThrough() build ideal
 * standards and send them through measure() as well; column() and maxDeviation() then compare
 * lists. Every draw advances one shared generator, so a seed repeats its numbers only if the calls
 * come in the same order.
 */
#include "tests/support/calroundtrip.h"

#include <algorithm>
#include <cmath>

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// Turns NaN into infinity as well. std::max(worst, NaN) returns worst, so a NaN would otherwise
// drop out of a comparison unnoticed.
double finiteOrInf(double v)
{
    return std::isfinite(v) ? v : INFINITY;
}

} // namespace

CalRoundTrip::CalRoundTrip(quint32 seed, const QList<double> &freqs) : m_rng(seed), m_freqs(freqs)
{
    // The whole forward set is drawn before the reverse one. Reordering these lines changes the
    // terms that a given seed produces.
    for (TermSet *s : {&m_forward, &m_reverse}) {
        s->directivity = randomList(0.01, 0.2);
        s->sourceMatch = randomList(0.01, 0.3);
        s->reflectionTracking = randomList(0.5, 1.0);
        s->loadMatch = randomList(0.01, 0.3);
        s->transmissionTracking = randomList(0.5, 1.0);
        s->isolation = randomList(1e-4, 1e-3);
    }
}

void CalRoundTrip::zeroTerm(Term term)
{
    for (TermSet *s : {&m_forward, &m_reverse}) {
        ComplexList &l = term == SourceMatch ? s->sourceMatch : term == LoadMatch ? s->loadMatch : s->isolation;
        l = constant(size(), cd());
    }
}

ErrorTerms CalRoundTrip::onePortTerms() const
{
    ErrorTerms t;
    t.freqs = m_freqs;
    t.directivity = m_forward.directivity;
    t.sourceMatch = m_forward.sourceMatch;
    t.reflectionTracking = m_forward.reflectionTracking;
    t.valid = true;
    return t;
}

cd CalRoundTrip::randomComplex(double minMag, double maxMag)
{
    // Takes two draws, magnitude first and then phase between -pi and pi. With limits 0.5 and 1.0
    // a first draw of 0.5 gives magnitude 0.75.
    const double mag = minMag + (maxMag - minMag) * m_rng.generateDouble();
    return std::polar(mag, (2.0 * m_rng.generateDouble() - 1.0) * kPi);
}

ComplexList CalRoundTrip::randomList(double minMag, double maxMag)
{
    ComplexList l;
    for (qsizetype i = 0; i < m_freqs.size(); ++i)
        l.append(randomComplex(minMag, maxMag));
    return l;
}

QList<SweepPoint> CalRoundTrip::randomDevice(double maxReflection)
{
    QList<SweepPoint> out;
    // The braces make the draws run left to right: S11, S21, S12, S22. Ordinary call arguments
    // would leave that order open.
    for (double f : m_freqs)
        out.append({f, randomComplex(0.0, maxReflection), randomComplex(0.1, 1.5), randomComplex(0.1, 1.5),
                    randomComplex(0.0, maxReflection)});
    return out;
}

// The terms are picked by index, not by frequency, so the points must follow the grid's order and
// not outnumber it.
QList<SweepPoint> CalRoundTrip::measure(const QList<SweepPoint> &actual) const
{
    QList<SweepPoint> out;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const SweepPoint &a = actual[i];
        const TermSet &f = m_forward;
        const TermSet &r = m_reverse;
        // For a matched through with transmission h the determinant is -h*h, and d1 becomes 1 -
        // sourceMatch * loadMatch * h*h.
        const cd det = a.s11 * a.s22 - a.s21 * a.s12;
        const cd d1 = 1.0 - f.sourceMatch[i] * a.s11 - f.loadMatch[i] * a.s22 + f.sourceMatch[i] * f.loadMatch[i] * det;
        // In reverse the ports swap roles: the load match now goes with S11 and the source match
        // with S22.
        const cd d2 = 1.0 - r.loadMatch[i] * a.s11 - r.sourceMatch[i] * a.s22 + r.sourceMatch[i] * r.loadMatch[i] * det;
        SweepPoint m;
        m.frequency = a.frequency;
        m.s11 = f.directivity[i] + f.reflectionTracking[i] * (a.s11 - f.loadMatch[i] * det) / d1;
        m.s21 = f.isolation[i] + f.transmissionTracking[i] * a.s21 / d1;
        m.s22 = r.directivity[i] + r.reflectionTracking[i] * (a.s22 - r.loadMatch[i] * det) / d2;
        m.s12 = r.isolation[i] + r.transmissionTracking[i] * a.s12 / d2;
        out.append(m);
    }
    return out;
}

QList<SweepPoint> CalRoundTrip::reflections(const ComplexList &port1, const ComplexList &port2) const
{
    QList<SweepPoint> actual;
    // Both lists need at least size() entries.
    for (qsizetype i = 0; i < size(); ++i)
        actual.append({m_freqs[i], port1[i], cd(), cd(), port2[i]});
    return measure(actual);
}

QList<SweepPoint> CalRoundTrip::matchedThrough(const ComplexList &h) const
{
    QList<SweepPoint> actual;
    for (qsizetype i = 0; i < size(); ++i)
        actual.append({m_freqs[i], cd(), h[i], h[i], cd()});
    return measure(actual);
}

ComplexList CalRoundTrip::column(const QList<SweepPoint> &points, int parameter)
{
    ComplexList out;
    for (const SweepPoint &p : points)
        out.append(parameter == 0 ? p.s11 : parameter == 1 ? p.s21 : parameter == 2 ? p.s12 : p.s22);
    return out;
}

ComplexList CalRoundTrip::constant(qsizetype n, cd value)
{
    return ComplexList(n, value);
}

double CalRoundTrip::maxDeviation(const ComplexList &a, const ComplexList &b)
{
    // Lists of different length count as infinitely far apart, so a truncated result cannot meet a
    // tolerance. Two empty lists give 0.
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (qsizetype i = 0; i < a.size(); ++i)
        worst = std::max(worst, finiteOrInf(std::abs(a[i] - b[i])));
    return worst;
}

double CalRoundTrip::maxDeviation(const QList<SweepPoint> &a, const QList<SweepPoint> &b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (int k = 0; k < 4; ++k)
        worst = std::max(worst, maxDeviation(column(a, k), column(b, k)));
    // Frequencies enter the same maximum in Hz: a shift of 1 Hz alone gives a deviation of at
    // least 1.
    for (qsizetype i = 0; i < a.size(); ++i)
        worst = std::max(worst, finiteOrInf(std::abs(a[i].frequency - b[i].frequency)));
    return worst;
}

QList<double> CalRoundTrip::grid(int n)
{
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(1e8 + i * 1e7);
    return f;
}
