/*
 * Holds what the charts draw: the traces with their scales, the memory sweeps, the imported
 * reference sweeps, the time-domain settings and the chart layout. Edits check their index, change
 * the state and then signal, trace edits through traceEdited. On a device that measures one
 * direction, traces may show a substitute S-parameter; m_beforeOneDirection keeps the original,
 * which rebuildTraceParams puts back and storedTrace hands to the profile. The four reference
 * lists run in parallel and are changed together. A profile replaces the traces in one step, and
 * the chart rebuild is requested separately by profileApplied.
 */
#include "workflow/models/displaymodel.h"

#include "core/touchstone.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "workflow/rules/displayrules.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/userprompts.h"
#include "workflow/storage/touchstonefile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int impedanceYAxis = 2;
// The mode that onTimeDomainYAxisChanged switches to for the impedance axis.
constexpr int lowPassStepMode = 1;
// Slots run from 0 to 3; a trace with chart -1 is in none of them.
constexpr int maxChartSlot = 3;
// Used as the upper bound in setMemoryMath, so this has to stay the mode with the highest number.
constexpr int lastMathMode = MemoryMath::NormalisedToPeak;
// The eight chart layouts are numbered 0..7.
constexpr int lastChartLayout = 7;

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
        // Called once the format is set. The scale comes from here and not from the scale fields
        // of the default profile.
        applyDefaultScale(t);
        traces.append(t);
    }
    // The slots exist from the start as empty sweeps, because storeMemory rejects an index past
    // the end of the list.
    for (int i = 0; i < memorySlots; ++i)
        memories.append(QList<SweepPoint>());
}

int DisplayModel::activeFormat() const
{
    // Falls back to 0 when no valid trace is active.
    return activeValid() ? traces[m_activeTrace].format : 0;
}

void DisplayModel::setActiveTrace(int traceNumber)
{
    if (traceNumber < 1 || traceNumber > traces.size())
        return;
    // Trace numbers count from 1 and the stored index from 0, so trace 1 is index 0.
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
        // The position in the returned list no longer tells which trace this is, so the copy
        // carries its number: if indexes 0 and 3 are in the slot, the copies are numbered 1 and 4.
        copy.traceNumber = i + 1;
        out.append(copy);
    }
    return out;
}

OverlaySweeps DisplayModel::overlaySweeps() const
{
    OverlaySweeps out;
    for (int i = 0; i < referenceSweeps.size(); ++i) {
        // The sweep list sets the count; a missing choice counts as Both and a missing colour
        // becomes an invalid QColor.
        const int choice = i < referenceChoices.size() ? referenceChoices[i] : ReferenceShow::Both;
        if (choice == ReferenceShow::Off)
            continue;
        // One entry goes into each of the three lists, so they stay aligned although hidden
        // references are skipped.
        out.sweeps.append(referenceSweeps[i]);
        out.colours.append(i < referenceColours.size() ? referenceColours[i] : QColor());
        out.masks.append(referenceOverlayMask(choice));
    }
    return out;
}

void DisplayModel::traceEdited(int index, bool chartsToo, bool readoutsToo)
{
    // The order is fixed: the single trace first, then the charts if asked for, then the traces as
    // a whole, then the readouts. The trace must already be changed, since directly connected
    // receivers run during the emit.
    emit traceChanged(index);
    if (chartsToo)
        emit traceChartsChanged();
    emit tracesChanged();
    if (readoutsToo)
        emit readoutsChanged();
}

void DisplayModel::setTraceSParam(int index, int sParam)
{
    // Checked against what the present device offers, so a direction it cannot measure is not
    // accepted.
    if (!validTrace(index) || !offeredSParams(m_traceParamsTwoPort).contains(sParam))
        return;
    TraceSettings &t = traces[index];
    t.sParam = sParam;
    // Chosen by the user: this is what the trace stores now.
    if (index < m_beforeOneDirection.size())
        m_beforeOneDirection[index].reset();
    // A format that does not suit the new S-parameter falls back to LogMag, with a new scale
    // because the old one belonged to the other format. A format that still suits keeps its scale.
    if (!traceFormatOffered(sParam, t.format)) {
        t.format = TraceFormat::LogMag;
        applyDefaultScale(t);
    }
    traceEdited(index, false);
}

void DisplayModel::setTraceFormat(int index, int format)
{
    if (!validTrace(index) || !traceFormatOffered(traces[index].sParam, format))
        return;
    TraceSettings &t = traces[index];
    t.format = format;
    // The old scale was in the units of the old format; decibels per division mean nothing on a
    // phase trace.
    applyDefaultScale(t);
    // What is shown now counts as the user's choice, so no earlier state is put back over it
    // later.
    if (index < m_beforeOneDirection.size())
        m_beforeOneDirection[index].reset();
    traceEdited(index, true);
}

void DisplayModel::setTraceChart(int index, int chart)
{
    // -1 is accepted and takes the trace off the charts: tracesForSlot then finds it in no slot
    // from 0 to 3.
    if (!validTrace(index) || chart < -1 || chart > maxChartSlot)
        return;
    traces[index].chart = chart;
    traceEdited(index, true);
}

void DisplayModel::setTraceColour(int index, const QColor &colour)
{
    // An invalid colour changes nothing, so pickTraceColour can pass on whatever the prompt
    // returned.
    if (!validTrace(index) || !colour.isValid())
        return;
    traces[index].colour = colour;
    traceEdited(index, false);
}

void DisplayModel::pickTraceColour(int index)
{
    if (!validTrace(index) || !m_prompts)
        return;
    setTraceColour(index, m_prompts->chooseColour(traces[index].colour));
}

void DisplayModel::autoScaleOnce()
{
    if (!activeValid())
        return;
    // Only raises the flag and signals; no scale is computed here.
    traces[m_activeTrace].autoScale = true;
    traceEdited(m_activeTrace, false, false);
}

void DisplayModel::defaultScale()
{
    if (!activeValid())
        return;
    applyDefaultScale(traces[m_activeTrace]);
    traceEdited(m_activeTrace, false, false);
}

void DisplayModel::setActiveTraceScale(bool autoScale, double perDiv, double ref, double refPos)
{
    if (!activeValid())
        return;
    TraceSettings &t = traces[m_activeTrace];
    t.autoScale = autoScale;
    // The three numbers are taken together or not at all, so a scale that cannot be drawn leaves
    // the old one in place. The automatic flag is taken either way.
    if (drawableScale(perDiv, ref, refPos)) {
        t.perDiv = perDiv;
        t.ref = ref;
        t.refPos = refPos;
    }
    traceEdited(m_activeTrace, false, false);
}

void DisplayModel::onTraceScaleChanged(int traceNumber, bool autoOn, double perDiv, double ref)
{
    if (traceNumber < 1 || traceNumber > traces.size())
        return;
    // The trace whose scale was changed becomes the active one, and m_activeTrace is its index
    // from here on.
    setActiveTrace(traceNumber);
    TraceSettings &t = traces[m_activeTrace];
    t.autoScale = autoOn;
    // No reference position comes with this change, so the new values are tested together with the
    // one the trace already has.
    if (drawableScale(perDiv, ref, t.refPos)) {
        t.perDiv = perDiv;
        t.ref = ref;
    }
    traceEdited(m_activeTrace, false, false);
}

void DisplayModel::rebuildTraceParams(bool deviceOpen, bool twoPort)
{
    const bool all = allSParamsOffered(deviceOpen, twoPort);
    // Acts only when the offered set really changes; a repeated call with the same kind of device
    // touches no trace.
    if (all == m_traceParamsTwoPort)
        return;
    m_traceParamsTwoPort = all;
    bool changed = false;
    // Gives each trace an entry, which showOneDirection relies on. New entries are empty and
    // existing ones are kept.
    m_beforeOneDirection.resize(traces.size());
    for (int i = 0; i < traces.size(); ++i) {
        if (!all) {
            // The call stands left of the || on purpose: the other way round, the first changed
            // trace would stop the remaining ones from being converted.
            changed = showOneDirection(i) || changed;
            continue;
        }
        // Back on a two-port device: what the trace stores, unless the user
        // chose another S-parameter meanwhile.
        std::optional<TraceSettings> &before = m_beforeOneDirection[i];
        TraceSettings &t = traces[i];
        // Restores only if the trace still shows the substitute for its stored S-parameter; any
        // other value means it was changed since.
        if (before && t.sParam == offeredSParam(before->sParam, false)) {
            t.sParam = before->sParam;
            t.format = before->format;
            t.perDiv = before->perDiv;
            t.ref = before->ref;
            t.refPos = before->refPos;
            t.autoScale = before->autoScale;
            changed = true;
        }
        // Cleared whether restored or not, so the next one-direction device starts from the trace
        // as it is then.
        before.reset();
    }
    // The new choices are announced before the traces that use them.
    emit traceParamsChanged();
    if (changed) {
        emit tracesChanged();
        emit readoutsChanged();
    }
}

// Switches the trace to an S-parameter a one-direction device offers and returns whether it
// changed anything. The caller must have sized m_beforeOneDirection first.
bool DisplayModel::showOneDirection(int index)
{
    TraceSettings &t = traces[index];
    const int offered = offeredSParam(t.sParam, false);
    if (offered == t.sParam)
        return false;
    // Only the first switch is recorded; a second one must not overwrite the original with an
    // already substituted trace.
    if (!m_beforeOneDirection[index])
        m_beforeOneDirection[index] = t;
    t.sParam = offered;
    if (!traceFormatOffered(offered, t.format)) {
        t.format = TraceFormat::LogMag;
        applyDefaultScale(t);
    }
    return true;
}

TraceSettings DisplayModel::storedTrace(int index) const
{
    // value() gives a default trace for an index out of range, where operator[] would not be
    // allowed.
    TraceSettings t = traces.value(index);
    if (index < 0 || index >= m_beforeOneDirection.size() || !m_beforeOneDirection[index])
        return t;
    const TraceSettings &before = *m_beforeOneDirection[index];
    // Only the S-parameter, the format and the scale come from the saved state; chart, colour and
    // memory settings are those of the live trace.
    t.sParam = before.sParam;
    t.format = before.format;
    t.perDiv = before.perDiv;
    t.ref = before.ref;
    t.refPos = before.refPos;
    t.autoScale = before.autoScale;
    return t;
}

void DisplayModel::storeMemory(int slot, const QList<SweepPoint> &rawSweep)
{
    if (slot < 0 || slot >= memories.size())
        return;
    memories[slot] = rawSweep;
    emit memoriesChanged();
    emit readoutsChanged();
}

void DisplayModel::clearMemory(int slot)
{
    if (slot < 0 || slot >= memories.size())
        return;
    // Empties the sweep but keeps its place in the list, so the other slots keep their numbers.
    memories[slot].clear();
    emit memoriesChanged();
    emit readoutsChanged();
}

void DisplayModel::setMemorySlot(int slot)
{
    if (!activeValid() || slot < -1 || slot >= memories.size())
        return;
    TraceSettings &t = traces[m_activeTrace];
    t.memorySlot = slot;
    // Slot -1 means no memory, and math without a memory sweep has no second operand.
    if (slot < 0)
        t.mathMode = MemoryMath::None;
    traceEdited(m_activeTrace, false);
}

void DisplayModel::setMemoryMath(int mode)
{
    if (!activeValid() || mode < MemoryMath::None || mode > lastMathMode)
        return;
    traces[m_activeTrace].mathMode = mode;
    traceEdited(m_activeTrace, false);
}

void DisplayModel::importReference()
{
    if (!m_prompts)
        return;
    const UiText title = UiText::translated(QStringLiteral("Import reference"));
    const QString path = m_prompts->openFileName(title, QString(), QStringLiteral("Touchstone (*.s1p *.s2p)"));
    if (path.isEmpty())
        return;
    QList<SweepPoint> sweep;
    QString error;
    const TouchstoneFileRead read = readTouchstoneFile(path, &sweep, &error);
    // A file that cannot be opened only gives a status line; one that opens but is refused gets a
    // warning with the reader's own text.
    if (read == TouchstoneFileRead::CannotOpen) {
        emit statusText(UiText::translated(QStringLiteral("Cannot open {0}"), {path}));
        return;
    }
    if (read == TouchstoneFileRead::Refused) {
        m_prompts->warn(title, UiText::verbatim(error));
        return;
    }
    addReference(path, sweep);
}

void DisplayModel::addReference(const QString &path, const QList<SweepPoint> &sweep)
{
    // When full, the oldest reference goes, from all four lists. With a maximum of 3 and A, B, C
    // loaded, adding D leaves B, C, D.
    if (referenceSweeps.size() >= maxReferences) {
        referenceSweeps.removeFirst();
        if (!referenceColours.isEmpty())
            referenceColours.removeFirst();
        if (!referenceNames.isEmpty())
            referenceNames.removeFirst();
        if (!referenceChoices.isEmpty())
            referenceChoices.removeFirst();
    }
    referenceSweeps.append(sweep);
    // The sweep is already appended, so the number passed starts at 1 for the first reference.
    referenceColours.append(referenceColour(int(referenceSweeps.size())));
    referenceNames.append(QFileInfo(path).fileName());
    referenceChoices.append(referenceChoiceForFile(path));
    emit referencesChanged();
    emit overlaysChanged();
}

void DisplayModel::setReferenceName(int index, const QString &name)
{
    if (index >= 0 && index < referenceNames.size())
        referenceNames[index] = name;
}

void DisplayModel::setReferenceChoice(int index, int choice)
{
    if (index < 0 || index >= referenceChoices.size())
        return;
    referenceChoices[index] = choice;
    emit overlaysChanged();
}

void DisplayModel::setReferenceColour(int index, const QColor &colour)
{
    if (index < 0 || index >= referenceColours.size() || !colour.isValid())
        return;
    referenceColours[index] = colour;
    emit referenceChanged(index);
    emit overlaysChanged();
}

void DisplayModel::pickReferenceColour(int index)
{
    if (index < 0 || index >= referenceColours.size() || !m_prompts)
        return;
    setReferenceColour(index, m_prompts->chooseColour(referenceColours[index]));
}

void DisplayModel::removeReference(int index)
{
    // The sweep list decides which indexes exist; the others are checked one by one since they may
    // be shorter, which overlaySweeps allows for as well.
    if (index < 0 || index >= referenceSweeps.size())
        return;
    referenceSweeps.removeAt(index);
    if (index < referenceColours.size())
        referenceColours.removeAt(index);
    if (index < referenceNames.size())
        referenceNames.removeAt(index);
    if (index < referenceChoices.size())
        referenceChoices.removeAt(index);
    // Sent after all four lists have been shortened, so a receiver does not see them out of step.
    emit referencesChanged();
    emit overlaysChanged();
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
    // Also set for changes made through onTimeDomainYAxisChanged and familyReset, as both go
    // through this method.
    m_timeDomainSet = true;
    emit timeDomainChanged();
}

void DisplayModel::onTimeDomainYAxisChanged(int yAxis)
{
    TimeDomainSettings td = m_timeDomain;
    td.yAxis = yAxis;
    // Impedance along the line is read from the step response, so choosing that axis forces the
    // mode. Choosing another axis later does not bring the former mode back.
    if (yAxis == impedanceYAxis && td.mode != lowPassStepMode)
        td.mode = lowPassStepMode;
    setTimeDomain(td);
}

void DisplayModel::storeChartSlots(int layout, const std::array<int, 4> &kinds)
{
    // An unknown layout is pulled into range: 9 becomes 7 and -1 becomes 0. Nothing is signalled
    // here; the charts follow on requestChartRebuild.
    m_chartLayout = std::clamp(layout, 0, lastChartLayout);
    m_chartSlotKinds = kinds;
}

void DisplayModel::requestChartRebuild()
{
    emit chartRebuildRequested();
}

void DisplayModel::replaceTraces(const QList<TraceSettings> &newTraces)
{
    traces = newTraces;
    // What the new traces store is kept while a one-direction device shows
    // them otherwise.
    m_beforeOneDirection.clear();
    m_beforeOneDirection.resize(traces.size());
    // The new traces may name S-parameters the present device lacks, so they are converted at
    // once, with the originals recorded in the entries just emptied.
    if (!m_traceParamsTwoPort) {
        for (int i = 0; i < traces.size(); ++i)
            showOneDirection(i);
    }
    // The new list can be shorter than the old one; an index past its end falls back to the first
    // trace.
    if (!activeValid())
        m_activeTrace = 0;
    for (int i = 0; i < traces.size(); ++i)
        emit traceChanged(i);
    emit tracesChanged();
    emit readoutsChanged();
}

void DisplayModel::clearViews()
{
    memories.clear();
    // The empty slots are put back, so the list keeps its fixed length.
    for (int i = 0; i < memorySlots; ++i)
        memories.append(QList<SweepPoint>());
    referenceSweeps.clear();
    referenceColours.clear();
    referenceNames.clear();
    referenceChoices.clear();
    emit memoriesChanged();
    emit referencesChanged();
    emit overlaysChanged();
    emit readoutsChanged();
    setActiveTrace(1);
}

// --- Settings profile ---------------------------------------------------------------

void DisplayModel::collectProfile(SettingsProfile &p) const
{
    p.slotArr = chartSlotKinds();
    p.layout = chartLayout();
    // Copies only as many traces as both sides have, so neither list is read past its end.
    const int traceCount = std::min(int(traces.size()), int(p.traces.size()));
    for (int i = 0; i < traceCount; ++i) {
        // Takes the stored trace and not the shown one, so saving while a one-direction device is
        // open does not write its substitutes into the profile.
        const TraceSettings t = storedTrace(i);
        ProfileTraceEntry &e = p.traces[i];
        e.sParam = t.sParam;
        e.format = t.format;
        e.chart = t.chart;
        // name() gives the "#rrggbb" form, which the QColor constructor in applyProfile reads
        // back; transparency is not kept.
        e.colour = t.colour.name();
        e.perDiv = t.perDiv;
        e.ref = t.ref;
        e.refPos = t.refPos;
        e.autoScale = t.autoScale;
    }
    p.logX = logX();
    p.smithReadout = smithReadoutMode();
    p.smithAdmittance = smithAdmittance();
}

void DisplayModel::applyProfile(const SettingsProfile &p, bool)
{
    constexpr int lastLayout = 7;
    storeChartSlots(std::clamp(p.layout, 0, lastLayout), p.slotArr);

    // Eight equal colour names (all empty, say) are no choice: the palette.
    bool allEqual = true;
    for (const ProfileTraceEntry &e : p.traces)
        allEqual = allEqual && e.colour == p.traces[0].colour;
    const QStringList palette = defaultTracePalette();
    // The changes are made on a copy, so receivers see the finished set once, when replaceTraces
    // takes it over.
    QList<TraceSettings> edited = traces;
    const int traceCount = std::min(int(edited.size()), int(p.traces.size()));
    for (int i = 0; i < traceCount; ++i) {
        const ProfileTraceEntry &e = p.traces[i];
        TraceSettings &t = edited[i];
        t.sParam = e.sParam;
        t.format = e.format;
        t.chart = e.chart;
        const QColor named(e.colour);
        // A name QColor cannot read falls back to the palette colour for that trace alone; when
        // all names are equal, every trace gets its palette colour.
        t.colour = (!allEqual && named.isValid()) ? named : QColor(palette.value(i));
        t.perDiv = e.perDiv;
        t.ref = e.ref;
        t.refPos = e.refPos;
        t.autoScale = e.autoScale;
        // Memory display is switched off with a new profile.
        t.memorySlot = -1;
        t.mathMode = MemoryMath::None;
    }
    // Going through replaceTraces also fits the profile's S-parameters to a device with one
    // direction.
    replaceTraces(edited);

    setLogX(p.logX);
    setSmithReadoutMode(p.smithReadout);
    setSmithAdmittance(p.smithAdmittance);
}

void DisplayModel::profileApplied()
{
    // applyProfile stores the layout and slot kinds without a rebuild, so this request is what
    // makes the charts take them up.
    requestChartRebuild();
}

void DisplayModel::resetFamily(DeviceKind)
{
    // Drops memories and references and makes trace 1 active, whichever device kind is passed; the
    // traces' own settings stay.
    clearViews();
}

void DisplayModel::familyReset()
{
    // Off, low-pass impulse, Kaiser 6, VF 0.66, distance, linear, all.
    setTimeDomain(TimeDomainSettings());
}
