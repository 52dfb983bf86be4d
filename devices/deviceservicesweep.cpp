// Sweep orchestration of the device service: the one place a sweep is run,
// on the worker thread.
#include "devices/deviceservice.h"

#include "core/sweeppoint.h"
#include "devices/vnadevice.h"

#include <QElapsedTimer>
#include <cmath>

namespace {

constexpr int MaxLogSegments = 32;
constexpr int PointsPerLogSegment = 10;

bool partialsSwitchedOff()
{
    static const bool off = qEnvironmentVariableIsSet("PELORIX_NO_PARTIAL");
    return off;
}

// Writes the short-result message and answers true when the counts differ.
bool shortResult(qsizetype received, int expected, QString *error)
{
    if (received == expected)
        return false;
    *error = QStringLiteral("Sweep returned %1 of %2 points.").arg(received).arg(expected);
    return true;
}

bool finiteRange(double startHz, double stopHz)
{
    return std::isfinite(startHz) && std::isfinite(stopHz) && startHz >= 0.0 && stopHz >= 0.0;
}

// Clears the driver's sweep callbacks on every way out of a sweep.
struct CallbackGuard {
    VnaDevice &device;
    ~CallbackGuard() { device.clearSweepCallbacks(); }
};

} // namespace

bool DeviceService::sweepCancelled(qulonglong id) const
{
    return m_shutDown.load() || (id != 0 && m_currentSweepId.load() != id);
}

QList<SweepPoint> DeviceService::sweepImpl(const SweepRequest &request, QString *callerError, qulonglong id)
{
    QString localError;
    QString *error = callerError ? callerError : &localError;
    error->clear();

    if (!m_device) {
        *error = QStringLiteral("Not connected");
        return {};
    }
    // The link may have gone while the device was idle: nothing noticed it
    // until this sweep, which reports it.
    if (reportLostLink()) {
        *error = lostLinkReason();
        return {};
    }
    if (m_device->info().maxPoints == 0) {
        *error = QStringLiteral("The connected device is in firmware update mode.");
        return {};
    }
    if (m_flashing.load()) {
        *error = QStringLiteral("A firmware update is running.");
        return {};
    }

    VnaDevice &dev = *m_device;
    const bool cw = request.mode == SweepCw;
    const double start = cw ? request.cwHz : request.startHz;
    const double stop = cw ? request.cwHz : request.stopHz;
    // Every mode, CW included, sweeps between 2 and the device's most points.
    const int n = qBound(2, request.points, qMax(dev.maxPoints(), 2));
    // Refused before the device is asked, so it never counts against the device.
    // A family with range messages of its own names this refusal too.
    if (!finiteRange(start, stop)) {
        if (checkSweepRange(start, stop, n, error))
            *error = QStringLiteral("The sweep range is not a valid frequency range.");
        return {};
    }

    dev.setContinuous(request.continuous);
    dev.prepareSweep();
    applyDeviceCalibration(request.raw);

    const int passes = qMax(request.averaging, 1);

    // State of this call that the partial functions refer to.
    QList<SweepPoint> earlier;
    int skip = 0;
    qsizetype delivered = 0;
    QElapsedTimer partialTimer;
    partialTimer.start();

    CallbackGuard guard{dev};
    dev.setCancelCheck([this, id] { return sweepCancelled(id); });
    const bool partials = id != 0 && !partialsSwitchedOff() && passes == 1;
    if (partials) {
        dev.setPartialCallbacks(
            [&, id](const QList<SweepPoint> &points) {
                const qsizetype fresh = points.size() - skip;
                if (fresh <= 0 || fresh + earlier.size() >= n)
                    return;
                partialTimer.restart();
                QList<SweepPoint> sofar = earlier;
                sofar.append(points.mid(skip));
                delivered = sofar.size();
                emit sweepPartial(id, sofar);
            },
            [&, id](int received) {
                const qsizetype total = qMax<qsizetype>(received - skip, 0) + earlier.size();
                return m_connected.load() && m_currentSweepId.load() == id && total < n && total > delivered
                    && partialTimer.elapsed() >= PartialIntervalMs;
            });
    }

    QList<SweepPoint> sum;
    for (int pass = 0; pass < passes; ++pass) {
        if (sweepCancelled(id))
            return finishSweepResult({}, false, id);
        earlier.clear();
        skip = 0;
        QList<SweepPoint> points;

        if (request.mode == SweepLogarithmic && start > 0.0) {
            const int segments = qBound(1, n / PointsPerLogSegment, MaxLogSegments);
            const int w = n - 1;
            const int q = w / segments;
            const int r = w % segments;
            const double ratio = stop / start;
            int k0 = 0;
            for (int j = 0; j < segments; ++j) {
                if (sweepCancelled(id))
                    return finishSweepResult({}, false, id);
                const int m = q + 1 + (j < r ? 1 : 0);
                const double fa = start * std::pow(ratio, double(k0) / w);
                const double fb = start * std::pow(ratio, double(k0 + m - 1) / w);
                if (!checkSweepRange(fa, fb, m, error))
                    return finishSweepResult({}, true, id);
                skip = j == 0 ? 0 : 1;
                const QList<SweepPoint> segment = dev.sweep(fa, fb, m, error);
                if (!error->isEmpty())
                    return finishSweepResult({}, false, id);
                if (shortResult(segment.size(), m, error))
                    return finishSweepResult({}, !segment.isEmpty(), id);
                points.append(segment.mid(skip));
                earlier = points;
                k0 += m - 1;
            }
        } else {
            if (!checkSweepRange(start, stop, n, error))
                return finishSweepResult({}, true, id);
            points = dev.sweep(start, stop, n, error);
            if (!error->isEmpty())
                return finishSweepResult({}, false, id);
        }

        if (shortResult(points.size(), n, error))
            return finishSweepResult({}, !points.isEmpty(), id);

        const bool sameFrequency = start == stop;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double f = points.at(i).frequency;
            const bool bad = !std::isfinite(f) || (!sameFrequency && i > 0 && f <= points.at(i - 1).frequency)
                || (pass > 0 && !(std::abs(f - sum.at(i).frequency) <= GridToleranceHz));
            if (bad) {
                *error = QStringLiteral("Sweep returned an invalid or inconsistent frequency grid.");
                return finishSweepResult({}, true, id);
            }
        }

        if (pass == 0) {
            sum = points;
        } else {
            for (qsizetype i = 0; i < sum.size(); ++i) {
                SweepPoint &acc = sum[i];
                const SweepPoint &p = points.at(i);
                acc.s11 += p.s11;
                acc.s21 += p.s21;
                acc.s12 += p.s12;
                acc.s22 += p.s22;
            }
        }
    }

    dev.setPartialCallbacks({}, {});
    if (passes > 1) {
        for (SweepPoint &p : sum) {
            p.s11 /= double(passes);
            p.s21 /= double(passes);
            p.s12 /= double(passes);
            p.s22 /= double(passes);
        }
    }
    return finishSweepResult(sum, false, id);
}

QList<SweepPoint> DeviceService::finishSweepResult(const QList<SweepPoint> &points, bool deviceAnswered, qulonglong id)
{
    m_device->clearSweepCallbacks();
    refreshDeviceState();
    if (sweepCancelled(id)) {
        if (!m_shutDown.load() && m_connected.load())
            checkDeviceLost(false, false);
        return {};
    }
    if (points.isEmpty() && !deviceAnswered)
        ++m_emptyResults;
    else
        m_emptyResults = 0;
    checkDeviceLost(m_emptyResults >= 1 && id != 0, false);
    return points;
}
