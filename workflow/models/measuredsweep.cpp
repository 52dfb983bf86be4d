#include "workflow/models/measuredsweep.h"

#include "workflow/models/calibrationsession.h"
#include "workflow/models/sweepcontrol.h"

MeasuredSweepModel::MeasuredSweepModel(SweepControl *sweep, CalibrationSession *calibration, QObject *parent)
    : QObject(parent),
      m_sweep(sweep),
      m_calibration(calibration)
{
    connect(m_sweep, &SweepControl::plotsDue, this, &MeasuredSweepModel::refresh);
    connect(m_sweep, &SweepControl::partialDue, this, &MeasuredSweepModel::onPartialDue);
    connect(m_calibration, &CalibrationSession::correctionChanged, this, &MeasuredSweepModel::onCorrectionChanged);
    // Some changes of the correction (a device's own calibration coming
    // into use, a stored calibration loaded) are announced with the state.
    connect(m_calibration, &CalibrationSession::stateChanged, this, [this] { m_correctionStale = true; });
}

const MeasuredSweep &MeasuredSweepModel::measuredSweep() const
{
    const QList<SweepPoint> &raw = m_sweep->lastRawSweep();
    // A list that shares the loop's data holds the same points: a copy
    // shares until one of them changes.
    const bool sameRaw = m_value.raw.isSharedWith(raw) || (m_value.raw.isEmpty() && raw.isEmpty());
    if (!sameRaw || m_correctionStale) {
        m_value.raw = raw;
        m_value.corrected = m_calibration->correctedSweep(raw, true);
        m_correctionStale = false;
    }
    m_value.serial = m_sweep->sweepSerial();
    m_value.twoPort = m_sweep->lastSweepTwoPort();
    m_value.deviceLines = m_sweep->sweepInfoLines();
    return m_value;
}

SweepCorrection MeasuredSweepModel::shownCorrection() const
{
    return m_calibration->shownCorrection();
}

void MeasuredSweepModel::refresh()
{
    const RepaintPlan plan = m_sweep->takeRepaintPlan();
    if (!plan.repaint && !plan.readout)
        return;
    // A copy: what the listeners do may bring the value up to date again.
    MeasuredSweep value = measuredSweep();
    value.repaint = plan.repaint;
    value.readout = plan.readout;
    emit published(value);
    if (value.readout)
        emit readoutDue(value);
}

void MeasuredSweepModel::onCorrectionChanged()
{
    m_correctionStale = true;
    emit correctionChanged();
    refresh();
}

void MeasuredSweepModel::onPartialDue(const QList<SweepPoint> &merged, double startHz, double stopHz)
{
    emit partialDue(m_calibration->correctedSweep(merged, true), startHz, stopHz);
}
