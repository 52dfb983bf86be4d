/*
 * Holds the timing rules and point calculations of the sweep loop, apart from any window or
 * device. Results depend on the arguments alone, except for timingLogEnabled, which reads the
 * environment. The main window uses them to choose between an immediate restart and a timer, to
 * set the watchdog and to paint partial results.
 */
#include "workflow/sweeploop.h"

#include "core/markersearch.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

int stallWatchdogIntervalMs(double lastSweepMs, int points, int averaging)
{
    const double last = lastSweepMs > 0.0 ? lastSweepMs : 0.0;
    const double perPass = double(watchdogPerPointMs) * points * averaging;
    // The longer of the measured and the estimated duration counts, so a first sweep without a
    // measurement still gets a fitting limit.
    const double ms = watchdogSweepFactor * std::max(last, perPass) + watchdogSlackMs;
    if (!(ms >= watchdogMinMs))
        return watchdogMinMs;
    // Limited before the conversion, as a double beyond the int range must not be cast.
    if (ms >= watchdogMaxMs)
        return watchdogMaxMs;
    return int(ms);
}

bool restartsBackToBack(const BackToBackInputs &in)
{
    return in.continuous && in.errorFree && in.hasPoints && !in.capturePending && !in.chartsRebuilding
        && in.lastSweepMs >= backToBackMinSweepMs && in.deviceOpen && !in.flashing;
}

int continuousTimerDelayMs(bool goodSweep, bool simulated)
{
    if (!goodSweep)
        return nextSweepDelayAfterErrorMs;
    return simulated ? nextSweepDelaySimulatorMs : nextSweepDelayMs;
}

bool partialRepaintSuppressed(bool continuous, bool deviceOpen, double lastSweepMs)
{
    // A duration of 0 means nothing was measured yet, so partial results are painted.
    return continuous && deviceOpen && lastSweepMs > 0.0 && lastSweepMs < partialRepaintMinSweepMs;
}

QList<SweepPoint> mergePartialSweep(const QList<SweepPoint> &lastComplete, const QList<SweepPoint> &partial,
                                    int requestedPoints, double startHz, double stopHz)
{
    // The size check comes first: it guarantees at least two points before first() and last() are
    // used.
    const bool gridMatches = requestedPoints > 1 && requestedPoints == lastComplete.size()
        && std::abs(lastComplete.first().frequency - startHz) < gridToleranceHz
        && std::abs(lastComplete.last().frequency - stopHz) < gridToleranceHz;
    if (!gridMatches)
        return partial;
    QList<SweepPoint> merged = lastComplete;
    for (const SweepPoint &p : partial) {
        const int index = nearestPointIndex(merged, p.frequency);
        // One point off the grid abandons the merge, so the result never mixes two grids.
        if (std::abs(merged[index].frequency - p.frequency) > gridToleranceHz)
            return partial;
        merged[index] = p;
    }
    return merged;
}

double sweepDifference(const QList<SweepPoint> &a, const QList<SweepPoint> &b)
{
    // Sweeps that cannot be compared count as infinitely different, so they pass no closeness
    // limit.
    if (a.size() != b.size() || a.isEmpty())
        return std::numeric_limits<double>::infinity();
    std::vector<double> diffs;
    diffs.reserve(a.size());
    for (int i = 0; i < a.size(); ++i) {
        diffs.push_back(std::max({std::abs(a[i].s11 - b[i].s11), std::abs(a[i].s21 - b[i].s21),
                                  std::abs(a[i].s12 - b[i].s12), std::abs(a[i].s22 - b[i].s22)}));
    }
    // The median keeps a few outlying points from deciding the result. For an even count it is the
    // upper middle value: index 2 of 4.
    const size_t middle = diffs.size() / 2;
    std::nth_element(diffs.begin(), diffs.begin() + middle, diffs.end());
    return diffs[middle];
}

bool timingLogEnabled()
{
    // Read once; later changes to the variable have no effect.
    static const bool on = qEnvironmentVariableIsSet("PELORIX_LOG_TIMING");
    return on;
}
