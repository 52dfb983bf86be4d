// Sweep orchestration of the device service: the one place a sweep is run,
// on the worker thread.
#include "devices/deviceservice.h"

#include "core/sweeppoint.h"
#include "devices/vnadevice.h"

#include <QElapsedTimer>
#include <cmath>

namespace {

// Ceiling on the device calls of one logarithmic pass: from 320 points on, the segments grow
// longer instead of more numerous.
constexpr int MaxLogSegments = 32;
constexpr int PointsPerLogSegment = 10;

bool partialsSwitchedOff()
{
    // A function-local static, so the environment is read at the first call and a later change of
    // the variable has no effect in this process.
    static const bool off = qEnvironmentVariableIsSet("PELORIX_NO_PARTIAL");
    return off;
}

// Writes the short-result message and answers true when the counts differ.
bool shortResult(qsizetype received, int expected, QString *error)
{
    // A surplus of points counts as a mismatch too; *error is left alone when the counts agree.
    if (received == expected)
        return false;
    *error = QStringLiteral("Sweep returned %1 of %2 points.").arg(received).arg(expected);
    return true;
}

bool finiteRange(double startHz, double stopHz)
{
    // Start and stop are not compared with each other, and zero is accepted, so the log code has
    // to guard against a zero start itself.
    return std::isfinite(startHz) && std::isfinite(stopHz) && startHz >= 0.0 && stopHz >= 0.0;
}

// Every frequency finite and rising (unless all points share one), and on
// the grid of the passes before.
bool gridConsistent(const QList<SweepPoint> &points, const QList<SweepPoint> &sum, int pass, bool sameFrequency)
{
    // sum.at(i) is in range because sweepPass has already ensured that every pass has the same
    // number of points. From the second pass on, each frequency is compared with that of the first
    // pass, whose frequencies addPass leaves untouched, so small deviations cannot add up from
    // pass to pass.
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double f = points.at(i).frequency;
        // The tolerance test is written as a negated "<=" so that a NaN difference counts as bad.
        const bool bad = !std::isfinite(f) || (!sameFrequency && i > 0 && f <= points.at(i - 1).frequency)
            || (pass > 0 && !(std::abs(f - sum.at(i).frequency) <= GridToleranceHz));
        if (bad)
            return false;
    }
    return true;
}

void addPass(QList<SweepPoint> *sum, const QList<SweepPoint> &points)
{
    // Needs points to be at least as long as sum. Only the four S-parameters are added up; the
    // frequencies stay those of the first pass.
    for (qsizetype i = 0; i < sum->size(); ++i) {
        SweepPoint &acc = (*sum)[i];
        const SweepPoint &p = points.at(i);
        acc.s11 += p.s11;
        acc.s21 += p.s21;
        acc.s12 += p.s12;
        acc.s22 += p.s22;
    }
}

void divideByPasses(QList<SweepPoint> *sum, int passes)
{
    for (SweepPoint &p : *sum) {
        p.s11 /= double(passes);
        p.s21 /= double(passes);
        p.s12 /= double(passes);
        p.s22 /= double(passes);
    }
}

// Clears the driver's sweep callbacks on every way out of a sweep.
struct CallbackGuard {
    // A reference, so the device must outlive the guard. checkDeviceLost only resets flags and
    // keeps m_device, which leaves the reference valid while a sweep ends in a lost device.
    VnaDevice &device;
    ~CallbackGuard() { device.clearSweepCallbacks(); }
};

} // namespace

bool DeviceService::sweepCancelled(qulonglong id) const
{
    // A sweep with id 0 cannot be superseded by a newer request; only shutdown cancels it. Any
    // other id is cancelled as soon as m_currentSweepId holds a different one.
    return m_shutDown.load() || (id != 0 && m_currentSweepId.load() != id);
}

// What one sweep call has handed on so far, read by its partial callbacks:
// the points of the log segments before the current one, how many points the
// current segment repeats at its start, and what was delivered when.
struct DeviceService::SweepProgress {
    QList<SweepPoint> earlier;
    int skip = 0;
    qsizetype delivered = 0;
    QElapsedTimer partialTimer;
};

// The span of a sweep: start and stop (one frequency for CW) and the points.
struct DeviceService::SweepSpan {
    double start = 0.0;
    double stop = 0.0;
    int n = 0;
};

bool DeviceService::sweepRefused(QString *error)
{
    // The null test comes first because the checks below use the device. A refusal leaves
    // sweepImpl before finishSweepResult, so it does not touch the count of empty results.
    if (!m_device) {
        *error = QStringLiteral("Not connected");
        return true;
    }
    // The link may have gone while the device was idle: nothing noticed it
    // until this sweep, which reports it.
    if (reportLostLink()) {
        *error = lostLinkReason();
        return true;
    }
    // A point limit of 0 is how a device in update mode shows itself; flashImpl reads the same
    // mark.
    if (m_device->info().maxPoints == 0) {
        *error = QStringLiteral("The connected device is in firmware update mode.");
        return true;
    }
    if (m_flashing.load()) {
        *error = QStringLiteral("A firmware update is running.");
        return true;
    }
    return false;
}

void DeviceService::installPartialCallbacks(VnaDevice &dev, SweepProgress &progress, int n, qulonglong id)
{
    // Both callbacks hold a reference to the caller's progress, so they must be cleared before it
    // goes out of scope. The first delivers points, the second tells the driver whether a delivery
    // is wanted now.
    dev.setPartialCallbacks(
        [this, &progress, n, id](const QList<SweepPoint> &points) {
            const qsizetype fresh = points.size() - progress.skip;
            // Nothing new, or already the full sweep: the complete result is returned by sweepImpl
            // and is not sent as a partial one.
            if (fresh <= 0 || fresh + progress.earlier.size() >= n)
                return;
            // The interval counts from the last delivery, or from the start of the sweep for the
            // first one.
            progress.partialTimer.restart();
            QList<SweepPoint> sofar = progress.earlier;
            sofar.append(points.mid(progress.skip));
            progress.delivered = sofar.size();
            emit sweepPartial(id, sofar);
        },
        [this, &progress, n, id](int received) {
            // With 11 earlier points and a skip of 1, 6 received points make 5 + 11 = 16. The
            // lower bound of 0 covers a segment that has not yet returned even its repeated point.
            const qsizetype total = qMax<qsizetype>(received - progress.skip, 0) + progress.earlier.size();
            return m_connected.load() && m_currentSweepId.load() == id && total < n && total > progress.delivered
                && progress.partialTimer.elapsed() >= PartialIntervalMs;
        });
}

// Builds a logarithmic sweep from several shorter device sweeps whose ends lie on the logarithmic
// curve. Needs a start above 0 and at least 2 points. Neighbouring segments share their border
// point, which is measured twice and kept once.
bool DeviceService::sweepLogSegments(VnaDevice &dev, const SweepSpan &span, qulonglong id, SweepProgress &progress,
                                     QList<SweepPoint> *points, QString *error, bool *answered)
{
    const int n = span.n;
    const int segments = qBound(1, n / PointsPerLogSegment, MaxLogSegments);
    // The n points span w intervals, which are shared out evenly, the first r segments taking one
    // more. For n = 48 there are 4 segments, w = 47, q = 11 and r = 3, so they measure 13, 13, 13
    // and 12 points; less the 3 repeated borders that is 48 again.
    const int w = n - 1;
    const int q = w / segments;
    const int r = w % segments;
    const double ratio = span.stop / span.start;
    int k0 = 0;
    for (int j = 0; j < segments; ++j) {
        // Leaves *error empty; finishSweepResult sees the cancellation itself and does not hold
        // the missing points against the device.
        if (sweepCancelled(id))
            return false;
        const int m = q + 1 + (j < r ? 1 : 0);
        // k0 is the index of the segment's first point on the whole grid. The last segment ends at
        // index w, where the exponent is 1 and the frequency is the stop.
        const double fa = span.start * std::pow(ratio, double(k0) / w);
        const double fb = span.start * std::pow(ratio, double(k0 + m - 1) / w);
        if (!checkSweepRange(fa, fb, m, error)) {
            *answered = true;
            return false;
        }
        progress.skip = j == 0 ? 0 : 1;
        const QList<SweepPoint> segment = dev.sweep(fa, fb, m, error);
        // The driver's failure is recognised by its text alone, which is why sweepImpl clears
        // *error before the first call.
        if (!error->isEmpty())
            return false;
        if (shortResult(segment.size(), m, error)) {
            *answered = !segment.isEmpty();
            return false;
        }
        points->append(segment.mid(progress.skip));
        progress.earlier = *points;
        // Advances by m - 1, not m, so that the next segment starts on the last point of this one.
        k0 += m - 1;
    }
    return true;
}

bool DeviceService::sweepPass(VnaDevice &dev, const SweepRequest &request, const SweepSpan &span, qulonglong id,
                              SweepProgress &progress, QList<SweepPoint> *points, QString *error, bool *answered)
{
    *answered = false;
    if (sweepCancelled(id))
        return false;
    progress.earlier.clear();
    progress.skip = 0;

    // A logarithmic request starting at 0 Hz has no finite ratio and is run as one plain sweep
    // instead.
    if (request.mode == SweepLogarithmic && span.start > 0.0) {
        if (!sweepLogSegments(dev, span, id, progress, points, error, answered))
            return false;
    } else {
        // A refusal by a family is no silence of the device, so it is marked as answered and
        // cannot lead to a lost device.
        if (!checkSweepRange(span.start, span.stop, span.n, error)) {
            *answered = true;
            return false;
        }
        *points = dev.sweep(span.start, span.stop, span.n, error);
        if (!error->isEmpty())
            return false;
    }

    if (shortResult(points->size(), span.n, error)) {
        *answered = !points->isEmpty();
        return false;
    }
    return true;
}

// Runs one request from start to end: refusals first, then device setup, then the passes, each
// checked against the first one's grid and summed, and last finishSweepResult, which decides
// whether the device still counts as present. Must run on the worker. Failure is told by an empty
// list with *error set; a cancelled sweep may return empty without a text.
QList<SweepPoint> DeviceService::sweepImpl(const SweepRequest &request, QString *callerError, qulonglong id)
{
    QString localError;
    QString *error = callerError ? callerError : &localError;
    error->clear();
    if (sweepRefused(error))
        return {};

    VnaDevice &dev = *m_device;
    const bool cw = request.mode == SweepCw;
    SweepSpan span;
    span.start = cw ? request.cwHz : request.startHz;
    span.stop = cw ? request.cwHz : request.stopHz;
    // Every mode, CW included, sweeps between 2 and the device's most points.
    span.n = qBound(2, request.points, qMax(dev.maxPoints(), 2));
    // Refused before the device is asked, so it never counts against the device.
    // A family with range messages of its own names this refusal too.
    if (!finiteRange(span.start, span.stop)) {
        // A family that refuses has already written its own message; the general one is used only
        // when all of them accept the range.
        if (checkSweepRange(span.start, span.stop, span.n, error))
            *error = QStringLiteral("The sweep range is not a valid frequency range.");
        return {};
    }

    dev.setContinuous(request.continuous);
    dev.prepareSweep();
    applyDeviceCalibration(request.raw);

    const int passes = qMax(request.averaging, 1);

    SweepProgress progress;
    progress.partialTimer.start();

    // Declared after progress and therefore destroyed before it, so the driver never keeps
    // callbacks pointing at a dead object.
    CallbackGuard guard{dev};
    dev.setCancelCheck([this, id] { return sweepCancelled(id); });
    // With averaging, a partial result would show one unaveraged pass, so partials are limited to
    // single-pass sweeps.
    const bool partials = id != 0 && !partialsSwitchedOff() && passes == 1;
    if (partials)
        installPartialCallbacks(dev, progress, span.n, id);

    QList<SweepPoint> sum;
    for (int pass = 0; pass < passes; ++pass) {
        QList<SweepPoint> points;
        bool answered = false;
        // One failed pass discards the whole average, including the passes already summed.
        if (!sweepPass(dev, request, span, id, progress, &points, error, &answered))
            return finishSweepResult({}, answered, id);
        if (!gridConsistent(points, sum, pass, span.start == span.stop)) {
            *error = QStringLiteral("Sweep returned an invalid or inconsistent frequency grid.");
            return finishSweepResult({}, true, id);
        }
        if (pass == 0)
            sum = points;
        else
            addPass(&sum, points);
    }

    dev.setPartialCallbacks({}, {});
    if (passes > 1)
        divideByPasses(&sum, passes);
    // The false does not matter here: sum holds at least 2 points, which resets the count of empty
    // results.
    return finishSweepResult(sum, false, id);
}

// The common exit once a sweep has begun. It refreshes the cached state and judges whether the
// device is lost.
QList<SweepPoint> DeviceService::finishSweepResult(const QList<SweepPoint> &points, bool deviceAnswered, qulonglong id)
{
    m_device->clearSweepCallbacks();
    refreshDeviceState();
    if (sweepCancelled(id)) {
        // A cancelled sweep says nothing about whether the device answers, so only a closed or
        // vanished link is looked for, and not during shutdown.
        if (!m_shutDown.load() && m_connected.load())
            checkDeviceLost(false, false);
        return {};
    }
    if (points.isEmpty() && !deviceAnswered)
        ++m_emptyResults;
    else
        m_emptyResults = 0;
    // A single unanswered sweep is enough to declare the device lost, but only for a sweep with an
    // id. With id 0 only the state of the link counts.
    checkDeviceLost(m_emptyResults >= 1 && id != 0, false);
    return points;
}
