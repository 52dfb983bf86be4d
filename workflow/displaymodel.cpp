/*
 * Holds the display settings and announces changes made through its setters by signal. The
 * constructor gives the trace and memory lists their full size, and the other methods read them by
 * position. The lists are public, so changing them directly sends no signal.
 */
#include "workflow/displaymodel.h"

#include "core/traceformat.h"
#include "workflow/settingsprofile.h"

namespace {

constexpr int impedanceYAxis = 2;
constexpr int lowPassStepMode = 1;

} // namespace

DisplayModel::DisplayModel(QObject *parent) : QObject(parent)
{
    const SettingsProfile defaults = defaultSettingsProfile();
    for (int i = 0; i < traceCount; ++i) {
        TraceSettings t;
        const ProfileTraceEntry &entry = defaults.traces[i];
        t.sParam = entry.sParam;
        t.format = entry.format;
        t.chart = entry.chart;
        t.colour = QColor(entry.colour);
        // The scale depends on the format, so the format has to be assigned first.
        const TraceScale scale = defaultTraceScale(t.format);
        t.autoScale = scale.autoScale;
        t.perDiv = scale.perDivision;
        t.ref = scale.referenceValue;
        t.refPos = scale.referencePosition;
        traces.append(t);
    }
    for (int i = 0; i < memorySlots; ++i)
        memories.append(QList<SweepPoint>());
}

int DisplayModel::activeFormat() const
{
    return (m_activeTrace >= 0 && m_activeTrace < traces.size()) ? traces[m_activeTrace].format : 0;
}

void DisplayModel::setActiveTrace(int traceNumber)
{
    if (traceNumber < 1 || traceNumber > traces.size())
        return;
    // Stored from 0 but signalled from 1: trace 3 is kept as index 2 and announced as 3. Choosing
    // the current trace again still emits.
    m_activeTrace = traceNumber - 1;
    emit activeTraceChanged(traceNumber);
}

QList<TraceSettings> DisplayModel::tracesForSlot(int slot) const
{
    QList<TraceSettings> out;
    for (int i = 0; i < traces.size(); ++i) {
        if (traces[i].chart != slot)
            continue;
        TraceSettings copy = traces[i];
        // Numbered by position among all traces, not within the slot: a chart holding the third
        // and fifth traces shows 3 and 5. Only the copy is changed.
        copy.traceNumber = i + 1;
        out.append(copy);
    }
    return out;
}

OverlaySweeps DisplayModel::overlaySweeps() const
{
    OverlaySweeps out;
    for (int i = 0; i < referenceSweeps.size(); ++i) {
        // Choices and colours may be shorter than the sweeps; missing entries mean both curves and
        // an invalid colour. A sweep that is off is left out of all three output lists, so their
        // indexes keep matching.
        const int choice = i < referenceChoices.size() ? referenceChoices[i] : ReferenceShow::Both;
        if (choice == ReferenceShow::Off)
            continue;
        out.sweeps.append(referenceSweeps[i]);
        out.colours.append(i < referenceColours.size() ? referenceColours[i] : QColor());
        out.masks.append(referenceOverlayMask(choice));
    }
    return out;
}

void DisplayModel::setSmithReadoutMode(int mode)
{
    m_smithReadoutMode = mode;
    emit smithReadoutChanged(mode);
}

void DisplayModel::setSmithAdmittance(bool on)
{
    m_smithAdmittance = on;
    emit smithAdmittanceChanged(on);
}

void DisplayModel::setLogX(bool on)
{
    m_logX = on;
    emit logXChanged(on);
}

void DisplayModel::setTimeDomain(const TimeDomainSettings &settings)
{
    m_timeDomain = settings;
    // Set before the signal, because timeDomain() returns null until then.
    m_timeDomainSet = true;
    emit timeDomainChanged();
}

void DisplayModel::onTimeDomainYAxisChanged(int yAxis)
{
    // Edits a copy, so axis and mode change together under one signal. Axis 2 with mode 0 becomes
    // mode 1; going back to another axis leaves the mode at 1.
    TimeDomainSettings td = m_timeDomain;
    td.yAxis = yAxis;
    if (yAxis == impedanceYAxis && td.mode != lowPassStepMode)
        td.mode = lowPassStepMode;
    setTimeDomain(td);
}
