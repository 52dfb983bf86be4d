#include "workflow/calibrationsession.h"

QList<SweepPoint> CalibrationSession::correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const
{
    const PortCorrection &p = withPortCorrection ? m_portCorrection : PortCorrection::none();
    // The error-term paths (one-port and response, twelve-term) for an
    // applied calibration join here with the calibration workflow, which is
    // what sets calApplied; below is the sweep without error correction.
    // A NaN compares unequal to 0, so it counts as a correction.
    const bool noCorrection = p.s11Delay == 0.0 && p.s11DcLossDb == 0.0 && p.s11LossDb == 0.0 && p.s21Delay == 0.0
        && p.s21OffsetDb == 0.0 && p.s22Delay == 0.0 && p.s22DcLossDb == 0.0 && p.s22LossDb == 0.0;
    if (noCorrection)
        return points;
    return ErrorTerms().apply(points, p);
}

void CalibrationSession::setPortCorrection(const PortCorrection &correction)
{
    m_portCorrection = correction;
    emit correctionChanged();
}

void CalibrationSession::addPortDelay(int sParam, double seconds)
{
    switch (sParam) {
    case 0:
        m_portCorrection.s11Delay += seconds;
        break;
    case 1:
        m_portCorrection.s21Delay += seconds;
        break;
    case 3:
        m_portCorrection.s22Delay += seconds;
        break;
    default:
        return;
    }
    emit portCorrectionReplaced();
    emit correctionChanged();
}
