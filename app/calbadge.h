// The header bar's calibration chip painted from the calibration session's
// state: text, explanation and the pass, warning or fail colour of the theme.
// GUI thread.
#pragma once

struct CalChip;
class QPushButton;

void showCalChip(QPushButton *badge, const CalChip &chip);
