// The time from "Done (apply)" to the first corrected trace drawn.
#pragma once

// Prints "apply_to_first_trace_<points> <ms> ms"; needs a QApplication.
void benchApplyToFirstTrace(int points);
