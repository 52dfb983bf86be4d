// Logarithms and phase angles over whole arrays, written so that the compiler
// runs several points at once: the trace formats of a long sweep spend most of
// their time in them. Free, reentrant functions.
#pragma once

#include <QtGlobal>

// In place: sign·10·log10(max(x, floor)) for each x; NaN stays NaN and +∞
// becomes sign·∞. `floor` must be a positive normal number.
void tenLog10InPlace(double *x, qsizetype n, double floor, double sign);

// In place: for each squared magnitude m², the SWR (1 + m)/(1 − m), +∞ when
// m ≥ 1; NaN stays NaN.
void swrOfSquaresInPlace(double *x, qsizetype n);

// out[i] = atan2(y[i], x[i]) in radians; out may be x or y.
void atan2Array(const double *y, const double *x, double *out, qsizetype n);
