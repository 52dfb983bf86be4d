// Complex division written out for the loops that divide at every point of a
// sweep: the library's division (a call with scaling for every quotient) is
// most of their cost. Inline, any thread.
#pragma once

#include <complex>
#include <limits>

// a / b. The quotient through |b|², as long as |b|² is a normal number;
// a zero, tiny, huge or non-finite divisor goes to the library's division,
// so that those keep its infinities and NaNs.
inline std::complex<double> divideComplex(std::complex<double> a, std::complex<double> b)
{
    const double c = b.real();
    const double d = b.imag();
    const double den = c * c + d * d;
    if (!(den >= std::numeric_limits<double>::min() && den <= std::numeric_limits<double>::max()))
        return a / b;
    return {(a.real() * c + a.imag() * d) / den, (a.imag() * c - a.real() * d) / den};
}
