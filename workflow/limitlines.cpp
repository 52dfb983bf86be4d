/*
 * Keeps the limit test's settings (whether it runs, which trace it tests, the upper and lower
 * lines) and turns a sweep into a pass or fail with its violations. The edit slots change one
 * setting and end in updateTraceReadout(), which corrects the last raw sweep and hands it to the
 * overload that does the work. That overload rebuilds the list of selectable traces, replaces a
 * test trace that is on no chart, runs the test and emits a snapshot for display. setLimits()
 * stands apart: it stores and emits linesChanged(), and the result stays as it was until the next
 * readout update.
 */
#include "workflow/limitlines.h"

#include "core/traceformat.h"
#include "core/tracemath.h"
#include "workflow/calibrationsession.h"
#include "workflow/displaymodel.h"
#include "workflow/stimulusmodel.h"
#include "workflow/sweepcontrol.h"

namespace {

// Polar traces are tested on their magnitude in dB.
int testedFormat(int format)
{
    return traceFormatInfo(format).polar ? int(TraceFormat::LogMag) : format;
}

} // namespace

LimitLines::LimitLines(DisplayModel *display, SweepControl *sweep, StimulusModel *stimulus,
                       CalibrationSession *calibration, QObject *parent)
    : QObject(parent),
      m_model(display),
      m_sweep(sweep),
      m_stimulus(stimulus),
      m_calibration(calibration)
{
}

QString LimitLines::valueUnit() const
{
    // m_limitTrace is stored unchecked by its setters and can outlive a shorter trace list, so its
    // range is tested before each use as an index.
    const QList<TraceSettings> &traces = m_model->traces;
    if (m_limitTrace < 0 || m_limitTrace >= traces.size())
        return QString();
    return traceFormatInfo(testedFormat(traces[m_limitTrace].format)).unit;
}

void LimitLines::onLimitTestToggled(bool on)
{
    m_limitTestEnabled = on;
    updateTraceReadout();
}

void LimitLines::onLimitTraceChanged(int traceIndex)
{
    m_limitTrace = traceIndex;
    updateTraceReadout();
}

void LimitLines::setLimits(bool enabled, int traceIndex, const LimitLine &upper, const LimitLine &lower)
{
    m_limitTestEnabled = enabled;
    m_limitTrace = traceIndex;
    m_upperLimit = upper;
    m_lowerLimit = lower;
    emit linesChanged();
}

void LimitLines::onAddLimitPoint(bool upper)
{
    LimitLine &line = mutableLine(upper);
    LimitPoint point;
    // The centre of the stimulus range in Hz: half the sum of two MHz values, times 1e6. For 100
    // and 300 MHz that is 400 * 500000 = 200 MHz.
    point.frequencyHz = (m_stimulus->startMHz() + m_stimulus->stopMHz()) * 500000.0;
    // Repeating the last value continues the line level; the first point of an empty line starts
    // at 0.
    point.value = line.isEmpty() ? 0.0 : line.last().value;
    line.append(point);
    emit linesChanged();
    updateTraceReadout();
}

void LimitLines::onLimitPointFrequencyEdited(bool upper, int point, double mhz)
{
    LimitLine &line = mutableLine(upper);
    if (point < 0 || point >= line.size())
        return;
    line[point].frequencyHz = mhz * 1e6;
    updateTraceReadout();
}

void LimitLines::onLimitPointValueEdited(bool upper, int point, double value)
{
    LimitLine &line = mutableLine(upper);
    if (point < 0 || point >= line.size())
        return;
    line[point].value = value;
    updateTraceReadout();
}

void LimitLines::onRemoveLimitPoint(bool upper, int point)
{
    LimitLine &line = mutableLine(upper);
    if (point < 0 || point >= line.size())
        return;
    line.removeAt(point);
    emit linesChanged();
    updateTraceReadout();
}

void LimitLines::updateTraceReadout(const QList<SweepPoint> &sweep)
{
    // The list of choices is brought up to date first, even for an empty sweep, because the test
    // below needs a test trace that is still on a chart.
    const QList<TraceSettings> &traces = m_model->traces;
    QStringList items;
    QList<int> data;
    for (int i = 0; i < traces.size(); ++i) {
        const TraceSettings &t = traces[i];
        if (t.chart < 0 || traceFormatInfo(t.format).polar)
            continue;
        items << QStringLiteral("TR%1 %2").arg(i + 1).arg(traceFormatInfo(t.format).name);
        // Holds the index in the full trace list, which differs from the position in this list
        // once a trace has been skipped.
        data << i;
    }
    bool itemsChanged = items != m_traceItems || data != m_traceItemData;
    m_traceItems = items;
    m_traceItemData = data;
    // A test trace taken off every chart gives way to the first listed one;
    // a trace on a chart in a polar format stays the test trace unlisted.
    const bool shown = m_limitTrace >= 0 && m_limitTrace < traces.size() && traces[m_limitTrace].chart >= 0;
    if (!shown && !data.isEmpty()) {
        m_limitTrace = data.first();
        itemsChanged = true;
    }
    if (itemsChanged)
        emit traceItemsChanged();

    const bool active = m_limitTestEnabled && (!m_upperLimit.isEmpty() || !m_lowerLimit.isEmpty());
    // Cleared before the test, so that an inactive test or an empty sweep does not keep showing
    // the violations of an earlier one.
    m_result = LimitTestResult();
    if (active && !sweep.isEmpty() && m_limitTrace >= 0 && m_limitTrace < traces.size()) {
        const TraceSettings &t = traces[m_limitTrace];
        // Polar traces are converted to dB here, the same mapping that valueUnit() uses, so values
        // and unit agree.
        const QList<double> values = traceValuesForParam(sweep, t.sParam, testedFormat(t.format));
        QList<double> frequencies;
        frequencies.reserve(sweep.size());
        for (const SweepPoint &p : sweep)
            frequencies.append(p.frequency);
        m_result = limitTest(values, frequencies, m_upperLimit, m_lowerLimit);
    }
    m_display.active = active;
    // Counts from 1 as the trace names do; with no test trace (-1) it becomes 0.
    m_display.traceNumber = m_limitTrace + 1;
    m_display.upper = m_upperLimit;
    m_display.lower = m_lowerLimit;
    m_display.pass = m_result.pass;
    m_display.violations = m_result.violations;
    emit limitDisplayChanged(m_display);
}

void LimitLines::updateTraceReadout()
{
    // With the test off the correction is skipped: the empty sweep still refreshes the trace list
    // and publishes an inactive display.
    updateTraceReadout(m_limitTestEnabled ? m_calibration->correctedSweep(m_sweep->lastRawSweep(), true)
                                          : QList<SweepPoint>());
}
