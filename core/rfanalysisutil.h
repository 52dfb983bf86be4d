// Small helpers shared by the RF analyses (rfanalysis.cpp,
// filteranalysis.cpp). Not part of the interface.
#pragma once

#include <QList>
#include <cmath>

namespace rfanalysis {

constexpr double kTwoPi = 6.283185307179586;

// Frequency at `level` between (fa, va) and (fb, vb); a vanishing divisor
// is replaced by 1e-30.
inline double interpolateAt(double fa, double va, double fb, double vb, double level)
{
    double divisor = vb - va;
    if (std::abs(divisor) <= 1e-30)
        divisor = 1e-30;
    return fa + (fb - fa) * (level - va) / divisor;
}

} // namespace rfanalysis
