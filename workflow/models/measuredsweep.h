// The measured sweep as one published value: the sweep loop's last raw sweep
// with the correction in force, corrected once for each new sweep or
// correction, and handed on when the loop's repaint throttle says so: first
// to the charts, then to the read-outs. Partial results pass here on their
// way to the charts, corrected like the sweep. GUI thread.
#pragma once

#include "core/sweeppoint.h"
#include "workflow/models/modelinputs.h"

#include <QList>
#include <QObject>

class CalibrationSession;
class SweepControl;

class MeasuredSweepModel : public QObject, public MeasuredSweepSource {
    Q_OBJECT

public:
    MeasuredSweepModel(SweepControl *sweep, CalibrationSession *calibration, QObject *parent = nullptr);

    const MeasuredSweep &measuredSweep() const override;
    SweepCorrection shownCorrection() const override;

public slots:
    // Asks the sweep loop what is due now (and records it as done); when
    // anything is, the value goes out with what is due. The one entry point
    // of a repaint after a sweep or a change.
    void refresh();

signals:
    // A value for the charts: they redraw when it says repaint.
    void published(const MeasuredSweep &sweep);
    // Sent right after published when the value says read out, so that the
    // read-outs follow the charts.
    void readoutDue(const MeasuredSweep &sweep);
    // A partial result merged over the last complete sweep, corrected, for
    // the charts alone.
    void partialDue(const QList<SweepPoint> &shown, double startHz, double stopHz);
    // The correction changed: what is drawn against the sweep (the memories)
    // follows; a refresh comes next.
    void correctionChanged();

private:
    void onCorrectionChanged();
    void onPartialDue(const QList<SweepPoint> &merged, double startHz, double stopHz);

    SweepControl *m_sweep;
    CalibrationSession *m_calibration;
    // Brought up to date when read: a sweep the throttle holds back costs
    // no correction until something reads it.
    mutable MeasuredSweep m_value;
    mutable bool m_correctionStale = true;
};
