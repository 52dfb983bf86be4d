// The arithmetic of the main window's sweep loop, kept apart from the window
// so that it is tested without one: the stall watchdog interval, the delay
// before the next continuous sweep, the back-to-back rule, the merge of a
// partial result into the last complete sweep, the capture change test and
// the timing switch. Pure functions, any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>

// Repaints of the charts and of the read-outs while sweeping continuously.
constexpr int repaintIntervalMs = 200;
constexpr int readoutIntervalMs = 400;
// A whole sweep faster than this is drawn only when complete.
constexpr int partialRepaintMinSweepMs = 800;
// A continuous sweep at least this long starts the next one at once.
constexpr double backToBackMinSweepMs = 20.0;
// Delays before the next continuous sweep through the sweep timer.
constexpr int nextSweepDelayMs = 0;
constexpr int nextSweepDelaySimulatorMs = 30;
constexpr int nextSweepDelayAfterErrorMs = 50;
constexpr int chartRebuildRetryMs = 50;
constexpr int continuousLogIntervalMs = 2000;
// Stall watchdog bounds and the time each point of each pass may take.
constexpr int watchdogMinMs = 10000;
constexpr int watchdogMaxMs = 3600000;
constexpr int watchdogSlackMs = 10000;
constexpr int watchdogPerPointMs = 50;
constexpr int watchdogSweepFactor = 4;

// The one gate every sweep of the loop passes.
struct SweepGateInputs {
    bool chartsRebuilding = false;
    bool continuous = false;
    bool connected = false; // the window regards a device as connected
    bool serviceExists = false;
    bool serviceConnected = false;
    bool updateMode = false; // bootloader or firmware-update mode
    bool flashing = false;
    bool inFlight = false;
};
enum class SweepGate {
    RetryAfterRebuild, // continuous mode during a chart rebuild: again in 50 ms
    Dropped,           // single mode during a chart rebuild
    Start,
    Busy,    // a sweep is in flight; nothing happens
    Refused, // no usable device: continuous mode ends
};
SweepGate sweepGate(const SweepGateInputs &in);
// A refused sweep shows "Not connected" unless the device is merely flashing
// or the service is connected while the window is not.
bool refusalShowsNotConnected(const SweepGateInputs &in);

// clamp(4 x max(last sweep, points x averaging x 50) + 10 s, 10 s, 1 h) in
// whole ms; a negative last sweep counts as 0.
int stallWatchdogIntervalMs(double lastSweepMs, int points, int averaging);

// Whether a finished continuous sweep starts the next one at once. The
// simulator answers at once and only works out the time a sweep of its size
// would take; restarting it at once would sweep thousands of times a second,
// so it always waits for the sweep timer.
struct BackToBackInputs {
    bool continuous = false;
    bool errorFree = false;
    bool hasPoints = false;
    bool capturePending = false;
    bool chartsRebuilding = false;
    double lastSweepMs = 0.0;
    bool deviceOpen = false;
    bool flashing = false;
    bool simulated = false;
};
bool restartsBackToBack(const BackToBackInputs &in);

// The sweep timer's delay after a continuous sweep that did not restart at
// once: 0 ms (30 ms with the simulator) after a good sweep with points,
// 50 ms otherwise.
int continuousTimerDelayMs(bool goodSweep, bool simulated);

// Whether a partial result is drawn at all in continuous mode: not while a
// whole sweep takes less than 800 ms (0 ms: no statistics yet).
bool partialRepaintSuppressed(bool continuous, bool deviceOpen, double lastSweepMs);

// What a call of the chart refresh does. Outside continuous mode both parts
// are due every time; in continuous mode only for a sweep not yet drawn, the
// charts at most every 200 ms and the read-outs every 400 ms (each part keeps
// the serial of the sweep it last showed). A sweep held
// back by either window is drawn when it passes (catchUpMs: the wait until
// then, -1 when nothing is held back).
struct RepaintPlan {
    bool repaint = false;
    bool readout = false;
    int catchUpMs = -1;
};
RepaintPlan planRepaint(bool continuous, qint64 sweepSerial, qint64 paintedSerial, qint64 readoutSerial, qint64 nowMs,
                        qint64 lastRepaintMs, qint64 lastReadoutMs);

// The partial points laid over a copy of the last complete sweep when that
// sweep has the requested point count and ends within 1 Hz of the requested
// start and stop; a partial point whose nearest grid point is more than 1 Hz
// away makes the result the partial list alone.
QList<SweepPoint> mergePartialSweep(const QList<SweepPoint> &lastComplete, const QList<SweepPoint> &partial,
                                    int requestedPoints, double startHz, double stopHz);

// The median over the points of the largest |difference| of the four
// S-parameters; +inf for different lengths or empty sweeps.
double sweepDifference(const QList<SweepPoint> &a, const QList<SweepPoint> &b);

// PELORIX_LOG_TIMING is set (any value); read once and cached.
bool timingLogEnabled();
