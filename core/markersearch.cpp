/*
 * Turns a marker's frequency into a sweep index and moves it to an extreme, peak or valley of a
 * value series. A directional search finds the nearest point, steps back one against the direction
 * and scans from there; getting the start index back means nothing was found. The target functions
 * rest on that convention and then fall back to the nearest point, so the marker does not creep.
 * The values must run parallel to the sweep, as indices from one are used in the other.
 */
#include "core/markersearch.h"

#include "core/vectormath.h"

#include <algorithm>
#include <cmath>

namespace {

// The same feature searched the other way: peak left for peak right and so on.
int oppositeSearchMode(int mode)
{
    // The default also takes modes above ValleyRight, which the search treats as ValleyRight. Max
    // and Min have no opposite and must not come here.
    switch (mode) {
    case MarkerSearchMode::PeakLeft:
        return MarkerSearchMode::PeakRight;
    case MarkerSearchMode::PeakRight:
        return MarkerSearchMode::PeakLeft;
    case MarkerSearchMode::ValleyLeft:
        return MarkerSearchMode::ValleyRight;
    default:
        return MarkerSearchMode::ValleyLeft;
    }
}

} // namespace

int nearestPointIndex(const QList<SweepPoint> &sweep, double frequencyHz)
{
    const int n = int(sweep.size());
    if (n == 0 || frequencyHz <= sweep.first().frequency)
        return 0;
    if (frequencyHz >= sweep.last().frequency)
        return n - 1;
    int lo = 0;
    int hi = n - 1;
    // Throughout the bisection sweep[lo] <= frequencyHz < sweep[hi]; the two end checks above
    // establish it.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (frequencyHz >= sweep[mid].frequency)
            lo = mid;
        else
            hi = mid;
    }
    const double below = std::abs(frequencyHz - sweep[lo].frequency);
    const double above = std::abs(sweep[hi].frequency - frequencyHz);
    return above >= below ? lo : hi;
}

int steppedPointIndex(const QList<SweepPoint> &sweep, double frequencyHz, int mode)
{
    const int n = int(sweep.size());
    const int d = nearestPointIndex(sweep, frequencyHz);
    // A marker on a peak at index 7 that searches left starts at 8, so the scan's first candidate
    // is 7 again. The sweep must not be empty, or the clamp to n - 1 gives -1.
    if (mode == MarkerSearchMode::PeakLeft || mode == MarkerSearchMode::ValleyLeft)
        return std::min(d + 1, n - 1);
    if (mode == MarkerSearchMode::PeakRight || mode == MarkerSearchMode::ValleyRight)
        return std::max(d - 1, 0);
    return d;
}

int markerSearchIndex(const QList<double> &values, int mode, int start)
{
    const int n = int(values.size());
    if (n == 0)
        return 0;
    if (mode == MarkerSearchMode::Max || mode == MarkerSearchMode::Min) {
        // NaN never wins; only NaN values give the first point.
        const qsizetype best = firstExtremeIndex(values.constData(), n, mode == MarkerSearchMode::Max);
        return best < 0 ? 0 : int(best);
    }
    const bool peak = (mode == MarkerSearchMode::PeakLeft || mode == MarkerSearchMode::PeakRight);
    const int step = (mode == MarkerSearchMode::PeakLeft || mode == MarkerSearchMode::ValleyLeft) ? -1 : 1;
    const qsizetype k = firstTurnIndex(values.constData(), n, start, step, peak);
    return k < 0 ? start : int(k);
}

int markerSearchTarget(const QList<SweepPoint> &sweep, const QList<double> &values, double frequencyHz, int mode)
{
    if (sweep.isEmpty())
        return 0;
    const int start = steppedPointIndex(sweep, frequencyHz, mode);
    const int found = markerSearchIndex(values, mode, start);
    // A peak or valley is never found at the start itself: the scan begins
    // one step past it.
    if (mode != MarkerSearchMode::Max && mode != MarkerSearchMode::Min && found == start)
        return nearestPointIndex(sweep, frequencyHz);
    return found;
}

int trackingSearchTarget(const QList<SweepPoint> &sweep, const QList<double> &values, double frequencyHz, int mode,
                         bool *found)
{
    bool any = false;
    int target = 0;
    if (!sweep.isEmpty()) {
        if (mode == MarkerSearchMode::Max || mode == MarkerSearchMode::Min) {
            // Calls firstExtremeIndex directly because markerSearchIndex turns "only NaN" into
            // index 0, which could not be told from a real hit on the first point.
            const qsizetype best = firstExtremeIndex(values.constData(), values.size(), mode == MarkerSearchMode::Max);
            target = best < 0 ? 0 : int(best);
            any = best >= 0;
        } else {
            // The requested direction goes first; the opposite one is tried only when it finds
            // nothing, even if its feature is nearer. Each needs its own start, since the step
            // back depends on the direction.
            const int modes[2] = {mode, oppositeSearchMode(mode)};
            for (int m : modes) {
                const int start = steppedPointIndex(sweep, frequencyHz, m);
                const int i = markerSearchIndex(values, m, start);
                if (i != start) {
                    target = i;
                    any = true;
                    break;
                }
            }
            if (!any)
                target = nearestPointIndex(sweep, frequencyHz);
        }
    }
    // Written on every path, so an empty sweep reports false with target 0.
    if (found)
        *found = any;
    return target;
}
