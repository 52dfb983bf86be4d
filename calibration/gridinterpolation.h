// Linear interpolation of a complex list over an ascending frequency grid,
// holding the end values outside it. Shared by the calibration terms and the
// electronic-calibration coefficient tables. Reentrant.
#pragma once

#include <QList>
#include <complex>

// values[i] belongs to freqs[i]; only the first min(sizes) entries count,
// and there must be at least one. Equal neighbouring frequencies give the
// lower entry.
std::complex<double> interpolateOnGrid(const QList<double> &freqs,
                                       const QList<std::complex<double>> &values, double f);
