// Pure rules of trace and display editing: which formats an S-parameter
// offers, which S-parameters a device offers, the choices of a trace's chart,
// the scale a trace may take, and the colour and choice of an imported
// reference. Free functions, any thread.
#pragma once

#include "core/tracesettings.h"

#include <QColor>
#include <QList>
#include <QString>

// S11 and S22 are reflections; S21 and S12 transmissions.
bool isReflectionParam(int sParam);

// The format ids a trace of that S-parameter offers, in table order: a
// reflection every format but GAIN, a transmission every format but SWR,
// RETURN LOSS and MISMATCH LOSS.
QList<int> traceFormatsFor(int sParam);
bool traceFormatOffered(int sParam, int format);

// All four S-parameters unless an open device measures one direction only.
bool allSParamsOffered(bool deviceOpen, bool twoPort);
// S11, S21 and, when all are offered, S12 and S22.
QList<int> offeredSParams(bool allOffered);
// A parameter the choices lack becomes S21 (S12 and S22 of a one-port device).
int offeredSParam(int sParam, bool allOffered);

// A trace's chart choices: "Off" (−1) and the layout's charts 0..n−1, n
// limited to 1..4, then the trace's own chart when the layout does not show
// it, so that a smaller layout keeps where the trace lives.
QList<int> traceChartChoices(int layoutCharts, int traceChart);

// The trace takes its format's default scale.
void applyDefaultScale(TraceSettings &trace);
// A scale the charts can draw: a finite value per division above 0, a finite
// reference value and a finite reference position.
bool drawableScale(double perDiv, double ref, double refPos);

// The colour of the reference that brings the count to `countAfterImport`.
QColor referenceColour(int countAfterImport);
// S11 only for a file named *.s1p (any case), else both.
int referenceChoiceForFile(const QString &path);
// "A" to "D".
QString memorySlotLetter(int slot);
