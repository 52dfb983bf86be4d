/*
 * Decides when a measurement sweep goes to the device and what happens with its answer. runSweep
 * passes the gate, startSweep reserves an id and hands the request to the device service, and
 * onSweepFinishedSignal accepts only the answer carrying the expected id. A continuous run keeps
 * itself going from onSweepFinished, either by starting the next sweep there or by arming the
 * sweep timer, while the stall watchdog starts it again when answers stop. Repainting is decoupled
 * from measuring: finished sweeps raise a serial number, and takeRepaintPlan compares it with the
 * serials last painted and read out.
 */
#include "workflow/models/sweepcontrol.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "workflow/models/stimulusmodel.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// A repaint "long ago": the next one is due whatever the clock reads.
constexpr qint64 longAgoMs = std::numeric_limits<qint64>::min() / 4;

// The small offset keeps log10 away from zero: a magnitude of 0 gives -240 dB instead of minus
// infinity, while 0.1 still reads as -20 dB.
double dbOf(std::complex<double> s)
{
    return 20.0 * std::log10(std::abs(s) + 1e-12);
}

} // namespace

// The three time stamps start far in the past, not at zero, so the first repaint, read-out and log
// line are due even if the clock starts near zero. A quarter of the smallest qint64 is used
// because "now minus stamp" would overflow with the smallest value itself.
SweepControl::SweepControl(DeviceService *service, StimulusModel *stimulus, const ConnectionState *connection,
                           MonotonicClock *clock, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus),
      m_connection(connection),
      m_clock(clock ? clock : MonotonicClock::system()),
      m_lastRepaintMs(longAgoMs),
      m_lastReadoutMs(longAgoMs),
      m_lastContinuousLogMs(longAgoMs)
{
    // All three timers are single-shot: every further round is armed explicitly, so a slow sweep
    // cannot pile up timeouts behind it.
    m_sweepTimer = new ClockTimer(m_clock, this);
    m_sweepTimer->setSingleShot(true);
    connect(m_sweepTimer, &ClockTimer::timeout, this, &SweepControl::runSweep);
    m_stallWatchdog = new ClockTimer(m_clock, this);
    m_stallWatchdog->setSingleShot(true);
    connect(m_stallWatchdog, &ClockTimer::timeout, this, &SweepControl::onStallWatchdog);
    m_repaintCatchUpTimer = new ClockTimer(m_clock, this);
    m_repaintCatchUpTimer->setSingleShot(true);
    connect(m_repaintCatchUpTimer, &ClockTimer::timeout, this, &SweepControl::plotsDue);
    connect(m_service, &DeviceService::sweepPartial, this, &SweepControl::onSweepPartial);
    connect(m_service, &DeviceService::sweepFinished, this, &SweepControl::onSweepFinishedSignal);
}

qint64 SweepControl::nowMs() const
{
    return m_clock->nowMs();
}

double SweepControl::lastSweepMs() const
{
    return m_service->transportStats().lastSweepMs;
}

RepaintPlan SweepControl::takeRepaintPlan()
{
    const qint64 now = nowMs();
    const RepaintPlan plan = planRepaint(m_continuousMode, m_sweepSerial, m_paintedSerial, m_readoutSerial, now,
                                         m_lastRepaintMs, m_lastReadoutMs);
    // A catch-up timer that already runs is left alone. Restarting it for each new sweep could
    // push the held-back repaint away again and again. A negative delay means no catch-up is
    // needed.
    if (plan.catchUpMs >= 0 && !m_repaintCatchUpTimer->isActive())
        m_repaintCatchUpTimer->start(plan.catchUpMs);
    // Taking the plan counts as carrying it out: the serial is marked painted here, so a caller
    // that ignores the plan loses that repaint. Read-outs keep their own stamp and serial because
    // they can be due at other times than the charts.
    if (plan.repaint) {
        m_lastRepaintMs = now;
        m_paintedSerial = m_sweepSerial;
    }
    if (plan.readout) {
        m_lastReadoutMs = now;
        m_readoutSerial = m_sweepSerial;
    }
    return plan;
}

bool SweepControl::holdForRebuild()
{
    // Must be read before the stop below, which would make it false in every case.
    const bool running = m_continuousMode && m_sweepTimer->isActive();
    m_sweepTimer->stop();
    return running;
}

void SweepControl::retryAfterRebuild()
{
    if (m_continuousMode)
        m_sweepTimer->start(chartRebuildRetryMs);
}

void SweepControl::sweepOnce()
{
    runSweep();
}

void SweepControl::runSweep()
{
    SweepGateInputs in;
    in.chartsRebuilding = m_chartsRebuilding;
    in.continuous = m_continuousMode;
    in.connected = m_connection->connected();
    in.serviceExists = true;
    in.serviceConnected = m_service->isConnected();
    in.updateMode = m_service->isInUpdateMode();
    in.flashing = m_service->isFlashing();
    in.inFlight = m_sweepInFlight;
    // A rebuild only postpones the sweep: the timer leads back into this method and the gate is
    // asked again. Dropped and Busy change nothing, and only Refused goes on past the switch.
    switch (sweepGate(in)) {
    case SweepGate::RetryAfterRebuild:
        m_sweepTimer->start(chartRebuildRetryMs);
        return;
    case SweepGate::Dropped:
    case SweepGate::Busy:
        return;
    case SweepGate::Start:
        startSweep();
        return;
    case SweepGate::Refused:
        break;
    }
    // A refused sweep arms no timer, so the continuous run is ended openly here; otherwise it
    // would still be reported as on with nothing to drive it.
    if (m_continuousMode)
        toggleContinuous(false);
    if (refusalShowsNotConnected(in))
        emit statusText(UiText::translated(QStringLiteral("Not connected")));
}

// Does not ask the gate itself. Callers must have checked first, as runSweep does with sweepGate
// and onSweepFinished with restartsBackToBack.
void SweepControl::startSweep()
{
    // The id and the in-flight flag are set before the request goes out, so that an answer
    // delivered during the call would already find its id expected.
    m_expectedSweepId = m_service->nextSweepId();
    m_sweepInFlight = true;
    const SweepRequest request = m_stimulus->makeSweepRequest(m_continuousMode);
    m_service->requestSweep(request, m_expectedSweepId);
    if (m_continuousMode)
        m_stallWatchdog->start(stallWatchdogIntervalMs(lastSweepMs(), request.points, request.averaging));
}

// Goes past the gate on purpose. Replacing the expected id is what supersedes a running sweep: its
// answer no longer matches and is dropped. The watchdog is armed outside continuous mode too.
qulonglong SweepControl::startCaptureSweep(const SweepRequest &request)
{
    m_stallWatchdog->stop();
    m_expectedSweepId = m_service->nextSweepId();
    m_sweepInFlight = true;
    m_service->requestSweep(request, m_expectedSweepId);
    m_stallWatchdog->start(stallWatchdogIntervalMs(lastSweepMs(), request.points, request.averaging));
    return m_expectedSweepId;
}

// The complete sweep has to go as well, or the next partial result would be merged over the old
// measurement. The serial is kept, so it never repeats a value already painted.
void SweepControl::forgetLastMeasurement()
{
    m_lastRawSweep.clear();
    m_lastCompleteSweep.clear();
    m_sweepInfoLines.clear();
    m_lastSweepTwoPort = false;
}

void SweepControl::toggleContinuous(bool on)
{
    if (on && m_service->isFlashing())
        return;
    // The refusal is signalled even if the mode was off already, so a control that was just
    // switched on can go back.
    if (on && !m_connection->connected()) {
        emit statusText(UiText::translated(QStringLiteral("Not connected")));
        m_continuousMode = false;
        m_sweepTimer->stop();
        emit continuousChanged(false);
        return;
    }
    m_continuousMode = on;
    emit continuousChanged(on);
    if (on) {
        m_sweepTimer->start(nextSweepDelayMs);
        return;
    }
    // A sweep already in flight keeps its id, so its result is still accepted and then handled
    // like that of a single sweep.
    m_sweepTimer->stop();
    m_stallWatchdog->stop();
    // The watchdog stopped above also times a pending capture, which would otherwise be left
    // waiting without a limit.
    if (m_capture)
        m_capture->cancelCapture(UiText());
    if (m_service->isConnected())
        m_service->resumeDeviceSweep();
}

void SweepControl::stopSweeping()
{
    m_sweepInFlight = false;
    // Zero stands for "no sweep awaited", so a late answer to the abandoned sweep fails the id
    // check.
    m_expectedSweepId = 0;
    m_stallWatchdog->stop();
    m_sweepTimer->stop();
    if (!m_continuousMode)
        return;
    m_continuousMode = false;
    emit continuousChanged(false);
}

void SweepControl::restartAfterEdit()
{
    if (m_continuousMode)
        m_sweepTimer->start(nextSweepDelayMs);
}

void SweepControl::onSweepFinishedSignal(qulonglong id, const QList<SweepPoint> &points, const QString &error)
{
    if (id != m_expectedSweepId)
        return;
    // The id and the watchdog are cleared before the result is handled, because onSweepFinished
    // may start the next sweep. Done afterwards, this would wipe the new sweep's id and stop its
    // watchdog.
    m_expectedSweepId = 0;
    m_stallWatchdog->stop();
    m_lastFinishedSweepId = id;
    onSweepFinished(points, error);
}

void SweepControl::onSweepFinished(const QList<SweepPoint> &points, const QString &error)
{
    if (timingLogEnabled())
        std::fprintf(stderr, "TIMING finished: %d pts error=%s at=%lld\n", int(points.size()),
                     error.toUtf8().constData(), static_cast<long long>(nowMs()));
    m_sweepInFlight = false;
    const bool capturing = m_capture && m_capture->capturePending();
    if (!m_connection->connected()) {
        if (capturing)
            m_capture->cancelCapture(UiText());
        return;
    }
    const double lastMs = lastSweepMs();

    BackToBackInputs next;
    next.continuous = m_continuousMode;
    next.errorFree = error.isEmpty();
    next.hasPoints = !points.isEmpty();
    next.chartsRebuilding = m_chartsRebuilding;
    next.lastSweepMs = lastMs;
    next.deviceOpen = m_service->isConnected();
    next.flashing = m_service->isFlashing();
    next.simulated = m_service->isSimulated();
    next.capturePending = capturing;
    // The next sweep starts before this result is stored and drawn, so the device can measure
    // while the charts repaint. From here on the in-flight flag and the expected id may already
    // belong to that next sweep.
    const bool startedNext = restartsBackToBack(next);
    if (startedNext)
        startSweep();
    if (capturing)
        m_capture->checkCaptureSweep(m_lastFinishedSweepId, points, error);

    // An error-free result without points still replaces the raw sweep and raises the serial, but
    // sends no sweepTaken. After an error the previous measurement stays in place.
    if (error.isEmpty()) {
        m_lastRawSweep = points;
        ++m_sweepSerial;
        m_lastSweepTwoPort = m_service->isTwoPort();
        m_sweepInfoLines.clear();
        if (m_service->isConnected()) {
            const DeviceInfo info = m_service->deviceInfo();
            m_sweepInfoLines << QStringLiteral("Hardware: %1").arg(info.name)
                             << QStringLiteral("Firmware: %1.%2  Protocol: %3")
                                    .arg(info.firmwareMajor)
                                    .arg(info.firmwareMinor)
                                    .arg(info.protocol);
        }
        emit plotsDue();
        m_lastCompleteSweep = m_lastRawSweep;
        if (!points.isEmpty())
            emit sweepTaken();
    } else {
        if (m_service->isConnected())
            emit statusText(UiText::translated(QStringLiteral("Error: {0}"), {error}));
        // Opens the throttle window, so the time since the last repaint does not hold this one
        // back.
        m_lastRepaintMs = longAgoMs;
        emit plotsDue();
    }

    if (!m_continuousMode) {
        if (m_service->isConnected())
            emit deviceInfoDue();
    } else {
        emit headerInfoChanged(int(m_lastRawSweep.size()), m_service->transportStats().records);
    }

    if (m_continuousMode) {
        const qint64 now = nowMs();
        if (now - m_lastContinuousLogMs >= continuousLogIntervalMs) {
            m_lastContinuousLogMs = now;
            logMessage(
                LogLevel::Info,
                QStringLiteral("Continuous: %1 points, sweep %2 ms").arg(m_lastRawSweep.size()).arg(qint64(lastMs)));
        }
        // Armed only if no sweep was started above, so that a run has one source of next sweeps
        // and not two.
        if (!startedNext)
            m_sweepTimer->start(continuousTimerDelayMs(error.isEmpty() && !points.isEmpty(), m_service->isSimulated()));
    } else if (error.isEmpty() && m_service->isConnected()) {
        m_service->resumeDeviceSweep();
    }
}

void SweepControl::onSweepPartial(qulonglong id, const QList<SweepPoint> &points)
{
    if (!m_connection->connected() || id != m_expectedSweepId)
        return;
    // Each partial result restarts the full interval, so the watchdog measures silence and not the
    // length of the sweep: with an interval of 3000 ms, a 10 s sweep that reports every second
    // never trips it.
    if (m_stallWatchdog->isActive())
        m_stallWatchdog->start(m_stallWatchdog->interval());
    processPartialSweep(points);
}

void SweepControl::processPartialSweep(const QList<SweepPoint> &partial)
{
    if (!m_connection->connected() || partial.isEmpty() || m_chartsRebuilding || !m_chartsShown)
        return;
    const qint64 now = nowMs();
    // Partial results share the repaint stamp with finished sweeps. One that comes too early is
    // dropped, not queued.
    if (now - m_lastRepaintMs < repaintIntervalMs)
        return;
    if (partialRepaintSuppressed(m_continuousMode, m_service->isConnected(), lastSweepMs()))
        return;
    m_lastRepaintMs = now;
    const double startHz = m_stimulus->startMHz() * 1e6;
    const double stopHz = m_stimulus->stopMHz() * 1e6;
    const QList<SweepPoint> merged =
        mergePartialSweep(m_lastCompleteSweep, partial, m_stimulus->points(), startHz, stopHz);
    if (qEnvironmentVariableIsSet("PELORIX_LOG_PARTIAL")) {
        logMessage(LogLevel::Info,
                   QStringLiteral("paint: %1 pts, new %2, head S11 %3 dB S21 %4 dB")
                       .arg(merged.size())
                       .arg(partial.size())
                       .arg(dbOf(merged.first().s11), 0, 'f', 1)
                       .arg(dbOf(merged.first().s21), 0, 'f', 1));
    }
    // Measures real time, independent of m_clock, and covers the slots that partialDue calls
    // directly.
    QElapsedTimer clock;
    clock.start();
    emit partialDue(merged, startHz, stopHz);
    if (timingLogEnabled())
        std::fprintf(stderr, "TIMING partial: %d pts repaint %lld ms\n", int(merged.size()),
                     static_cast<long long>(clock.elapsed()));
}

void SweepControl::onStallWatchdog()
{
    if (!m_sweepInFlight || !m_connection->connected())
        return;
    if (m_capture && m_capture->capturePending()) {
        // A capture that never returns ends like a stalled sweep: its late
        // result is dropped, the capture buttons come back with the reason.
        m_expectedSweepId = 0;
        m_sweepInFlight = false;
        m_capture->cancelCapture(
            UiText::translated(QStringLiteral("Standard capture failed: {0}"),
                               {UiText::translated(QStringLiteral("the device did not answer in time"))}));
        if (m_continuousMode)
            runSweep();
        return;
    }
    if (!m_continuousMode)
        return;
    logMessage(LogLevel::Warning,
               QStringLiteral("Continuous sweep stalled; retrying after the device worker becomes available"));
    // Must be cleared first, since the gate takes the flag as a sweep still running. The old id
    // stays until startSweep replaces it, and from then on the stalled sweep's late answer is
    // ignored.
    m_sweepInFlight = false;
    runSweep();
}
