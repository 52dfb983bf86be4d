#include "calibration/gridinterpolation.h"

#include <algorithm>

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

std::complex<double> interpolateOnGrid(const QList<double> &freqs,
                                       const QList<std::complex<double>> &values, double f)
{
    return interpolateAt(values, locateOnGrid(freqs, std::min(values.size(), freqs.size()), f));
}
