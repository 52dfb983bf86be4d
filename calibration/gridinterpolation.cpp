#include "calibration/gridinterpolation.h"

#include <algorithm>

std::complex<double> interpolateOnGrid(const QList<double> &freqs,
                                       const QList<std::complex<double>> &values, double f)
{
    const qsizetype n = std::min(values.size(), freqs.size());
    if (n == 1 || f <= freqs[0])
        return values[0];
    if (f >= freqs[n - 1])
        return values[n - 1];
    qsizetype lo = 0;
    qsizetype hi = n - 1;
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (f >= freqs[mid])
            lo = mid;
        else
            hi = mid;
    }
    const double span = freqs[hi] - freqs[lo];
    if (span <= 0.0)
        return values[lo];
    const double t = (f - freqs[lo]) / span;
    const std::complex<double> a = values[lo];
    const std::complex<double> b = values[hi];
    return {a.real() + (b.real() - a.real()) * t, a.imag() + (b.imag() - a.imag()) * t};
}
