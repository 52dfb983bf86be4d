// The contrast ratio of two colours as the accessibility guidelines define
// it (relative luminance of sRGB), from 1 (the same) to 21 (black on white).
#pragma once

#include <QColor>

double contrastRatio(const QColor &a, const QColor &b);
