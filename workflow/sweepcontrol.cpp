// The main window's half of the sweep loop: the one gate every sweep passes,
// the request built from the Stimulus page, the finished and partial results
// of the device service, the next continuous sweep and the stall watchdog.
#include "app/mainwindow.h"

#include "charts/chartpane.h"
#include "devices/deviceservice.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/sweeploop.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 heartbeatStallMs = 120;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

double dbOf(std::complex<double> s)
{
    // The small offset keeps the logarithm finite: a magnitude of 0 gives -240 dB instead of minus
    // infinity.
    return 20.0 * std::log10(std::abs(s) + 1e-12);
}

} // namespace

void MainWindow::setStatusText(const QString &text)
{
    if (statusLabel)
        statusLabel->setText(text);
}

double MainWindow::lastSweepMs() const
{
    return deviceService ? deviceService->transportStats().lastSweepMs : 0.0;
}

void MainWindow::sweepOnce()
{
    runSweep();
}

// Takes a snapshot of the window and device state and lets sweepGate decide. The single sweep and
// the stall retry both come through here; only a back-to-back restart calls startSweep directly.
void MainWindow::runSweep()
{
    SweepGateInputs in;
    in.chartsRebuilding = chartsRebuilding;
    in.continuous = continuousMode;
    in.connected = connected;
    in.serviceExists = deviceService != nullptr;
    in.serviceConnected = deviceService && deviceService->isConnected();
    in.updateMode = deviceService && deviceService->isInUpdateMode();
    in.flashing = deviceService && deviceService->isFlashing();
    in.inFlight = sweepInFlight;
    switch (sweepGate(in)) {
    case SweepGate::RetryAfterRebuild:
        // The request is put off rather than lost: the timer brings it back once the charts have
        // had time to be rebuilt.
        sweepTimer->start(chartRebuildRetryMs);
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
    // A refusal ends continuous mode, so the timer and watchdog stop and the run buttons show the
    // true state.
    if (continuousMode)
        toggleContinuous(false);
    if (refusalShowsNotConnected(in))
        setStatusText(uiTr(QStringLiteral("Not connected")));
}

// Uses deviceService without a check, so callers must have established that it exists: runSweep
// through the gate, onSweepFinished through deviceOpen.
void MainWindow::startSweep()
{
    // The id is stored before the request goes out, so whatever the service delivers for this
    // sweep can already be matched against it.
    expectedSweepId = deviceService->nextSweepId();
    sweepInFlight = true;
    const SweepRequest request = makeSweepRequest();
    deviceService->requestSweep(request, expectedSweepId);
    // Only continuous sweeps are watched. The time allowed grows with the last sweep's duration,
    // the points and the averaging.
    if (continuousMode)
        stallWatchdog->start(stallWatchdogIntervalMs(lastSweepMs(), request.points, request.averaging));
}

SweepRequest MainWindow::makeSweepRequest() const
{
    SweepRequest request;
    request.startHz = 0.0;
    request.stopHz = 0.0;
    request.points = 101;
    request.mode = sweepModeCombo ? sweepModeCombo->currentData().toInt() : SweepLinear;
    // The frequency boxes hold MHz and the request wants Hz, so 50 in the box becomes 50000000.
    if (startSpin)
        request.startHz = startSpin->value() * 1e6;
    if (stopSpin)
        request.stopHz = stopSpin->value() * 1e6;
    if (pointsSpin)
        request.points = pointsSpin->value();
    const int averaging = averagingCombo ? averagingCombo->currentData().toInt() : 1;
    // Anything below 2, including the 0 that a combo box without a current item yields, means a
    // single pass.
    request.averaging = averaging < 2 ? 1 : averaging;
    request.cwHz = cwSpin ? cwSpin->value() * 1e6 : 0.0;
    request.continuous = continuousMode;
    request.raw = false;
    // In this mode the range shrinks to the one frequency, and the start and stop boxes have no
    // effect.
    if (request.mode == SweepCw)
        request.startHz = request.stopHz = request.cwHz;
    return request;
}

void MainWindow::toggleContinuous(bool on)
{
    if (on && deviceService && deviceService->isFlashing())
        return;
    auto setRunControls = [this](bool checked) {
        for (QPushButton *button : {continuousButton, headerRunButton}) {
            if (!button)
                continue;
            // setChecked would emit toggled and could lead back into the run handling. With
            // signals blocked, the header button's text has to be set separately below.
            const QSignalBlocker block(button);
            button->setChecked(checked);
        }
        if (headerRunButton)
            setTranslatableText(headerRunButton, checked ? QStringLiteral("Stop") : QStringLiteral("Run"));
    };
    if (on && !connected) {
        setStatusText(uiTr(QStringLiteral("Not connected")));
        continuousMode = false;
        setRunControls(false);
        sweepTimer->stop();
        return;
    }
    continuousMode = on;
    applyFastPaint();
    setRunControls(on);
    if (on) {
        // The first sweep is started by the timer, so it passes the gate in runSweep like a later
        // timed one.
        sweepTimer->start(nextSweepDelayMs);
        return;
    }
    sweepTimer->stop();
    // A sweep already under way is not cancelled: sweepInFlight and expectedSweepId stay as they
    // are, and its result is still accepted when it arrives.
    stallWatchdog->stop();
    if (deviceService && deviceService->isConnected())
        deviceService->resumeDeviceSweep();
}

void MainWindow::armContinuous()
{
    // The wish stays recorded while no device is open. Once one is, the flag is cleared and
    // continuous mode begins.
    continuousArmed = true;
    if (connected && deviceService && deviceService->isConnected()) {
        continuousArmed = false;
        toggleContinuous(true);
    }
}

void MainWindow::onRunButtonToggled(bool checked)
{
    if (headerRunButton)
        setTranslatableText(headerRunButton, checked ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

void MainWindow::onSweepFinishedSignal(qulonglong id, const QList<SweepPoint> &points, const QString &error)
{
    // A result from a sweep that has since been replaced, for example after a stall retry, carries
    // an older id and is dropped.
    if (id != expectedSweepId)
        return;
    // The id and the watchdog must be cleared before onSweepFinished, which may start the next
    // sweep and set both anew; clearing them afterwards would discard that sweep's result and
    // leave it unwatched.
    expectedSweepId = 0;
    stallWatchdog->stop();
    lastFinishedSweepId = id;
    onSweepFinished(points, error);
}

void MainWindow::onSweepFinished(const QList<SweepPoint> &points, const QString &error)
{
    if (timingLogEnabled())
        std::fprintf(stderr, "TIMING finished: %d pts error=%s at=%lld\n", int(points.size()),
                     error.toUtf8().constData(), static_cast<long long>(nowMs()));
    // Cleared even when the connection is gone; otherwise the gate would still see a sweep in
    // flight after reconnecting.
    sweepInFlight = false;
    if (!connected)
        return;
    const double lastMs = lastSweepMs();

    BackToBackInputs next;
    next.continuous = continuousMode;
    next.errorFree = error.isEmpty();
    next.hasPoints = !points.isEmpty();
    next.chartsRebuilding = chartsRebuilding;
    next.lastSweepMs = lastMs;
    next.deviceOpen = deviceService && deviceService->isConnected();
    next.flashing = deviceService && deviceService->isFlashing();
    // The next sweep is requested before the charts are repainted, so the device need not wait for
    // the painting. From here on sweepInFlight and expectedSweepId may already belong to that new
    // sweep.
    const bool startedNext = restartsBackToBack(next);
    if (startedNext)
        startSweep();

    if (error.isEmpty()) {
        lastRawSweep = points;
        ++sweepSerial;
        lastSweepTwoPort = deviceService && deviceService->isTwoPort();
        sweepInfoLines.clear();
        if (deviceService && deviceService->isConnected()) {
            const DeviceInfo info = deviceService->deviceInfo();
            sweepInfoLines << QStringLiteral("Hardware: %1").arg(info.name)
                           << QStringLiteral("Firmware: %1.%2  Protocol: %3")
                                  .arg(info.firmwareMajor)
                                  .arg(info.firmwareMinor)
                                  .arg(info.protocol);
        }
        updatePlots();
        // Becomes the base that processPartialSweep lays new points over. A failed sweep does not
        // get here, so the base remains the last good one.
        lastCompleteSweep = lastRawSweep;
    } else {
        if (deviceService && deviceService->isConnected())
            setStatusText(uiTrArgs(QStringLiteral("Error: {0}"), {error}));
        // Zero makes the next partial result pass the repaint interval at once. The plots are
        // redrawn from the previous lastRawSweep, since the failed sweep's points were not stored.
        lastRepaintMs = 0;
        updatePlots();
    }

    if (!continuousMode) {
        if (deviceService && deviceService->isConnected())
            updateDeviceInfo();
    } else if (headerInfoLabel && deviceService) {
        headerInfoLabel->setText(QStringLiteral("%1 %2 \u00B7 %3 %4")
                                     .arg(lastRawSweep.size())
                                     .arg(uiTr(QStringLiteral("pts")))
                                     .arg(deviceService->transportStats().records)
                                     .arg(uiTr(QStringLiteral("records"))));
    }

    if (continuousMode) {
        const qint64 now = nowMs();
        // Limits the log to one line per interval, however fast the sweeps follow each other.
        if (now - lastContinuousLogMs >= continuousLogIntervalMs) {
            lastContinuousLogMs = now;
            logMessage(LogLevel::Info, QStringLiteral("Continuous: %1 points, sweep %2 ms")
                                           .arg(lastRawSweep.size())
                                           .arg(qint64(lastMs)));
        }
        // The timer is needed only when no back-to-back sweep was started above. An error or an
        // empty result selects the delay meant for failures.
        if (!startedNext)
            sweepTimer->start(continuousTimerDelayMs(error.isEmpty() && !points.isEmpty(),
                                                     deviceService && deviceService->isSimulated()));
    } else if (error.isEmpty() && deviceService && deviceService->isConnected()) {
        // After a single good sweep the device goes back to sweeping by itself; in continuous mode
        // that waits until toggleContinuous(false).
        deviceService->resumeDeviceSweep();
    }
}

void MainWindow::onSweepPartial(qulonglong id, const QList<SweepPoint> &points)
{
    if (!connected || id != expectedSweepId)
        return;
    // Arriving data proves the sweep is alive, so the full interval starts again. The watchdog
    // thus measures the silence since the last partial result, not the whole sweep.
    if (stallWatchdog->isActive())
        stallWatchdog->start(stallWatchdog->interval());
    processPartialSweep(points);
}

void MainWindow::processPartialSweep(const QList<SweepPoint> &partial)
{
    if (!connected || partial.isEmpty() || chartsRebuilding || chartPanes.isEmpty())
        return;
    const qint64 now = nowMs();
    // A partial result that comes too soon is simply not painted; the finished sweep draws its
    // points anyway.
    if (now - lastRepaintMs < repaintIntervalMs)
        return;
    if (partialRepaintSuppressed(continuousMode, deviceService && deviceService->isConnected(), lastSweepMs()))
        return;
    lastRepaintMs = now;
    const double startHz = startSpin ? startSpin->value() * 1e6 : 0.0;
    const double stopHz = stopSpin ? stopSpin->value() * 1e6 : 0.0;
    // New points replace their counterparts in the last complete sweep, so the rest of the trace
    // stays visible while the sweep advances. When the grids differ, only the new points are
    // shown.
    const QList<SweepPoint> merged =
        mergePartialSweep(lastCompleteSweep, partial, pointsSpin ? pointsSpin->value() : 0, startHz, stopHz);
    if (qEnvironmentVariableIsSet("PELORIX_LOG_PARTIAL")) {
        logMessage(LogLevel::Info, QStringLiteral("paint: %1 pts, new %2, head S11 %3 dB S21 %4 dB")
                                       .arg(merged.size())
                                       .arg(partial.size())
                                       .arg(dbOf(merged.first().s11), 0, 'f', 1)
                                       .arg(dbOf(merged.first().s21), 0, 'f', 1));
    }
    QElapsedTimer clock;
    clock.start();
    const QList<SweepPoint> shown = correctedSweep(merged, true);
    for (ChartPane *pane : qAsConst(chartPanes)) {
        if (pane->isHidden())
            continue;
        pane->setXRange(startHz / 1e6, stopHz / 1e6);
        pane->setSweep(shown);
    }
    if (timingLogEnabled())
        std::fprintf(stderr, "TIMING partial: %d pts repaint %lld ms\n", int(merged.size()),
                     static_cast<long long>(clock.elapsed()));
}

void MainWindow::onStallWatchdog()
{
    if (!continuousMode || !sweepInFlight || !connected)
        return;
    logMessage(LogLevel::Warning,
               QStringLiteral("Continuous sweep stalled; retrying after the device worker becomes available"));
    // Must be cleared before runSweep, or the gate would take the stalled sweep for a running one
    // and start nothing. The old id stays valid until startSweep replaces it, so a late result can
    // still be used up to then.
    sweepInFlight = false;
    runSweep();
}

void MainWindow::onTimingHeartbeat()
{
    const qint64 now = nowMs();
    // The gap between two heartbeats shows how long the event loop was held up: 150 ms is
    // reported, 120 ms is not.
    if (now - lastHeartbeatMs > heartbeatStallMs)
        std::fprintf(stderr, "TIMING stall: %lld ms\n", static_cast<long long>(now - lastHeartbeatMs));
    lastHeartbeatMs = now;
}
