// What the built-in one-port simulator measures, for tests that check a
// calibration or a fit against the simulator's own models.
#pragma once

#include "core/sweeppoint.h"
#include "core/sweeprequest.h"

#include <QList>

// What the one-port simulator measures of a model, without its noise, on the
// grid the simulator sweeps.
QList<SweepPoint> measuredOnePort(int model, const SweepRequest &request);
