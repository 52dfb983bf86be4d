// Trace math against a stored memory sweep, as the charts draw it. Free,
// reentrant functions.
#pragma once

#include "core/sweeppoint.h"

#include <QList>

// The sweep a trace with math mode 1 to 3 (MemoryMath) is drawn from: per
// point, every S-parameter of the data divided by, added to or reduced by the
// memory's, at the data's frequencies. A quotient by a memory value of
// magnitude 1e-12 or less is NaN. Other modes, or sweeps of different
// lengths, give the data unchanged.
QList<SweepPoint> memoryMathSweep(const QList<SweepPoint> &data, const QList<SweepPoint> &memory, int mode);

// The displayed values of S-parameter `param` in `format` of the data against
// the memory (same length; otherwise the plain values): modes 1 to 3 through
// memoryMathSweep; where the combined value is exactly 0 a dB format reads
// −∞ (LOGMAG, GAIN) or +∞ (RETURN LOSS) rather than its −240 dB floor, so that
// "data − memory" of an unchanged device shows as a gap. Modes 4 and 5 apply
// applyDisplayMath to the plain values.
QList<double> memoryMathValues(const QList<SweepPoint> &data, const QList<SweepPoint> &memory, int param, int format,
                               int mode);

// Modes 4 and 5 on displayed values: minus the first value; divided by the
// largest magnitude when that exceeds 1e-12. Other modes leave them.
void applyDisplayMath(QList<double> &values, int mode);
