// Building blocks of the one-port three-term model, shared by the one-port,
// response and twelve-term solvers. Pure functions, GUI thread.
#pragma once

#include "core/complexdivide.h"

#include <array>
#include <complex>

using Complex3 = std::array<std::complex<double>, 3>;
using Complex3x3 = std::array<Complex3, 3>;

// Actual reflection from a measured one: (m - e00) / (e10e01 + e11 (m - e00)).
// Inline: the apply loops run it at every point.
inline std::complex<double> correctOnePort(std::complex<double> m, std::complex<double> e00, std::complex<double> e11,
                                           std::complex<double> e10e01)
{
    const std::complex<double> d = m - e00;
    return divideComplex(d, e10e01 + e11 * d);
}

struct OnePortTerms {
    std::complex<double> e00;
    std::complex<double> e11;
    std::complex<double> e10e01;
};

// Three-term model through three standards (measured and actual values).
// No singularity test: a singular point gives non-finite terms.
OnePortTerms solveThreeStandards(const Complex3 &measured, const Complex3 &actual);

// Gauss-Jordan elimination with partial pivoting, no singularity test.
Complex3 solveLinear3(const Complex3x3 &a, const Complex3 &b);
