/*
 * Works out how far the stimulus fields may go and computes the ranges that band buttons and field
 * edits ask for. stimulusLimitsFor gathers the limits from the open device or its family, and the
 * range functions take them as an argument, so no state is kept between calls. The edit functions
 * return plain start and stop pairs, some of which may lie outside the limits or between whole
 * hertz; clampSweepRange brings such a pair into its final form.
 */
#include "workflow/rules/stimuluslimits.h"

#include "devices/devicecapabilities.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest range the fields allow, 1 Hz.
constexpr double minRangeMHz = 1e-6;
// Share of the band's width added on each side of a preset.
constexpr double presetMarginShare = 0.1;
constexpr double minReopenedSpanMHz = 1.0;

} // namespace

// Keeps the upper end above the lower one, which the clamping below relies on: with a minimum of
// 10 kHz and a maximum of 5 kHz it gives 0.010001 MHz.
double StimulusLimits::maxMHz() const
{
    return std::max(maxHz / 1e6, minMHz() + minRangeMHz);
}

// Each limit is chosen by itself, so a device that reports only its maximum still gets the
// family's point limit. The lower fallback is 10 kHz for every family.
StimulusLimits stimulusLimitsFor(bool deviceOpen, const DeviceInfo &info, DeviceKind family)
{
    StimulusLimits limits;
    limits.minHz = (deviceOpen && info.minHz > 0) ? info.minHz : 1e4;
    const FamilyReach reach = familyReach(family);
    limits.maxHz = (deviceOpen && info.maxHz > 0) ? info.maxHz : reach.maxHz;
    // Falls back to the maximum chosen just above, so maxHz has to be set first.
    limits.extendedMaxHz = (deviceOpen && info.sweepMaxHz > 0) ? info.sweepMaxHz : limits.maxHz;
    limits.maxPoints = (deviceOpen && info.maxPoints > 0) ? info.maxPoints : reach.maxPoints;
    return limits;
}

// Built on the first call and shared by reference. The button pointers are null here and the table
// is constant, so a caller that stores buttons needs its own copy.
const QList<BandPreset> &bandPresetTable()
{
    static const QList<BandPreset> table = {
        {QStringLiteral("160 m"), 1.8e6, 2.0e6, false},
        {QStringLiteral("80 m"), 3.5e6, 4.0e6, false},
        {QStringLiteral("60 m"), 5.3e6, 5.4e6, false},
        {QStringLiteral("40 m"), 7.0e6, 7.3e6, false},
        {QStringLiteral("30 m"), 10.1e6, 10.15e6, false},
        {QStringLiteral("20 m"), 14.0e6, 14.35e6, false},
        {QStringLiteral("17 m"), 18.068e6, 18.168e6, false},
        {QStringLiteral("15 m"), 21.0e6, 21.45e6, false},
        {QStringLiteral("12 m"), 24.89e6, 24.99e6, false},
        {QStringLiteral("10 m"), 28.0e6, 29.7e6, false},
        {QStringLiteral("6 m"), 50e6, 54e6, false},
        {QStringLiteral("4 m"), 70e6, 70.5e6, false},
        {QStringLiteral("2 m"), 144e6, 148e6, false},
        {QStringLiteral("1.25 m"), 222e6, 225e6, false},
        {QStringLiteral("70 cm"), 420e6, 450e6, false},
        {QStringLiteral("LoRa / ISM 433"), 433.05e6, 434.79e6, false},
        {QStringLiteral("ISM 868"), 863e6, 870e6, false},
        {QStringLiteral("ISM 915"), 902e6, 928e6, false},
        {QStringLiteral("23 cm"), 1.24e9, 1.3e9, false},
        {QStringLiteral("GPS L1"), 1.565e9, 1.585e9, false},
        {QStringLiteral("13 cm / Wi-Fi 2.4"), 2.3e9, 2.5e9, false},
        {QStringLiteral("9 cm"), 3.3e9, 3.5e9, false},
        {QStringLiteral("Wi-Fi 5"), 5.15e9, 5.85e9, false},
        {QStringLiteral("HF 1\u201330 MHz"), 1e6, 30e6, false},
        {QStringLiteral("Full range"), 5e4, 6.3e9, true},
    };
    return table;
}

double bandPresetTopHz(const BandPreset &preset, const StimulusLimits &limits)
{
    return std::min(preset.highHz, preset.usableMax ? limits.extendedMaxHz : limits.maxHz);
}

// For 20 m, 14.0 to 14.35 MHz, the margin is 0.035 MHz and the range 13.965 to 14.385 MHz, unless
// a device limit cuts it.
std::pair<double, double> bandPresetRangeMHz(const BandPreset &preset, const StimulusLimits &limits)
{
    const double margin = preset.usableMax ? 0.0 : (preset.highHz - preset.lowHz) * presetMarginShare;
    const double upper = preset.usableMax ? limits.extendedMaxHz : limits.maxHz;
    return {std::max(preset.lowHz - margin, limits.minHz) / 1e6, std::min(upper, preset.highHz + margin) / 1e6};
}

const QList<int> &pointsPresetValues()
{
    static const QList<int> values = {11, 51, 101, 201, 401, 801, 1001, 1601, 2001, 4001, 10001, 20001, 65535};
    return values;
}

// A maximum of 1001 offers 11 to 1001, one below 11 offers nothing.
QList<int> pointsPresetsFor(int maxPoints)
{
    QList<int> out;
    for (int v : pointsPresetValues()) {
        if (v <= maxPoints)
            out.append(v);
    }
    return out;
}

std::pair<double, double> clampSweepRange(double startMHz, double stopMHz, const StimulusLimits &limits)
{
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    auto fit = [lo, hi](double v) {
        v = std::min(std::max(v, lo), hi);
        // The values are in MHz, so a factor of 1e6 rounds to whole hertz.
        return std::round(v * 1e6) / 1e6;
    };
    double start = fit(startMHz);
    double stop = fit(stopMHz);
    // Ordering comes last, so ends entered the wrong way round are exchanged rather than refused.
    if (start > stop)
        std::swap(start, stop);
    return {start, stop};
}

// Keeps the centre and gives up span. With limits of 0.01 and 6300 MHz, centre 100 and span 400
// give 0.01 to 199.99. A centre outside the limits leaves a span of zero.
std::pair<double, double> centerEditRange(double centerMHz, double spanMHz, const StimulusLimits &limits)
{
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    double half = spanMHz / 2.0;
    if (centerMHz - half < lo)
        half = std::max(centerMHz - lo, 0.0);
    if (centerMHz + half > hi)
        half = std::max(hi - centerMHz, 0.0);
    return {centerMHz - half, centerMHz + half};
}

// The counterpart of centerEditRange: keeps the span and moves the centre. Span 400 around 100
// gives 0.01 to 400.01 under the same limits.
std::pair<double, double> spanEditRange(double spanMHz, double centerMHz, const StimulusLimits &limits)
{
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    // Capping the span at the full range first means that a shift away from one limit cannot cross
    // the other.
    const double half = std::min(hi - lo, std::max(spanMHz, 0.0)) / 2.0;
    double c = centerMHz;
    if (c > hi - half)
        c = hi - half;
    else if (c < lo + half)
        c = lo + half;
    return {c - half, c + half};
}

// Doubles the span around the centre: 100 to 200 becomes 50 to 250. The result can pass the
// limits, even below zero.
std::pair<double, double> zoomOutRange(double startMHz, double stopMHz)
{
    const double c = (startMHz + stopMHz) / 2.0;
    const double half = stopMHz - startMHz;
    return {c - half, c + half};
}

// Halves the span: 100 to 200 becomes 125 to 175.
std::pair<double, double> zoomInRange(double startMHz, double stopMHz)
{
    const double c = (startMHz + stopMHz) / 2.0;
    const double half = (stopMHz - startMHz) / 4.0;
    return {c - half, c + half};
}

// Moves by a quarter of the span, down for a negative direction and up otherwise, zero included:
// 100 to 200 becomes 125 to 225.
std::pair<double, double> shiftRange(double startMHz, double stopMHz, int direction)
{
    const double q = (stopMHz - startMHz) / 4.0 * (direction < 0 ? -1.0 : 1.0);
    return {startMHz + q, stopMHz + q};
}

// The start must lie within the limits, or the half span turns negative. At 1 MHz with a last span
// of 10 and a minimum of 0.01, the half span shrinks from 5 to 0.99, giving 0.01 to 1.99.
std::pair<double, double> linearFromZeroSpanRange(double startMHz, double lastSpanMHz, const StimulusLimits &limits)
{
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    const double c = startMHz;
    const double half = std::min({hi - c, c - lo, std::max(lastSpanMHz, minReopenedSpanMHz) * 0.5});
    return {c - half, c + half};
}
