// The port extension: the correction of the cables and fixtures beyond the
// calibration plane, as the Calibrate page's ten fields hold it, moved by the
// markers' "To delay", and measured from an open or a short at the far end of
// a port's extension: one blocking sweep, fitted to a delay and a loss. GUI
// thread; the sweep runs on the device worker while the GUI thread waits.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"
#include "i18n/uitext.h"

#include <QList>
#include <QObject>
#include <functional>

class DeviceService;
class StimulusModel;

class PortExtension : public QObject {
    Q_OBJECT

public:
    // What a measurement is fitted on: the sweep corrected by the calibration alone.
    using CalibrationCorrection = std::function<QList<SweepPoint>(const QList<SweepPoint> &)>;

    PortExtension(DeviceService *service, StimulusModel *stimulus, QObject *parent = nullptr);

    // Unset: the measured sweep as it is.
    void setCalibrationCorrection(CalibrationCorrection correction) { m_calibrationCorrection = std::move(correction); }

    const PortCorrection &correction() const { return m_correction; }
    // The ten values as the page's fields hold them.
    void setCorrection(const PortCorrection &correction);
    // The correction of a loaded calibration, taken quietly: announceReplaced
    // tells the fields once everything loaded is in place.
    void replaceCorrection(const PortCorrection &correction) { m_correction = correction; }
    void announceReplaced();
    // "To delay": seconds added to the electrical delay of a trace's
    // S-parameter (S11, S21 or S22; S12 has none).
    void addPortDelay(int sParam, double seconds);
    void resetPortExtension();
    // A measurement from an open (0) or a short (1) on port 1 or 2.
    void measurePortExtension(int port, int which);

signals:
    // The correction was replaced as a whole: its fields show it again.
    void portCorrectionReplaced();
    // What the correction does to a sweep changed.
    void correctionChanged();
    void statusText(const UiText &text);

private:
    DeviceService *m_service;
    StimulusModel *m_stimulus;
    CalibrationCorrection m_calibrationCorrection;
    PortCorrection m_correction;
};
