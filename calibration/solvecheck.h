// Whether a solved one-port or response calibration may be applied: OPEN,
// SHORT and LOAD told apart at every point and solving to terms a passive
// port can have (three captures of the same load solve to noise), and every
// error term a finite number. The messages are the two-port solver's. Pure function, GUI
// thread or any other.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/ecalsteptext.h"

#include <optional>

// Absent when `terms` (solved from `slot`) may be applied; otherwise why not.
std::optional<ecal::StepText> oneportSolveProblem(const CalSlot &slot, const ErrorTerms &terms);
