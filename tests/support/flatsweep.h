// A sweep with a flat response for the chart tests: |S11| = 10^(db/20) at
// every point, S21 a tenth of it.
#pragma once

#include "core/sweeppoint.h"

#include <QList>

QList<SweepPoint> flatSweep(int points, double startHz, double stopHz, double db = -20.0);
