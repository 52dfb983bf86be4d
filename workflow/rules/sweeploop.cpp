/*
 * Makes the sweep loop's decisions from plain values: whether a sweep may start, when the next one
 * follows, how long a stall may last, what is drawn meanwhile and how a partial result fills the
 * last complete one. The functions keep no state between calls apart from the cached timing
 * switch, so the caller supplies clock readings, sweep serials and device flags and acts on the
 * answer.
 */
#include "workflow/rules/sweeploop.h"
#include "calibration/ecalrun.h"

#include "core/markersearch.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

SweepGate sweepGate(const SweepGateInputs &in)
{
    // Checked before the device, so a continuous loop without a usable device still gets a retry
    // during a rebuild; the refusal comes once the rebuild is over.
    if (in.chartsRebuilding)
        return in.continuous ? SweepGate::RetryAfterRebuild : SweepGate::Dropped;
    if (in.connected && in.serviceExists && in.serviceConnected && !in.updateMode && !in.flashing)
        return in.inFlight ? SweepGate::Busy : SweepGate::Start;
    return SweepGate::Refused;
}

bool refusalShowsNotConnected(const SweepGateInputs &in)
{
    return !in.serviceExists || !in.serviceConnected || in.updateMode;
}

int stallWatchdogIntervalMs(double lastSweepMs, int points, int averaging)
{
    const double last = lastSweepMs > 0.0 ? lastSweepMs : 0.0;
    // Multiplied as double, so large point counts and averaging cannot overflow an int. With no
    // earlier sweep, 201 points and averaging 1 give 10050 ms, and the watchdog becomes 4 x 10050
    // + 10000 = 50200 ms.
    const double perPass = double(watchdogPerPointMs) * points * averaging;
    const double ms = watchdogSweepFactor * std::max(last, perPass) + watchdogSlackMs;
    if (!(ms >= watchdogMinMs))
        return watchdogMinMs;
    // The bound is applied before the conversion, because a double beyond int's range must not be
    // cast.
    if (ms >= watchdogMaxMs)
        return watchdogMaxMs;
    return int(ms);
}

bool restartsBackToBack(const BackToBackInputs &in)
{
    return in.continuous && in.errorFree && in.hasPoints && !in.capturePending && !in.chartsRebuilding
        && in.lastSweepMs >= backToBackMinSweepMs && in.deviceOpen && !in.flashing && !in.simulated;
}

int continuousTimerDelayMs(bool goodSweep, bool simulated)
{
    if (!goodSweep)
        return nextSweepDelayAfterErrorMs;
    return simulated ? nextSweepDelaySimulatorMs : nextSweepDelayMs;
}

RepaintPlan planRepaint(bool continuous, qint64 sweepSerial, qint64 paintedSerial, qint64 readoutSerial, qint64 nowMs,
                        qint64 lastRepaintMs, qint64 lastReadoutMs)
{
    RepaintPlan plan;
    if (!continuous) {
        plan.repaint = plan.readout = true;
        return plan;
    }
    qint64 wait = -1;
    // Keeps the shorter of the two waits. At 1000 ms, with the charts last drawn at 900 and the
    // read-outs at 750, 100 and 150 ms are left, so catchUpMs is 100.
    auto hold = [&wait](qint64 ms) { wait = wait < 0 ? ms : std::min(wait, ms); };
    // A time in the future means the wall clock was set back: due now.
    if (sweepSerial != paintedSerial) {
        const qint64 left = lastRepaintMs + repaintIntervalMs - nowMs;
        plan.repaint = left <= 0 || nowMs < lastRepaintMs;
        if (!plan.repaint)
            hold(left);
    }
    if (sweepSerial != readoutSerial) {
        const qint64 left = lastReadoutMs + readoutIntervalMs - nowMs;
        plan.readout = left <= 0 || nowMs < lastReadoutMs;
        if (!plan.readout)
            hold(left);
    }
    plan.catchUpMs = int(wait);
    return plan;
}

bool partialRepaintSuppressed(bool continuous, bool deviceOpen, double lastSweepMs)
{
    return continuous && deviceOpen && lastSweepMs > 0.0 && lastSweepMs < partialRepaintMinSweepMs;
}

QList<SweepPoint> mergePartialSweep(const QList<SweepPoint> &lastComplete, const QList<SweepPoint> &partial,
                                    int requestedPoints, double startHz, double stopHz)
{
    // The size test comes first: with more than one point requested and equal sizes, the list
    // cannot be empty when first() and last() are called.
    const bool gridMatches = requestedPoints > 1 && requestedPoints == lastComplete.size()
        && std::abs(lastComplete.first().frequency - startHz) < GridToleranceHz
        && std::abs(lastComplete.last().frequency - stopHz) < GridToleranceHz;
    if (!gridMatches)
        return partial;
    QList<SweepPoint> merged = lastComplete;
    for (const SweepPoint &p : partial) {
        const int index = nearestPointIndex(merged, p.frequency);
        if (std::abs(merged[index].frequency - p.frequency) > GridToleranceHz)
            return partial;
        merged[index] = p;
    }
    return merged;
}

double sweepDifference(const QList<SweepPoint> &a, const QList<SweepPoint> &b)
{
    // The capture check and the electronic calibration's settling share one rule.
    return ecal::sweepDifference(a, b);
}

bool timingLogEnabled()
{
    static const bool on = qEnvironmentVariableIsSet("PELORIX_LOG_TIMING");
    return on;
}
