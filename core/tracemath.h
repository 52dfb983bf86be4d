// Conversion of complex S-parameters into the scalar values of a trace
// format, phase unwrapping and group delay. Free, reentrant functions.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <complex>

// S-parameter index: 0 S11, 1 S21, 2 S12, 3 S22 (the field order of
// SweepPoint). S11 and S22 are reflections, S21 and S12 transmissions.

// The parameter of that index; NaN + NaN·j for any other index.
std::complex<double> sweepPointParam(const SweepPoint &point, int param);

// The scalar of one value in a TraceFormat id. reflection selects the
// one-port impedance 50·(1+S)/(1−S), else the series-through 100·(1−S)/S.
// Formats that need a whole series (unwrapped phase, delay) and the polar
// formats give NaN, as does a value with a NaN part in every format.
double traceFormatValue(int format, std::complex<double> s, double frequencyHz, bool reflection);

// z0·(1+S)/(1−S) for a reflection, 2·z0·(1−S)/S for a transmission.
std::complex<double> impedanceFromS(std::complex<double> s, bool reflection, double z0);

// The phase of the parameter at every point in radians (−π to π), through
// the array atan2: within a few ulps of atan2 of each value, not bit for bit.
// NaN for an unknown parameter index.
QList<double> wrappedPhases(const QList<SweepPoint> &points, int param);

// Phases in radians in sweep order; each step to the previous unwrapped value
// is brought into [−π, π] by a whole multiple of 2π.
QList<double> unwrapPhase(QList<double> phases);

// Group delay in seconds of each point: central differences of the unwrapped
// phase, one-sided at both ends; 0 for a one-point sweep.
QList<double> groupDelayForParam(const QList<SweepPoint> &points, int param);
// groupDelayForParam of S11 (reflection) or S21.
QList<double> groupDelay(const QList<SweepPoint> &points, bool reflection);

// One series for traceSeries: the values of the parameter in the format,
// or, with `searchKey`, the series a search for the highest or lowest value
// runs on: the same order as the values at a fraction of the cost. The
// formats that only rank the magnitude (in dB, as return loss, linear, as
// SWR) give |S|² with the same floor and sign, where a long sweep would take
// a logarithm per point; PHASE and Z PHASE their angles in radians from the
// array atan2 (the order of the degrees, to a few ulps); every other format
// its values.
struct TraceSeriesRequest {
    int param = 0;
    int format = 0;
    bool searchKey = false;
    QList<double> *out = nullptr;
};

// Whether the search key of the format is its values.
bool searchKeyIsValues(int format);

// Fills the list of each request with one value per point. The sweep is
// read a block of points at a time for all of them: a long sweep is read
// from memory once however many series it gives.
void traceSeries(const QList<SweepPoint> &points, const QList<TraceSeriesRequest> &requests);

// One value per point of the parameter in the format.
QList<double> traceValuesForParam(const QList<SweepPoint> &points, int param, int format);
// traceValuesForParam of S11 (reflection) or S21.
QList<double> traceValues(const QList<SweepPoint> &points, bool reflection, int format);
