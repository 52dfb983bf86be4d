#include "core/axisstep.h"

#include <algorithm>
#include <cmath>

namespace {

// Relative to the decade, so that a step already on the series counts as on it.
constexpr double kStepTolerance = 1e-9;
// Spans narrower than this are widened around the value; the relative part
// keeps the rounding noise of a flat trace (a few units in the last digit)
// from being stretched over the whole axis.
constexpr double kMinimumSpan = 1e-15;
constexpr double kMinimumRelativeSpan = 1e-12;

} // namespace

double niceStep(double x)
{
    if (!std::isfinite(x) || !(x > 0.0))
        return 1.0;
    const double a = std::pow(10.0, std::floor(std::log10(x)));
    const double r = x / a;
    if (r <= 1.0)
        return a;
    if (r <= 2.0)
        return 2.0 * a;
    if (r <= 5.0)
        return 5.0 * a;
    return 10.0 * a;
}

double niceScaleStep(double step, int direction)
{
    if (!std::isfinite(step) || !(step > 0.0))
        return direction > 0 ? 10.0 : 1.0;
    const double p = std::floor(std::log10(step));
    const double b = std::pow(10.0, p);
    const double r = step / b;
    static constexpr double kSeries[] = {1.0, 2.0, 5.0, 10.0};
    if (direction > 0) {
        for (double c : kSeries) {
            if (r + kStepTolerance < c)
                return c * b;
        }
        return 10.0 * b;
    }
    for (int i = 3; i >= 0; --i) {
        if (r - kStepTolerance > kSeries[i])
            return kSeries[i] * b;
    }
    return 5.0 * std::pow(10.0, p - 1.0);
}

std::pair<double, double> niceAxisRange(const QList<double> &values, int divisions, double floorValue,
                                        double ceilingValue)
{
    const std::pair<double, double> none{1.0, 0.0};
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!any)
        return none;
    if (floorValue != 0.0)
        lo = floorValue;
    if (ceilingValue != 0.0 && ceilingValue < hi)
        hi = ceilingValue;
    if (divisions <= 0 || lo > hi)
        return none;
    if (hi - lo < std::max(kMinimumSpan, kMinimumRelativeSpan * std::max(std::abs(lo), std::abs(hi)))) {
        double widen = 0.1 * std::abs(hi);
        if (!(widen > 0.0))
            widen = 1.0;
        hi += widen;
        lo -= widen;
    }
    double step = niceStep((hi - lo) / divisions);
    double first = std::floor(lo / step) * step;
    if (hi > first + step * divisions) {
        // The rounded-down start pushed the top off the axis: fit once more.
        step = niceStep((hi - first) / divisions);
        first = std::floor(lo / step) * step;
    }
    return {step, first};
}

namespace {

// Beyond these the 'f' form gets long: values from a million up, steps
// below a ten-thousandth.
constexpr double kLargeTick = 1e6;
constexpr double kSmallStep = 1e-4;
constexpr int kMaxDecimals = 9;
constexpr int kMaxSignificant = 15;
// The ticks looked at; an axis never shows nearly as many.
constexpr int kMaxTicks = 1000;
// A tick within this many steps of zero is zero.
constexpr double kZeroTicks = 1e-9;

QList<double> ticksOf(double lower, double upper, double step)
{
    QList<double> ticks;
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(step) || !(step > 0.0) || upper < lower)
        return ticks;
    const double first = std::ceil(lower / step - kZeroTicks);
    const double last = std::floor(upper / step + kZeroTicks);
    if (!(last - first < kMaxTicks))
        return ticks;
    for (double k = first; k <= last; k += 1.0)
        ticks.append(k * step);
    return ticks;
}

} // namespace

QString tickLabelText(double tick, double step, const TickLabelFormat &format)
{
    if (std::abs(tick) < std::abs(step) * kZeroTicks)
        tick = 0.0;
    return QString::number(tick, format.format, format.precision);
}

TickLabelFormat tickLabelFormat(double lower, double upper, double step)
{
    const QList<double> ticks = ticksOf(lower, upper, step);
    double largest = 0.0;
    for (double t : ticks)
        largest = std::max(largest, std::abs(t));
    TickLabelFormat f;
    const bool significant = largest >= kLargeTick || (step > 0.0 && step < kSmallStep);
    f.format = significant ? 'g' : 'f';
    const int from = significant ? 1 : 0;
    const int to = significant ? kMaxSignificant : kMaxDecimals;
    for (f.precision = from; f.precision < to; ++f.precision) {
        bool apart = true;
        for (int i = 1; i < ticks.size() && apart; ++i)
            apart = tickLabelText(ticks[i - 1], step, f) != tickLabelText(ticks[i], step, f);
        if (apart)
            break;
    }
    return f;
}
