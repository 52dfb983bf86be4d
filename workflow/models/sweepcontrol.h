// The sweep loop: the one gate every sweep passes, sweep ids, the finished and
// partial results of the device service, the next continuous sweep, the stall
// watchdog and the repaint throttle's bookkeeping. Correcting and drawing
// are the measured sweep's and the chart grid's; this model says when.
// GUI thread.
#pragma once

#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "i18n/uitext.h"
#include "workflow/models/modelinputs.h"
#include "workflow/rules/sweeploop.h"

#include <QList>
#include <QObject>
#include <QStringList>

class ClockTimer;
class DeviceService;
class MonotonicClock;
class StimulusModel;

class SweepControl : public QObject, public SweepLoopControl {
    Q_OBJECT

public:
    // The clock runs the timers and times the repaint throttle and the
    // continuous log; null: the system clock.
    SweepControl(DeviceService *service, StimulusModel *stimulus, const ConnectionState *connection,
                 MonotonicClock *clock = nullptr, QObject *parent = nullptr);

    bool sweepInFlight() const { return m_sweepInFlight; }
    qulonglong expectedSweepId() const { return m_expectedSweepId; }
    qulonglong lastFinishedSweepId() const { return m_lastFinishedSweepId; }
    bool continuousMode() const override { return m_continuousMode; }
    const QList<SweepPoint> &lastRawSweep() const override { return m_lastRawSweep; }
    const QList<SweepPoint> &lastCompleteSweep() const { return m_lastCompleteSweep; }
    bool lastSweepTwoPort() const { return m_lastSweepTwoPort; }
    // "Hardware: …" and "Firmware: …" of the device that made the last sweep.
    const QStringList &sweepInfoLines() const { return m_sweepInfoLines; }
    // Another family's settings came in: the last measurement is not theirs.
    void forgetLastMeasurement();
    // Counts the sweeps taken into lastRawSweep.
    qint64 sweepSerial() const { return m_sweepSerial; }
    double lastSweepMs() const;

    // The chart grid reports its rebuilds (the gate waits for them) and
    // whether any pane is there to draw a partial result.
    void setChartsRebuilding(bool on) { m_chartsRebuilding = on; }
    bool chartsRebuilding() const { return m_chartsRebuilding; }
    void setChartsShown(bool on) { m_chartsShown = on; }
    // The measured sweep asks what of a repaint is due now and records it as
    // done.
    RepaintPlan takeRepaintPlan();
    // A chart rebuild stops the sweep timer (true: it was running in a
    // continuous run) and asks again 50 ms after it.
    bool holdForRebuild();
    void retryAfterRebuild();

    // Standard captures: the handler validates their results before the loop
    // keeps them like any other sweep. A capture sweep supersedes a sweep in
    // flight and is watched like a continuous one, so a silent device cannot
    // hold it forever. Returns the capture's sweep id.
    void setCaptureHandler(CaptureHandler *handler) override { m_capture = handler; }
    qulonglong startCaptureSweep(const SweepRequest &request) override;

public slots:
    void sweepOnce();
    void runSweep() override;
    void startSweep();
    void toggleContinuous(bool on) override;
    // The device is going away: no sweep is awaited any more, the timers
    // stop and continuous sweeping ends, without asking the device again.
    void stopSweeping();
    // A user edit of the stimulus: a continuous run asks at once.
    void restartAfterEdit();
    void onSweepFinishedSignal(qulonglong id, const QList<SweepPoint> &points, const QString &error);
    void onSweepPartial(qulonglong id, const QList<SweepPoint> &points);
    void onStallWatchdog();

signals:
    void statusText(const UiText &text);
    // Continuous sweeping started or ended (or was refused: false).
    void continuousChanged(bool on);
    // The charts and read-outs should show lastRawSweep (what of them is due
    // now, takeRepaintPlan says).
    void plotsDue();
    // A sweep without error and with points became lastRawSweep; sent after
    // plotsDue, so that what follows it (the auto-save) comes after the repaint.
    void sweepTaken();
    // A partial result merged over the last complete sweep, to draw now.
    void partialDue(const QList<SweepPoint> &merged, double startHz, double stopHz);
    // A single sweep ended: the device's identity and state may have changed.
    void deviceInfoDue();
    // The header's points and records line while sweeping continuously.
    void headerInfoChanged(int points, qint64 records);

private:
    void onSweepFinished(const QList<SweepPoint> &points, const QString &error);
    void processPartialSweep(const QList<SweepPoint> &points);
    qint64 nowMs() const;

    DeviceService *m_service;
    StimulusModel *m_stimulus;
    const ConnectionState *m_connection;
    MonotonicClock *m_clock;
    CaptureHandler *m_capture = nullptr;
    ClockTimer *m_sweepTimer = nullptr;
    ClockTimer *m_stallWatchdog = nullptr;
    // Draws the sweep a continuous run's repaint throttle held back, once the
    // throttle window has passed.
    ClockTimer *m_repaintCatchUpTimer = nullptr;

    bool m_sweepInFlight = false;
    qulonglong m_expectedSweepId = 0;
    qulonglong m_lastFinishedSweepId = 0;
    bool m_continuousMode = false;
    bool m_chartsRebuilding = false;
    bool m_chartsShown = false;
    QList<SweepPoint> m_lastRawSweep;
    QList<SweepPoint> m_lastCompleteSweep;
    bool m_lastSweepTwoPort = false;
    QStringList m_sweepInfoLines;
    qint64 m_sweepSerial = 0;
    qint64 m_paintedSerial = 0;
    qint64 m_readoutSerial = 0;
    qint64 m_lastRepaintMs = 0;
    qint64 m_lastReadoutMs = 0;
    qint64 m_lastContinuousLogMs = 0;
};
