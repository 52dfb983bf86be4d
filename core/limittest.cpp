#include "core/limittest.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A millionth of the point spacing.
static constexpr double endTolerance = 1e-6;

// `tolerance`: how far outside its ends a frequency still counts as on the
// line, where it takes the end's value.
static double limitOnSortedLine(const LimitLine &sorted, double f, double tolerance = 0.0)
{
    if (sorted.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (sorted.size() == 1)
        return sorted.first().value;
    const double first = sorted.first().frequencyHz;
    const double last = sorted.last().frequencyHz;
    if (f < first - tolerance || f > last + tolerance)
        return std::numeric_limits<double>::quiet_NaN();
    f = std::clamp(f, first, last);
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
        // A sweep's computed frequencies land a hair beside the typed ends
        // (the last one a fraction of a µHz above stop): a line that ends at
        // a sweep end still reaches that point.
        const double spacing = count < 2 ? 0.0
            : i > 0                      ? std::abs(frequencies[i] - frequencies[i - 1])
                                         : std::abs(frequencies[1] - frequencies[0]);
        const double tolerance = spacing * endTolerance;
        const double v = values[i];
        // An SWR of infinity must still fail an upper limit, so only NaN is
        // left out; the arithmetic below places +-inf outside the lines.
        if (std::isnan(v))
            continue;
        const double u = limitOnSortedLine(up, frequencies[i], tolerance);
        const double l = limitOnSortedLine(low, frequencies[i], tolerance);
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
