// Linear interpolation of complex lists over an ascending frequency grid,
// holding the end values outside it. Shared by the calibration terms and the
// electronic-calibration coefficient tables. Reentrant.
#pragma once

#include <QList>
#include <complex>

// Where a frequency falls on the grid: between entries lo and hi at fraction
// t (lo == hi at and beyond the ends, and between equal frequencies).
struct GridBracket {
    qsizetype lo = 0;
    qsizetype hi = 0;
    double t = 0.0;
};

// Over the first n (at least one) grid frequencies.
GridBracket locateOnGrid(const QList<double> &freqs, qsizetype n, double f);
// Inline: the twelve-term correction reads twelve lists per point with it.
inline std::complex<double> interpolateAt(const QList<std::complex<double>> &values, const GridBracket &at)
{
    const std::complex<double> a = values[at.lo];
    const std::complex<double> b = values[at.hi];
    return {a.real() + (b.real() - a.real()) * at.t, a.imag() + (b.imag() - a.imag()) * at.t};
}

// locateOnGrid for frequencies taken one after the other in rising order:
// each bracket is stepped to from the previous one instead of searched. On
// a grid that never falls (every grid a solver makes) it is the same bracket.
class GridWalk {
public:
    GridWalk(const QList<double> &freqs, qsizetype n) : m_f(freqs.constData()), m_n(n) {}
    GridBracket locate(double f);

private:
    const double *m_f;
    qsizetype m_n;
    qsizetype m_lo = 0;
};

// Whether no grid frequency is below the one before it (and none is NaN).
bool gridRises(const QList<double> &freqs);

// values[i] belongs to freqs[i]; only the first min(sizes) entries count,
// and there must be at least one.
std::complex<double> interpolateOnGrid(const QList<double> &freqs, const QList<std::complex<double>> &values, double f);
