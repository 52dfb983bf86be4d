// Texts of marker values and of the Smith-chart read-outs, and the equivalent
// inductance or capacitance of a reactance. Free, reentrant functions.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>

// Smith read-out formats; the charts store the chosen mode as this number.
namespace SmithReadoutMode {
enum Id : int {
    RPlusLC = 0,         // "R + L/C"
    RPlusJX = 1,         // "R + jX"
    GPlusJB = 2,         // "G + jB"
    ParallelRPlusJX = 3, // "Rp + jXp"
    ParallelRPlusLC = 4, // "Rp + L/C"
    LinearAngle = 5,     // "Lin ∠"
    LogAngle = 6,        // "Log ∠"
    RealImag = 7,        // "Re + Im"
};
} // namespace SmithReadoutMode

struct SmithReadoutModeName {
    int mode = 0;
    QString label;
};

// The 8 modes with their labels, in mode order.
const QList<SmithReadoutModeName> &smithReadoutModeNames();

// A marker value in a TraceFormat id; "—" for a missing value.
QString formatMarkerValue(int format, double value);

// One read-out line of S-parameter `param` (0..3) of the point in a
// SmithReadoutMode; unknown modes read as "R + L/C". "—" when the value or
// its impedance cannot be computed (a NaN point, an impedance without a
// finite value).
QString formatImpedanceReadout(const SweepPoint &point, int param, int mode);

// The inductance (X > 0) or capacitance (X < 0) with the same reactance at
// the frequency, with unit; "—" for a negligible or undefined reactance or
// a frequency that is not > 0.
QString reactanceComponentValue(double reactance, double frequencyHz);
// The same, labelled "L …" or "C …".
QString reactanceComponentText(double reactance, double frequencyHz);
