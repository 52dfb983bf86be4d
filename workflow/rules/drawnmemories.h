// The memory sweeps as the charts draw the traces' math against them: stored
// raw, corrected like the live sweep. Pure: the caller hands the correction.
#pragma once

#include "core/sweeppoint.h"
#include "core/tracesettings.h"

#include <QList>

#include <functional>

using SweepCorrection = std::function<QList<SweepPoint>(const QList<SweepPoint> &)>;

// One entry per memory of `memories`: the slot of each of `shown` (indices
// into `traces`) whose math applies to a sweep of `points` points, passed
// through `correct`; every other slot empty, so that only what is read is
// corrected.
QList<QList<SweepPoint>> drawnMemories(const QList<TraceSettings> &traces, const QList<QList<SweepPoint>> &memories,
                                       const SweepCorrection &correct, const QList<int> &shown, qsizetype points);
