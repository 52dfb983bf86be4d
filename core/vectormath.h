// Logarithms, phase angles and the one-port correction over whole arrays,
// written so that the compiler runs several points at once: the trace formats
// and the calibration of a long sweep spend most of their time in them. Free,
// reentrant functions.
#pragma once

#include "core/sweeppoint.h"

#include <QtGlobal>
#include <complex>

// In place: sign·10·log10(max(x, floor)) for each x; NaN stays NaN and +∞
// becomes sign·∞. `floor` must be a positive normal number.
void tenLog10InPlace(double *x, qsizetype n, double floor, double sign);

// In place: for each squared magnitude m², the SWR (1 + m)/(1 − m), +∞ when
// m ≥ 1; NaN stays NaN.
void swrOfSquaresInPlace(double *x, qsizetype n);

// out[i] = atan2(y[i], x[i]) in radians; out may be x or y.
void atan2Array(const double *y, const double *x, double *out, qsizetype n);

// The error terms of a one-port (and response) calibration, one per point of
// a run of sweep points; a null list is one the correction does without.
struct OnePortTermArrays {
    const std::complex<double> *directivity = nullptr;          // e00
    const std::complex<double> *sourceMatch = nullptr;          // e11
    const std::complex<double> *reflectionTracking = nullptr;   // e10e01
    const std::complex<double> *isolation = nullptr;            // e30
    const std::complex<double> *transmissionTracking = nullptr; // e10e32
    bool match = false;                                         // S21 times (1 − e11·S11) as well
};

// In place, point i corrected with the terms at index i: S11 becomes
// x / (e10e01 + e11·x) with x = S11 − e00 when the reflection terms are
// given, S21 becomes (S21 − e30) / e10e32, times (1 − e11·S11) of the
// corrected S11 when matched. The arithmetic is that of the scalar
// complex operations with divideComplex, as long as every divisor's squared
// modulus is a normal number and every result is finite. Returns false when
// some point is not such a one; its values are then unspecified and the
// caller corrects the run the scalar way.
bool correctOnePortInPlace(SweepPoint *points, qsizetype n, const OnePortTermArrays &terms);

// Whether each point's frequency lies within max(relative·|grid[i]|, absoluteHz)
// of grid[i]; a NaN on either side does not.
bool frequenciesOnGrid(const SweepPoint *points, const double *grid, qsizetype n, double relative, double absoluteHz);

// Index of the first largest (or, when `largest` is false, smallest) value
// that is not NaN; −1 when every value is NaN or n is 0.
qsizetype firstExtremeIndex(const double *x, qsizetype n, bool largest);

// The first index k met walking from `start` (not included) in steps of +1
// or −1 with 0 < k < n − 1 and x[k − 1] < x[k] > x[k + 1] (a peak) or
// x[k − 1] > x[k] < x[k + 1] (a valley); −1 when there is none.
qsizetype firstTurnIndex(const double *x, qsizetype n, qsizetype start, int step, bool peak);

// Group delays from central differences of phases in radians: for each j in
// [0, m − 2), out[j] = −(s(p[j+1], p[j+2]) + s(p[j], p[j+1])) / (2π·Δf) with
// Δf = f[j+2] − f[j] (1 Hz where it is 0) and s(a, b) the step b − a brought
// into [−π, π] with at most one turn, as for phases of atan2. Returns whether
// any of p[0..m) is NaN.
bool centralPhaseDelays(const double *p, const double *f, qsizetype m, double *out);

// The formats LINEAR, MISMATCH LOSS and RESISTANCE to |Y| of traceFormatValue
// over arrays: S = re[i] + im[i]·j at frequency f[i], a reflection or a
// transmission as `reflection` says. The arithmetic of the point rule for
// points on its plain path: no NaN part, every divisor's squared modulus a
// normal number, every modulus within [1e-150, 1e150]; MISMATCH LOSS takes
// its logarithm as tenLog10InPlace does. Returns false (out unspecified)
// when some point is off that path, or for any other format: the caller then
// takes the point rule.
bool formatSeriesArrays(int format, const double *re, const double *im, const double *f, qsizetype n, bool reflection,
                        double *out);

// In place: radians to degrees, x·180/π.
void degreesInPlace(double *x, qsizetype n);

// The search key of the magnitude formats from the parts of S: for each
// point sign·max(|S|², floor), or +∞ where |S|² ≥ 1 when `swr`; NaN stays NaN.
void magnitudeKeys(const double *re, const double *im, qsizetype n, double floor, double sign, bool swr, double *out);

// Unwraps phases in radians in place, in sweep order: each becomes itself
// plus 2π times the turns counted so far (*turns, carried over and updated):
// +1 for each step from the phase before (*previous, also carried over) that
// is below −π, −1 for each above π. Stops at the first NaN and returns its
// index, n when there is none; from there on the values are left as they are.
qsizetype unwrapPhasesInPlace(double *p, qsizetype n, double *previous, qint64 *turns);
