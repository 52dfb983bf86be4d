/*
 * Finds the two grid entries around a frequency and the fraction between them, by bisection for
 * single look-ups and by stepping from the previous place for sweeps.
 */
#include "calibration/gridinterpolation.h"

#include <algorithm>
#include <cmath>

GridBracket locateOnGrid(const QList<double> &freqs, qsizetype n, double f)
{
    GridBracket at;
    if (n <= 1 || f <= freqs[0])
        return at;
    if (f >= freqs[n - 1]) {
        at.lo = at.hi = n - 1;
        return at;
    }
    at.hi = n - 1;
    // Keeps freqs[lo] <= f < freqs[hi], so among equal frequencies the search settles on the last.
    while (at.hi - at.lo > 1) {
        const qsizetype mid = at.lo + (at.hi - at.lo) / 2;
        if (f >= freqs[mid])
            at.lo = mid;
        else
            at.hi = mid;
    }
    const double span = freqs[at.hi] - freqs[at.lo];
    if (span > 0.0)
        at.t = (f - freqs[at.lo]) / span;
    else
        at.hi = at.lo;
    return at;
}

GridBracket GridWalk::locate(double f)
{
    GridBracket at;
    if (m_n <= 1 || f <= m_f[0])
        return at;
    if (f >= m_f[m_n - 1]) {
        at.lo = at.hi = m_n - 1;
        return at;
    }
    // The last index below n - 1 whose frequency is not above f.
    qsizetype lo = m_lo;
    // Stepping back first keeps the result right when f is lower than in the previous call.
    while (lo > 0 && m_f[lo] > f)
        --lo;
    while (lo + 2 < m_n && m_f[lo + 1] <= f)
        ++lo;
    m_lo = lo;
    at.lo = lo;
    at.hi = lo + 1;
    const double span = m_f[at.hi] - m_f[at.lo];
    if (span > 0.0)
        at.t = (f - m_f[at.lo]) / span;
    else
        at.hi = at.lo;
    return at;
}

bool gridRises(const QList<double> &freqs)
{
    for (qsizetype i = 1; i < freqs.size(); ++i) {
        // The negated comparison also fails on NaN; a single-entry grid skips this loop, hence the
        // separate test below.
        if (!(freqs[i - 1] <= freqs[i]))
            return false;
    }
    return !freqs.isEmpty() && !std::isnan(freqs.first());
}

std::complex<double> interpolateOnGrid(const QList<double> &freqs, const QList<std::complex<double>> &values, double f)
{
    return interpolateAt(values, locateOnGrid(freqs, std::min(values.size(), freqs.size()), f));
}
