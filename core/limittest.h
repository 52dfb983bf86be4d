// Limit lines and the test of a value series against them. Free functions,
// callable from any thread.
#pragma once

#include <QList>

struct LimitPoint {
    double frequencyHz = 0.0;
    double value = 0.0; // in the unit of the tested trace's format
};

// Points in any order; one point is a flat line, two or more a sloped one.
using LimitLine = QList<LimitPoint>;

struct LimitTestResult {
    bool pass = true;
    int violations = 0;     // tested points outside the limits
    double maxExcess = 0.0; // largest distance outside a limit, 0 when none
};

// The line's value at frequencyHz; NaN for an empty line and, for two or more
// points, outside the line's frequency range (no limit there).
double interpolateLimit(const LimitLine &line, double frequencyHz);

// Tests values[i] at frequencies[i] against both lines. NaN values are not
// tested; +inf lies above every upper line and -inf below every lower line.
// A point outside a line's ends by no more than a millionth of its spacing
// to the neighbouring point counts as on that end.
LimitTestResult limitTest(const QList<double> &values, const QList<double> &frequencies, const LimitLine &upper,
                          const LimitLine &lower);
