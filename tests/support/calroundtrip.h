// Synthetic calibration set-up shared by the solver tests: random twelve-term
// error boxes on a grid, standards and devices measured through them, and
// the comparisons a round trip needs. Used on the test's own thread.
#pragma once

#include "calibration/calrecords.h"

#include <QRandomGenerator>

class CalRoundTrip {
public:
    CalRoundTrip(quint32 seed, const QList<double> &freqs);

    // Zeroes a term in both directions at every point, e.g. for set-ups in
    // which a simpler calibration is exact.
    enum Term { SourceMatch, LoadMatch, Isolation };
    void zeroTerm(Term term);

    const QList<double> &freqs() const { return m_freqs; }
    qsizetype size() const { return m_freqs.size(); }
    const TermSet &forward() const { return m_forward; }
    const TermSet &reverse() const { return m_reverse; }
    ErrorTerms onePortTerms() const; // port 1 of the forward model

    std::complex<double> randomComplex(double minMag, double maxMag);
    ComplexList randomList(double minMag, double maxMag);
    QList<SweepPoint> randomDevice(double maxReflection = 0.9);

    // Measurement of actual S-parameters through the error model.
    QList<SweepPoint> measure(const QList<SweepPoint> &actual) const;
    // Reflection standards on both ports (no transmission between them).
    QList<SweepPoint> reflections(const ComplexList &port1, const ComplexList &port2) const;
    // A matched THROUGH with transmission h per point.
    QList<SweepPoint> matchedThrough(const ComplexList &h) const;

    // n frequencies from 100 MHz in steps of 10 MHz.
    static QList<double> grid(int n);
    static ComplexList column(const QList<SweepPoint> &points, int parameter); // 0 S11 .. 3 S22
    static ComplexList constant(qsizetype n, std::complex<double> value);
    static double maxDeviation(const ComplexList &a, const ComplexList &b);
    static double maxDeviation(const QList<SweepPoint> &a, const QList<SweepPoint> &b);

private:
    QRandomGenerator m_rng;
    QList<double> m_freqs;
    TermSet m_forward;
    TermSet m_reverse;
};
