/*
 * Tests one trace against an upper and a lower limit line and hands lines, verdict and note on in
 * one display record. Slots that toggle, pick a trace or edit points change the members and then
 * run the read-out, which settles the tested trace, compares units, tests the drawn values and
 * emits the record. Both lines share one unit, taken when points first appear and dropped once
 * both are empty. Loading a profile takes two steps: applying it only stores the limits, and the
 * read-out follows in profileApplied().
 */
#include "workflow/models/limitlines.h"

#include "core/memorymath.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "workflow/models/displaymodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/drawnmemories.h"
#include "workflow/rules/settingsprofile.h"

QString limitUnitOf(int format)
{
    // A polar format is looked up as LogMag, so its limits share a unit with those of a plain
    // LogMag trace and survive a switch between the two.
    const TraceFormatInfo &info = traceFormatInfo(traceFormatInfo(format).polar ? int(TraceFormat::LogMag) : format);
    return info.unit.isEmpty() ? info.name : info.unit;
}

QString limitUnitSuffix(const QString &unit)
{
    // A unit string that is really the name of a unitless format matches here and gives no suffix;
    // any other string comes back unchanged.
    for (const TraceFormatInfo &info : traceFormats()) {
        if (info.unit.isEmpty() && info.name == unit)
            return QString();
    }
    return unit;
}

LimitLines::LimitLines(DisplayModel *display, const MeasuredSweepSource *sweep, StimulusModel *stimulus,
                       QObject *parent)
    : QObject(parent),
      m_model(display),
      m_sweep(sweep),
      m_stimulus(stimulus)
{
}

QString LimitLines::testedUnit() const
{
    // The index may point past the list after traces were removed, so it is checked on each call
    // and an empty unit stands for no trace.
    const QList<TraceSettings> &traces = m_model->traces;
    if (m_limitTrace < 0 || m_limitTrace >= traces.size())
        return QString();
    return limitUnitOf(traces[m_limitTrace].format);
}

QString LimitLines::valueUnit() const
{
    return limitUnitSuffix(m_unit.isEmpty() ? testedUnit() : m_unit);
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

// Stores the limits without testing them; the caller runs the read-out afterwards.
void LimitLines::setLimits(bool enabled, int traceIndex, const LimitLine &upper, const LimitLine &lower,
                           const QString &unit)
{
    m_limitTestEnabled = enabled;
    m_limitTrace = traceIndex;
    m_upperLimit = upper;
    m_lowerLimit = lower;
    // Needs the trace index and both lines set above, because linesEmpty() and testedUnit() read
    // them. If no such trace exists the unit stays empty, and the read-out fills it in later.
    m_unit = linesEmpty() ? QString() : unit.isEmpty() ? testedUnit() : unit;
    emit linesChanged();
}

void LimitLines::onAddLimitPoint(bool upper)
{
    // The first point fixes the unit the lines are entered in.
    if (linesEmpty())
        m_unit = testedUnit();
    LimitLine &line = mutableLine(upper);
    LimitPoint point;
    // Half the sum of the two ends, times 1e6 for Hz: 100 and 200 MHz give 300 * 500000 =
    // 150000000 Hz, which is 150 MHz.
    point.frequencyHz = (m_stimulus->startMHz() + m_stimulus->stopMHz()) * 500000.0;
    point.value = line.isEmpty() ? 0.0 : line.last().value;
    line.append(point);
    emit linesChanged();
    updateTraceReadout();
}

void LimitLines::onLimitPointFrequencyEdited(bool upper, int point, double mhz)
{
    // Edits a point in place without linesChanged(), so the editors are not rebuilt while a value
    // is being entered in them. An index outside the line is ignored.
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
    // With the last point of both lines gone the unit is free again, and the next first point
    // takes that of the trace tested then.
    if (linesEmpty())
        m_unit.clear();
    emit linesChanged();
    updateTraceReadout();
}

void LimitLines::updateTraceReadout(const QList<SweepPoint> &sweep)
{
    const QList<TraceSettings> &traces = m_model->traces;
    QStringList items;
    QList<int> data;
    // Lists traces on a chart in a non-polar format. Text and index are appended together, so
    // position n in one list belongs to position n in the other.
    for (int i = 0; i < traces.size(); ++i) {
        const TraceSettings &t = traces[i];
        if (t.chart < 0 || traceFormatInfo(t.format).polar)
            continue;
        items << QStringLiteral("TR%1 %2").arg(i + 1).arg(traceFormatInfo(t.format).name);
        data << i;
    }
    bool itemsChanged = items != m_traceItems || data != m_traceItemData;
    m_traceItems = items;
    m_traceItemData = data;
    // A test trace taken off every chart gives way to the first listed one;
    // a trace on a chart in a polar format stays the test trace unlisted.
    const bool shown = m_limitTrace >= 0 && m_limitTrace < traces.size() && traces[m_limitTrace].chart >= 0;
    // If trace 0 is on no chart and the first listed one is 2, the test moves to 2. With nothing
    // listed the old index stays.
    if (!shown && !data.isEmpty()) {
        m_limitTrace = data.first();
        itemsChanged = true;
    }
    if (itemsChanged)
        emit traceItemsChanged();

    // The result and the note start fresh on each pass, so an earlier verdict does not outlive a
    // disabled test, a unit mismatch or an empty sweep.
    const bool active = m_limitTestEnabled && !linesEmpty();
    m_result = LimitTestResult();
    m_display.note = UiText();
    if (active && m_limitTrace >= 0 && m_limitTrace < traces.size()) {
        const QString unit = testedUnit();
        // Points entered before there was a trace to test are in its unit.
        if (m_unit.isEmpty())
            m_unit = unit;
        if (unit != m_unit) {
            // Values entered in one unit mean nothing in another: neither
            // drawn nor tested until the trace reads in the lines' unit again.
            m_display.note =
                UiText::translated(QStringLiteral("Limits in {0}, trace in {1}: not tested"), {m_unit, unit});
        } else if (!sweep.isEmpty()) {
            // What the chart draws for the trace, memory math included.
            const QList<double> values =
                drawnTraceValues(sweep,
                                 drawnMemories(m_model->traces, m_model->memories, m_sweep->shownCorrection(),
                                               {m_limitTrace}, sweep.size()),
                                 traces[m_limitTrace]);
            QList<double> frequencies;
            frequencies.reserve(sweep.size());
            for (const SweepPoint &p : sweep)
                frequencies.append(p.frequency);
            m_result = limitTest(values, frequencies, m_upperLimit, m_lowerLimit);
        }
    }
    // Stays true on a unit mismatch as well; the note is what tells the charts that the lines do
    // not apply.
    m_display.active = active;
    m_display.traceNumber = m_limitTrace + 1;
    m_display.upper = m_upperLimit;
    m_display.lower = m_lowerLimit;
    m_display.pass = m_result.pass;
    m_display.violations = m_result.violations;
    emit limitDisplayChanged(m_display);
}

void LimitLines::updateTraceReadout()
{
    // With the test off an empty sweep is passed: the trace list and the display are still brought
    // up to date, but no values are computed.
    updateTraceReadout(m_limitTestEnabled ? m_sweep->measuredSweep().corrected : QList<SweepPoint>());
}

void LimitLines::readOut(const MeasuredSweep &sweep)
{
    if (sweep.readout)
        updateTraceReadout(sweep.corrected);
}

// --- Settings profile ---------------------------------------------------------------

void LimitLines::collectProfile(SettingsProfile &p) const
{
    p.limitEnabled = limitTestEnabled();
    p.limitTrace = limitTrace();
    p.limitUpper = upperLimit();
    p.limitLower = lowerLimit();
    p.limitUnit = linesUnit();
}

void LimitLines::applyProfile(const SettingsProfile &p, bool)
{
    setLimits(p.limitEnabled, p.limitTrace, p.limitUpper, p.limitLower, p.limitUnit);
}

void LimitLines::profileApplied()
{
    updateTraceReadout();
}

void LimitLines::resetFamily(DeviceKind)
{
    // Switches the test off, selects trace 0 and empties both lines, which clears the unit too.
    // The display record keeps its old content until the next read-out.
    setLimits(false, 0, {}, {});
}
