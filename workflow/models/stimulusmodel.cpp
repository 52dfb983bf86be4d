/*
 * Holds the sweep settings and keeps start, stop, centre, span, CW frequency and mode consistent
 * with each other and with the device's limits. A frequency edit is turned into a start and stop
 * pair, which setSweepRange() clamps and spreads over the four range fields. stimulusEditTail()
 * then switches between CW and a swept mode if the span became or stopped being zero, and
 * announces the edit. Frequencies are kept in MHz and become hertz in the sweep request.
 */
#include "workflow/models/stimulusmodel.h"

#include "core/valuetext.h"
#include "workflow/rules/settingsprofile.h"

#include <algorithm>
#include <cmath>

namespace {

// Fields are rewritten only when they differ by this much (MHz).
constexpr double fieldWriteToleranceMHz = 5e-7;
// One hertz: a span no wider than this is not remembered as the one to return to from CW.
constexpr double minRangeMHz = 1e-6;
// Far below the one hertz step of the fields, so two fields count as zero span only when they hold
// the same frequency.
constexpr double zeroSpanMHz = 1e-9;
constexpr int frequencyTextDecimals = 6;
// The frequency fields show and hold six decimals of MHz: whole hertz.
constexpr double fieldScale = 1e6;
// Centre and span describe a sweep of 10 to 900 MHz (455 less and plus 445), but the constructor's
// setSweepRange() call derives both again from the default range.
constexpr double initialCenterMHz = 455.0;
constexpr double initialSpanMHz = 890.0;
constexpr double initialCwMHz = 435.0;
constexpr int minPoints = 2;

double fieldValue(double mhz)
{
    // Rounds to the nearest hertz: 435.1234567 becomes 435.123457. Since stored values have been
    // through here, other methods can compare them exactly.
    return std::round(mhz * fieldScale) / fieldScale;
}

} // namespace

StimulusModel::StimulusModel(QObject *parent) : QObject(parent)
{
    const SettingsProfile defaults = defaultSettingsProfile();
    // The limits come first: the clamps below and setSweepRange() both use them.
    m_limits = stimulusLimitsFor(false, DeviceInfo(), DeviceKind::Orvane);
    const double lo = m_limits.minMHz();
    const double hi = m_limits.maxMHz();
    m_startMHz = fieldValue(std::clamp(defaults.startMHz, lo, hi));
    m_stopMHz = fieldValue(std::clamp(defaults.stopMHz, lo, hi));
    m_centerMHz = initialCenterMHz;
    m_spanMHz = initialSpanMHz;
    m_cwMHz = initialCwMHz;
    m_points = std::clamp(defaults.points, minPoints, m_limits.maxPoints);
    setSweepRange(m_startMHz, m_stopMHz);
}

QList<int> StimulusModel::pointsPresets() const
{
    return pointsPresetsFor(deviceMaxPoints());
}

UiText StimulusModel::hintText() const
{
    const double spanHz = m_stopMHz * 1e6 - m_startMHz * 1e6;
    // N points enclose N - 1 steps: 10 to 900 MHz with 101 points gives 8.9 MHz. The test keeps a
    // single point from dividing by zero.
    const double stepHz = m_points > 1 ? spanHz / (m_points - 1) : 0.0;
    if (std::abs(spanHz) < 1.0)
        return UiText::translated(QStringLiteral("Zero span (CW): all points are measured at the same frequency."));
    return UiText::translated(QStringLiteral("Type MHz values (e.g. 435). Step {0}. Range {1} \u2013 {2}."),
                              {formatFrequency(stepHz, frequencyTextDecimals),
                               formatFrequency(deviceMinFrequency(), frequencyTextDecimals),
                               formatFrequency(deviceMaxFrequency(), frequencyTextDecimals)});
}

SweepRequest StimulusModel::makeSweepRequest(bool continuous) const
{
    SweepRequest request;
    request.mode = m_mode;
    request.startHz = m_startMHz * 1e6;
    request.stopHz = m_stopMHz * 1e6;
    request.points = m_points;
    // An averaging of zero or less is sent as 1, which means no averaging.
    request.averaging = m_averaging < 2 ? 1 : m_averaging;
    request.cwHz = m_cwMHz * 1e6;
    request.continuous = continuous;
    request.raw = false;
    // In CW mode the CW frequency replaces the range fields, so the request has zero span whatever
    // they hold.
    if (request.mode == SweepCw)
        request.startHz = request.stopHz = request.cwHz;
    return request;
}

bool StimulusModel::writeField(double &field, double value)
{
    // Half a hertz, half the last decimal held: 435.0000003 does not replace 435, so tiny rounding
    // differences never move a field.
    if (std::abs(field - value) < fieldWriteToleranceMHz)
        return false;
    field = fieldValue(value);
    return true;
}

void StimulusModel::refreshRangeLabels(const StimulusLimits &limits)
{
    // Stored before the checks below, because the edit handlers they call clamp to m_limits and
    // not to the argument.
    m_limits = limits;
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    // A value pulled into the new range counts as the user's edit of it.
    const double start = fieldValue(std::clamp(m_startMHz, lo, hi));
    if (start != m_startMHz)
        onStartEdited(start);
    // Start was handled first and its edit may have moved stop, so this looks at the value stop
    // has now.
    const double stop = fieldValue(std::clamp(m_stopMHz, lo, hi));
    if (stop != m_stopMHz)
        onStopEdited(stop);
    const double cw = fieldValue(std::clamp(m_cwMHz, lo, hi));
    if (cw != m_cwMHz)
        onCwEdited(cw);
    const int points = std::clamp(m_points, minPoints, limits.maxPoints);
    if (points != m_points)
        onPointsChanged(points);
    emit limitsChanged();
    emit hintsChanged();
    setSweepRange(m_startMHz, m_stopMHz);
}

void StimulusModel::setSweepRange(double startMHz, double stopMHz)
{
    // Everything below derives from the clamped pair, not from the arguments: 10 and 900 give a
    // centre of 455 and a span of 890. The signals go out after the last write, so a listener
    // never reads a new start with an old centre.
    const auto range = clampSweepRange(startMHz, stopMHz, m_limits);
    m_stimulusUpdating = true;
    const double span = range.second - range.first;
    // A zero span leaves the remembered one alone, so it survives a stay in CW and
    // onSweepModeChanged() can open it again.
    if (span > minRangeMHz)
        m_lastSpanMHz = span;
    writeField(m_startMHz, range.first);
    writeField(m_stopMHz, range.second);
    writeField(m_centerMHz, (range.first + range.second) * 0.5);
    writeField(m_spanMHz, span);
    m_stimulusUpdating = false;
    emit hintsChanged();
    emit rangeChanged();
}

void StimulusModel::syncZeroSpanMode(double startMHz, double stopMHz)
{
    if (m_stimulusUpdating)
        return;
    const bool zero = std::abs(stopMHz - startMHz) < zeroSpanMHz;
    // A non-zero span in logarithmic mode stays logarithmic: the sync only
    // moves between CW and a swept mode.
    int target = m_mode;
    if (zero && m_mode != SweepCw)
        target = SweepCw;
    else if (!zero && m_mode == SweepCw)
        target = SweepLinear;
    if (target == m_mode)
        return;
    // The CW frequency is set before modeChanged() goes out, so whoever reacts to the mode finds
    // the frequency of the new zero span.
    if (target == SweepCw) {
        m_cwMHz = fieldValue(startMHz);
        emit cwChanged(m_cwMHz);
    }
    m_mode = target;
    emit modeChanged(m_mode);
    emit hintsChanged();
}

void StimulusModel::stimulusEditTail()
{
    // Runs after the range is written, since the mode follows from the clamped fields; edited()
    // comes last, when range and mode agree.
    syncZeroSpanMode(m_startMHz, m_stopMHz);
    emit edited();
}

void StimulusModel::setRangeAndTail(const std::pair<double, double> &range)
{
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void StimulusModel::onStartEdited(double value)
{
    if (m_stimulusUpdating)
        return;
    // A start above stop takes stop along: with 10 to 900, a start of 950 asks for 950 to 950. If
    // that is still zero span after the clamp, the tail switches to CW.
    setRangeAndTail({value, std::max(value, m_stopMHz)});
}

void StimulusModel::onStopEdited(double value)
{
    if (m_stimulusUpdating)
        return;
    // The mirror of the start edit: with 10 to 900, a stop of 5 asks for 5 to 5.
    setRangeAndTail({std::min(value, m_startMHz), value});
}

void StimulusModel::onCenterEdited(double value)
{
    if (m_stimulusUpdating)
        return;
    setRangeAndTail(centerEditRange(value, m_spanMHz, m_limits));
}

void StimulusModel::onSpanEdited(double value)
{
    if (m_stimulusUpdating)
        return;
    setRangeAndTail(spanEditRange(value, m_centerMHz, m_limits));
}

void StimulusModel::onZoomOut()
{
    // The zoom and shift rules are not given the limits; setSweepRange() pulls their result back
    // into the device's range.
    setRangeAndTail(zoomOutRange(m_startMHz, m_stopMHz));
}

void StimulusModel::onZoomIn()
{
    setRangeAndTail(zoomInRange(m_startMHz, m_stopMHz));
}

void StimulusModel::onShiftLeft()
{
    setRangeAndTail(shiftRange(m_startMHz, m_stopMHz, -1));
}

void StimulusModel::onShiftRight()
{
    setRangeAndTail(shiftRange(m_startMHz, m_stopMHz, 1));
}

void StimulusModel::onBandPreset(double lowHz, double highHz, bool usableMax)
{
    BandPreset preset;
    preset.lowHz = lowHz;
    preset.highHz = highHz;
    preset.usableMax = usableMax;
    // The preset comes in hertz and its range goes out in MHz, the unit of the fields.
    setRangeAndTail(bandPresetRangeMHz(preset, m_limits));
}

void StimulusModel::onPointsChanged(int value)
{
    const int points = std::clamp(value, minPoints, m_limits.maxPoints);
    if (points != m_points) {
        m_points = points;
        emit pointsChanged(m_points);
    }
    // Sent even when the clamped count is the old one, so a listener may see edited() without a
    // pointsChanged() before it.
    emit hintsChanged();
    emit edited();
}

void StimulusModel::onSweepModeChanged(int mode)
{
    if (mode != m_mode) {
        m_mode = mode;
        emit modeChanged(m_mode);
    }
    // CW closes the range onto the CW frequency. Linear opens it again only from zero span: after
    // a sweep of 10 to 900 and CW at 435, the rule is given 435 and the remembered span of 890. A
    // linear choice with a real span keeps its range.
    if (mode == SweepCw) {
        setSweepRange(m_cwMHz, m_cwMHz);
    } else if (mode == SweepLogarithmic) {
        emit logAxisRequested(true);
    } else if (mode == SweepLinear && std::abs(m_stopMHz - m_startMHz) < zeroSpanMHz) {
        const auto range = linearFromZeroSpanRange(m_startMHz, m_lastSpanMHz, m_limits);
        setSweepRange(range.first, range.second);
    }
    emit hintsChanged();
    emit edited();
}

void StimulusModel::onCwEdited(double value)
{
    const double cw = fieldValue(std::clamp(value, m_limits.minMHz(), m_limits.maxMHz()));
    if (cw != m_cwMHz) {
        m_cwMHz = cw;
        emit cwChanged(m_cwMHz);
    }
    // Outside CW mode the value is only remembered, for the next switch to CW; the sweep range
    // does not move.
    if (m_mode == SweepCw)
        setSweepRange(cw, cw);
}

const QList<int> &StimulusModel::averagingChoices()
{
    // Also the list applyProfile() accepts from: a stored averaging of 3 leaves the current one in
    // force.
    static const QList<int> choices{1, 2, 4, 8, 16, 32};
    return choices;
}

void StimulusModel::setAveraging(int averaging)
{
    if (averaging == m_averaging)
        return;
    m_averaging = averaging;
    emit averagingChanged(m_averaging);
}

// --- Settings profile ---------------------------------------------------------------

void StimulusModel::collectProfile(SettingsProfile &p) const
{
    p.startMHz = startMHz();
    p.stopMHz = stopMHz();
    p.points = points();
    p.mode = mode();
    p.avg = averaging();
    p.cwMHz = cwMHz();
}

void StimulusModel::applyProfile(const SettingsProfile &p, bool)
{
    constexpr int lastSweepMode = 2;
    // The mode and averaging run their own handlers, as a choice in their
    // combos would. The CW frequency goes in before the mode, so that a CW
    // profile does not range to the old CW frequency.
    setSweepRange(p.startMHz, p.stopMHz);
    // Compared first because the handler emits edited() even for an unchanged count; a stored
    // count outside the limits is clamped there.
    if (p.points != points())
        onPointsChanged(p.points);
    if (p.cwMHz != cwMHz())
        onCwEdited(p.cwMHz);
    // A mode outside 0 to 2 is ignored. Example: the window is in CW and the profile is linear, 10
    // to 900 with CW at 100. The CW edit closes the range to 100, this call opens a span of 890
    // from there, and the range call below restores 10 to 900.
    if (p.mode >= 0 && p.mode <= lastSweepMode && p.mode != mode())
        onSweepModeChanged(p.mode);
    // A window that swept CW ranged to the new CW frequency above, and
    // leaving CW opened a span around it: a swept profile keeps its range.
    if (mode() != SweepCw)
        setSweepRange(p.startMHz, p.stopMHz);
    if (averagingChoices().contains(p.avg))
        setAveraging(p.avg);
}
