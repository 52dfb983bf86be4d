// Small helpers shared by the RF analyses (rfanalysis.cpp,
// filteranalysis.cpp). Not part of the interface.
#pragma once

#include <QList>
#include <cmath>

namespace rfanalysis {

constexpr double kTwoPi = 6.283185307179586;

// A divisor of interpolation, replaced by 1e-30 when it vanishes.
inline double guardedDivisor(double divisor)
{
    return std::abs(divisor) <= 1e-30 ? 1e-30 : divisor;
}

// Frequency at `level` between (fa, va) and (fb, vb).
inline double interpolateAt(double fa, double va, double fb, double vb, double level)
{
    return fa + (fb - fa) * (level - va) / guardedDivisor(vb - va);
}

} // namespace rfanalysis
