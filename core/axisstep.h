// The 1-2-5 step arithmetic of chart axes: auto-scaled ranges and the
// zoom steps of the scale tools. Free, reentrant functions.
#pragma once

#include <QList>
#include <QString>
#include <utility>

// The 1-2-5 step at or above x; 1 for an x that is not finite and > 0.
double niceStep(double x);

// The next larger (direction > 0) or next smaller (direction <= 0) value of
// the 1-2-5 series.
double niceScaleStep(double step, int direction);

// {step, first}: value per division and value at the bottom of an axis of
// `divisions` divisions over the finite values. A non-zero floorValue fixes
// the bottom; a non-zero ceilingValue caps the top. {1, 0} when nothing fits.
std::pair<double, double> niceAxisRange(const QList<double> &values, int divisions, double floorValue,
                                        double ceilingValue);

// How the tick labels of an axis are written: 'f' with `precision` decimals,
// or 'g' with `precision` significant digits where the values are very large
// or the steps very small.
struct TickLabelFormat {
    char format = 'f';
    int precision = 0;
};

// The fewest digits with which every two neighbouring ticks of the axis
// (the multiples of step between lower and upper) read differently.
TickLabelFormat tickLabelFormat(double lower, double upper, double step);
// One tick's label in that format; a tick that is zero but for rounding reads "0".
QString tickLabelText(double tick, double step, const TickLabelFormat &format);
