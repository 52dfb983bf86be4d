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

// The memory sweep a trace's math runs against: the sweep of its memory slot
// when that holds `points` points, else null (the trace is drawn without
// math).
const QList<SweepPoint> *traceMemory(int memorySlot, const QList<QList<SweepPoint>> &memories, qsizetype points);

// The values a rectangular chart draws for S-parameter `param` in `format`
// over `sweep`, through math `mathMode` against `memory` (null: none). A polar
// format gives the LOGMAG of the S-parameter (its curve in the complex plane
// carries no math). The charts, the marker table and the limit test all read
// a trace through this (the TraceSettings overload beside the record), so
// that they agree with what is drawn.
QList<double> drawnTraceValues(const QList<SweepPoint> &sweep, const QList<SweepPoint> *memory, int param, int format,
                               int mathMode);
