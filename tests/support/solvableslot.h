// A one-port calibration on three points (100, 200, 300 MHz) that solves,
// for tests that need a calibration applied. `shift` moves the first open
// value, so that two slots differ.
#pragma once

#include "calibration/calrecords.h"

#include <QJsonObject>

CalSlot solvableSlot(double shift = 0.0);
// The same as the slot object a recall or the settings hold.
QJsonObject solvableSlotObject(double shift = 0.0, const PortCorrection &correction = PortCorrection());
