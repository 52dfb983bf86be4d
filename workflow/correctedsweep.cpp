// The one operation every displayed, exported or analysed sweep passes.
#include "app/mainwindow.h"

QList<SweepPoint> MainWindow::correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const
{
    const PortCorrection &p = withPortCorrection ? portCorrection : PortCorrection::none();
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
