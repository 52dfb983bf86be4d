// The memory sweeps as the charts draw the traces' math against them: stored
// raw, corrected like the live sweep. GUI thread (it reads the models).
#pragma once

#include "core/sweeppoint.h"

#include <QList>

class CalibrationSession;
class DisplayModel;

// One entry per memory slot: the slot of each of `traces` (indices into the
// display's traces) whose math applies to a sweep of `points` points,
// corrected; every other slot empty, so that only what is read is corrected.
QList<QList<SweepPoint>> drawnMemories(const DisplayModel &display, const CalibrationSession &calibration,
                                       const QList<int> &traces, qsizetype points);
