#include "core/limittest.h"

#include <algorithm>
#include <cmath>
#include <limits>

static double limitOnSortedLine(const LimitLine &sorted, double f)
{
    if (sorted.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (sorted.size() == 1)
        return sorted.first().value;
    if (f < sorted.first().frequencyHz || f > sorted.last().frequencyHz)
        return std::numeric_limits<double>::quiet_NaN();
    int i = 1;
    while (i < sorted.size() - 1 && sorted[i].frequencyHz < f)
        ++i;
    const LimitPoint &a = sorted[i - 1];
    const LimitPoint &b = sorted[i];
    if (b.frequencyHz == a.frequencyHz)
        return b.value;
    return a.value + (b.value - a.value) * (f - a.frequencyHz) / (b.frequencyHz - a.frequencyHz);
}

static LimitLine sortedLine(const LimitLine &line)
{
    LimitLine sorted = line;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LimitPoint &a, const LimitPoint &b) { return a.frequencyHz < b.frequencyHz; });
    return sorted;
}

double interpolateLimit(const LimitLine &line, double frequencyHz)
{
    return limitOnSortedLine(sortedLine(line), frequencyHz);
}

LimitTestResult limitTest(const QList<double> &values, const QList<double> &frequencies, const LimitLine &upper,
                          const LimitLine &lower)
{
    // Sorted once here rather than once per sample.
    const LimitLine up = sortedLine(upper);
    const LimitLine low = sortedLine(lower);
    LimitTestResult result;
    const qsizetype count = std::min(values.size(), frequencies.size());
    for (qsizetype i = 0; i < count; ++i) {
        const double v = values[i];
        // An SWR of infinity must still fail an upper limit, so only NaN is
        // left out; the arithmetic below places +-inf outside the lines.
        if (std::isnan(v))
            continue;
        const double u = limitOnSortedLine(up, frequencies[i]);
        const double l = limitOnSortedLine(low, frequencies[i]);
        double excess = 0.0;
        if (!std::isnan(u) && v - u > 0.0)
            excess = v - u;
        if (!std::isnan(l) && l - v > excess)
            excess = l - v;
        if (excess > 0.0) {
            ++result.violations;
            result.maxExcess = std::max(result.maxExcess, excess);
        }
    }
    result.pass = (result.violations == 0);
    return result;
}
