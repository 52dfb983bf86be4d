// Index arithmetic for markers: the sweep point nearest a frequency and the
// Max/Min/peak/valley searches. Free functions, callable from any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>

// Stored by the workflow and the charts as a plain number; the names are
// scoped so that Max and Min stay out of the global namespace.
namespace MarkerSearchMode {
enum Value : int {
    Max = 0,
    Min = 1,
    PeakLeft = 2, // left means lower index, that is lower frequency
    PeakRight = 3,
    ValleyLeft = 4,
    ValleyRight = 5,
};
}

// Index of the point nearest frequencyHz (frequencies ascending); a tie goes
// to the lower index, an empty sweep gives 0.
int nearestPointIndex(const QList<SweepPoint> &sweep, double frequencyHz);

// The start index for markerSearchIndex: one step against the search
// direction, so that a marker sitting on a peak stays there.
int steppedPointIndex(const QList<SweepPoint> &sweep, double frequencyHz, int mode);

// Mode 0/1: first maximum/minimum (NaN never wins). Modes 2..5: the first
// strict peak or valley from start in the search direction, or start itself
// when there is none. Modes above 5 act as 5.
int markerSearchIndex(const QList<double> &values, int mode, int start);

// The point a marker at frequencyHz moves to for a search of `values` (one
// per sweep point): markerSearchIndex started from steppedPointIndex, except
// that a peak or valley search that finds none (the start index comes back)
// leaves the marker on its nearest point, so that a tracking marker does not
// walk a point per sweep. 0 for an empty sweep.
int markerSearchTarget(const QList<SweepPoint> &sweep, const QList<double> &values, double frequencyHz, int mode);

// The point a tracking marker moves to on a new sweep: as markerSearchTarget,
// except that a peak or valley search that finds none in its direction takes
// the nearest one on the other side, so that the marker keeps following a
// feature that drifted past it. When the series has no such feature at all
// (or only NaN values) the marker's nearest point comes back and *found, when
// given, is false.
int trackingSearchTarget(const QList<SweepPoint> &sweep, const QList<double> &values, double frequencyHz, int mode,
                         bool *found = nullptr);
