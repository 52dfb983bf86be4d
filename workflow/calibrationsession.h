// The calibration as the displayed sweep sees it: the port correction, whether
// an error-term calibration is applied and shown, and whether the device's own
// calibration is in use. correctedSweep is the one operation every displayed,
// exported or analysed sweep passes. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"

#include <QList>
#include <QObject>

class CalibrationSession : public QObject {
    Q_OBJECT

public:
    explicit CalibrationSession(QObject *parent = nullptr) : QObject(parent) {}

    QList<SweepPoint> correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const;

    const PortCorrection &portCorrection() const { return m_portCorrection; }
    void setPortCorrection(const PortCorrection &correction);
    // "To delay": seconds added to the electrical delay of a trace's
    // S-parameter (S11, S21 or S22; S12 has none).
    void addPortDelay(int sParam, double seconds);
    bool calApplied() const { return m_calApplied; }
    bool showCalibrated() const { return m_showCalibrated; }
    bool useDeviceCalibration() const { return m_useDeviceCalibration; }

signals:
    // What correctedSweep gives has changed.
    void correctionChanged();
    // The port correction was replaced as a whole: its fields show it again.
    void portCorrectionReplaced();

private:
    PortCorrection m_portCorrection;
    bool m_calApplied = false;
    bool m_showCalibrated = true;
    bool m_useDeviceCalibration = false;
};
