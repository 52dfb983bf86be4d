// Standards captured through the sweep loop and staged: a one-port standard
// into the working slot (the slot applied before is kept as a backup until
// the staging cycle ends), a two-port standard into a map of sweeps. Holds
// the working slot, also once it is applied; what solves and applies it is
// AppliedCalibration's. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "i18n/uitext.h"
#include "workflow/models/modelinputs.h"

#include <QList>
#include <QMap>
#include <QObject>

class DeviceService;
class StimulusModel;

class CalibrationCapture : public QObject, public CaptureHandler {
    Q_OBJECT

public:
    // Handles the sweep loop's captures for as long as it lives.
    CalibrationCapture(DeviceService *service, StimulusModel *stimulus, CaptureSweeps *sweep,
                       QObject *parent = nullptr);
    ~CalibrationCapture() override;

    // A two-port analyser (or the two-port simulator) is open: standards are
    // staged as two-port sweeps.
    bool isTwoPortSetup() const;

    const CalSlot &calSlot() const { return m_calSlot; }
    const CalSlot &calBackup() const { return m_calBackup; }
    bool calBackedUp() const { return m_calBackedUp; }
    bool calStaged() const { return m_calStaged; }
    const QMap<int, QList<SweepPoint>> &stagedStandards() const { return m_stagedStandards; }
    // The slot whose terms are applied: the backup while one-port standards
    // are staged over it.
    const CalSlot &appliedSlot() const { return (m_calStaged && m_calBackedUp) ? m_calBackup : m_calSlot; }
    // Some standard is in the working slot.
    bool anyStandard() const;

    bool capturePending() const override { return m_capturePending; }
    int captureKind() const { return m_captureKind; }
    const SweepRequest &captureRequest() const { return m_captureRequest; }
    qulonglong captureSweepId() const { return m_captureSweepId; }
    const QList<SweepPoint> &sweepBeforeCapture() const { return m_sweepBeforeCapture; }

    // The Calibrate page's standard buttons.
    void measureStandard(int kind);
    void clearStagedStandard(int kind);
    void stageCapturedStandard(const QList<SweepPoint> &sweep);
    void checkCaptureSweep(qulonglong finishedId, const QList<SweepPoint> &points, const QString &error) override;
    // Ends a pending capture (device loss, leaving continuous mode, a slot
    // load); a non-empty message, already translated, is shown and logged.
    void cancelCapture(const UiText &message) override;

    // The staging cycle ends with the backup, if any, back in place.
    void discardStaged();
    // The one-port staging cycle ends with `slot`, just applied, as the
    // working slot.
    void commitSlot(const CalSlot &slot);
    // Every staging cycle ends with `slot` as the working slot (applied,
    // loaded or measured elsewhere); a pending capture is cancelled.
    void adopt(const CalSlot &slot);
    // The kit and the enhanced-response choice the working slot solves with.
    void setSolveOptions(const CalKit &kit, bool enhanced);

signals:
    // Staging, the working slot or the capture changed.
    void stateChanged();
    void statusText(const UiText &text);

private:
    void takeBackup();

    DeviceService *m_service;
    StimulusModel *m_stimulus;
    CaptureSweeps *m_sweep;

    CalSlot m_calSlot;
    CalSlot m_calBackup;
    bool m_calBackedUp = false;
    bool m_calStaged = false;
    QMap<int, QList<SweepPoint>> m_stagedStandards;

    int m_captureKind = 0;
    SweepRequest m_captureRequest;
    bool m_capturePending = false;
    qulonglong m_captureSweepId = 0;
    QList<SweepPoint> m_sweepBeforeCapture;
};
