/*
 * Keeps a fixed set of frequency markers, moves them by hand, search or tracking, and derives the
 * table, the chart marks and the control states from them. User actions change a marker and call
 * refresh(), which rebuilds these three without any tracking search. A new sweep goes through
 * readOut() to updateTraceMarkers(), which first pulls stray markers into range, then runs the
 * tracking searches and only then builds the outputs. Frequencies are stored in Hz and turned into
 * point indexes when needed, so markers survive a change of sweep points. After a profile is
 * loaded, the sweep still on display must not move its markers, which a remembered serial number
 * ensures.
 */
#include "workflow/models/markers.h"

#include "core/markersearch.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"
#include "devices/deviceservice.h"
#include "workflow/models/displaymodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/drawnmemories.h"
#include "workflow/rules/settingsprofile.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

namespace {

constexpr int frequencyDecimals = 6;
// The narrowest range a marker operation opens, and the lowest start "To
// centre" gives.
constexpr double minimumSpanHz = 1000.0;
constexpr double lowestCentreStartHz = 10000.0;

} // namespace

// The marker list gets its full size here, and the methods below switch entries on and off instead
// of adding or removing them. An index from 0 to count - 1 is therefore valid throughout.
Markers::Markers(DisplayModel *display, const MeasuredSweepSource *sweep, SweepLoopControl *loop,
                 StimulusModel *stimulus, PortDelayTarget *portDelays, DeviceService *service, QObject *parent)
    : QObject(parent),
      m_display(display),
      m_sweep(sweep),
      m_loop(loop),
      m_stimulus(stimulus),
      m_portDelays(portDelays),
      m_service(service),
      m_markers(count)
{
    // M1 starts on without a frequency: the first sweep puts it in the middle.
    m_markers[0].on = true;
}

QList<SweepPoint> Markers::correctedSweep() const
{
    return m_sweep->measuredSweep().corrected;
}

QList<SweepPoint> Markers::rawSweep() const
{
    return m_sweep->measuredSweep().raw;
}

// The table reads the corrected sweep, while the chart marks are indexes into the raw one, the
// same sweep the click and drag handlers index. No marker is moved here, so a manual position is
// not overwritten by a tracking search.
void Markers::refresh()
{
    updateMarkerTable();
    syncMarkerValues(rawSweep());
    syncMarkerControls();
}

// Applies only to a marker without a frequency; one that had a position before returns to it. With
// 201 points the middle is index 100. Without a sweep the frequency stays as it is.
void Markers::placeAtMiddle(MarkerState &marker, const QList<SweepPoint> &sweep)
{
    if (marker.frequencyHz <= 0.0 && !sweep.isEmpty())
        marker.frequencyHz = sweep[sweep.size() / 2].frequency;
}

// Falls back to trace 0, even when there are no traces at all, so the result must still be checked
// against the trace count before it is used as an index.
int Markers::searchTrace(const MarkerState &marker) const
{
    return marker.trace >= 0 && marker.trace < m_display->traces.size() ? marker.trace : 0;
}

// Packs parameter and format into one number: parameter 2 with format 3 gives 2 * Count + 3, and
// division and remainder by Count recover both. Traces with the same pair share an id and thus one
// series. The trace index must be valid.
int Markers::searchSeriesId(int trace) const
{
    const TraceSettings &t = m_display->traces[trace];
    // Polar traces are searched on their magnitude in dB.
    const int format = traceFormatInfo(t.format).polar ? int(TraceFormat::LogMag) : t.format;
    return t.sParam * TraceFormat::Count + format;
}

void Markers::fillSearchSeries(const QList<SweepPoint> &sweep, const QList<int> &traces)
{
    // Forgets which series hold plain values, since those of the last sweep no longer fit. The
    // buffers themselves are kept for their room.
    m_valueSeries.clear();
    QList<int> ids;
    for (int t : traces) {
        if (t >= 0 && t < m_display->traces.size() && !ids.contains(searchSeriesId(t)))
            ids.append(searchSeriesId(t));
    }
    // Creates the missing buffers before the next loop takes their addresses; an insertion in
    // between could move a buffer that a request already points to.
    for (int id : qAsConst(ids))
        m_searchBuffers[id];
    // All in one call, so that a long sweep is read from memory once, into
    // the lists kept from the last sweep: they have room already.
    QList<TraceSeriesRequest> requests;
    for (int id : qAsConst(ids)) {
        const int format = id % TraceFormat::Count;
        requests.append({id / TraceFormat::Count, format, true, &m_searchBuffers[id]});
        // Only a series whose search key is the value itself may later serve the table as values,
        // so just those ids are noted.
        if (searchKeyIsValues(format))
            m_valueSeries.append(id);
    }
    traceSeries(sweep, requests);
}

// Current only for traces passed to the latest fillSearchSeries(); another trace may still yield a
// series of an earlier sweep. The static empty list allows a reference to be returned when there
// is nothing to give.
const QList<double> &Markers::searchSeries(int trace) const
{
    static const QList<double> none;
    if (trace < 0 || trace >= m_display->traces.size())
        return none;
    const auto it = m_searchBuffers.constFind(searchSeriesId(trace));
    return it == m_searchBuffers.cend() ? none : it.value();
}

// --- Selection and switching ----------------------------------------------------

void Markers::selectMarker(int index)
{
    if (index < 0 || index >= count)
        return;
    m_selectedMarker = index;
    MarkerState &marker = m_markers[index];
    // Selecting a marker that is off also switches it on, and one that never had a frequency
    // starts in the middle of the sweep.
    if (!marker.on) {
        marker.on = true;
        placeAtMiddle(marker, correctedSweep());
    }
    refresh();
}

// Also selects the marker when switching it off, so the selection can rest on a marker that is
// off. Code that uses the selected position checks both.
void Markers::setMarkerEnabled(int index, bool on)
{
    if (index < 0 || index >= count)
        return;
    MarkerState &marker = m_markers[index];
    // Nothing changes, but the controls are told anyway, so that a button which flipped itself
    // shows the real state again.
    if (marker.on == on) {
        syncMarkerControls();
        return;
    }
    marker.on = on;
    if (on)
        placeAtMiddle(marker, correctedSweep());
    else if (index == m_deltaReference)
        m_deltaReference = -1;
    m_selectedMarker = index;
    refresh();
}

void Markers::toggleMarkerEnabled(int index)
{
    if (index >= 0 && index < count)
        setMarkerEnabled(index, !m_markers[index].on);
}

void Markers::toggleDelta(bool on)
{
    // Without a valid selection there is no marker to refer to.
    m_deltaReference = on && selectionValid() ? m_selectedMarker : -1;
    refresh();
}

void Markers::onMarkerNumberChosen(int markerNumber)
{
    if (markerNumber >= 1 && markerNumber <= count)
        selectMarker(markerNumber - 1);
}

// Rows hold only what the last built table listed, so the row is translated through that table's
// own list and not taken as a marker index.
void Markers::onMarkerRow(int row)
{
    if (row >= 0 && row < m_tableRows.size())
        selectMarker(m_tableRows[row]);
}

void Markers::onMarkerChosen(int index)
{
    // Must be read before selectMarker(), which switches the marker on and would hide the state it
    // had at the press.
    m_markerWasOnAtPress = index >= 0 && index < count && m_markers[index].on;
    selectMarker(index);
}

void Markers::onMarkerButtonDoubleClicked(int index)
{
    // Judged by the state at the press: a marker that was off has been switched on by the
    // selection and stays on, one that was on goes off.
    setMarkerEnabled(index, !m_markerWasOnAtPress);
}

void Markers::onMarkerEnabledToggled(bool on)
{
    if (!selectionValid())
        return;
    // Directly: no placement and the delta reference stays.
    m_markers[m_selectedMarker].on = on;
    refresh();
}

// --- Moving ---------------------------------------------------------------------

void Markers::stepMarker(int dir)
{
    if (!selectionValid())
        return;
    const QList<SweepPoint> sweep = correctedSweep();
    if (sweep.isEmpty())
        return;
    MarkerState &marker = m_markers[m_selectedMarker];
    // Steps from the nearest point, not from the exact frequency: with points at 1, 2 and 3 MHz, a
    // marker at 2.1 MHz and a step of 1 goes to 3 MHz. A step past either end does nothing.
    const int k = nearestPointIndex(sweep, marker.frequencyHz) + dir;
    if (k < 0 || k >= sweep.size())
        return;
    marker.on = true;
    marker.frequencyHz = sweep[k].frequency;
    // Ends tracking, or the search on the next sweep could pull the marker away from where it was
    // put.
    marker.tracking = -1;
    refresh();
}

void Markers::searchMarker(int mode)
{
    const QList<SweepPoint> sweep = correctedSweep();
    if (sweep.isEmpty())
        return;
    if (!selectionValid())
        m_selectedMarker = 0;
    MarkerState &marker = m_markers[m_selectedMarker];
    const int trace = searchTrace(marker);
    // The series must be filled for this sweep before the search reads it. One trace is enough
    // here, as only the selected marker is searched.
    fillSearchSeries(sweep, {trace});
    const int i = markerSearchTarget(sweep, searchSeries(trace), marker.frequencyHz, mode);
    marker.on = true;
    // A search without a usable target leaves the frequency alone, yet the marker is on
    // afterwards. Tracking is not touched.
    if (i >= 0 && i < sweep.size())
        marker.frequencyHz = sweep[i].frequency;
    refresh();
}

void Markers::placeMarker(int pointIndex)
{
    // The index counts points of the raw sweep. An index outside it is dropped before the
    // selection or any marker changes.
    const QList<SweepPoint> raw = rawSweep();
    if (pointIndex < 0 || pointIndex >= raw.size())
        return;
    if (!selectionValid())
        m_selectedMarker = 0;
    MarkerState &marker = m_markers[m_selectedMarker];
    marker.on = true;
    marker.frequencyHz = raw[pointIndex].frequency;
    marker.tracking = -1;
    refresh();
}

void Markers::onMarkerDragged(int pointIndex)
{
    const QList<SweepPoint> raw = rawSweep();
    if (pointIndex < 0 || pointIndex >= raw.size() || !selectionValid())
        return;
    // A dragged marker keeps tracking what it tracked; the next sweep judges
    // its search afresh.
    MarkerState &marker = m_markers[m_selectedMarker];
    marker.on = true;
    marker.frequencyHz = raw[pointIndex].frequency;
    marker.searchMissed = false;
    refresh();
}

// Returns true only if the marker was moved. Blank, unreadable or non-finite input leaves it in
// place.
bool Markers::applyMarkerFrequency(const QString &text)
{
    bool moved = false;
    const QString trimmed = text.trimmed();
    if (selectionValid() && !trimmed.isEmpty()) {
        bool letters = false;
        // The letter e is let through as an exponent: "1.5e3" counts as a bare number and means
        // 1500 MHz. Another letter sends the text to the unit parser, whose result is used as Hz.
        for (const QChar c : trimmed) {
            if (c.isLetter() && c != QLatin1Char('e') && c != QLatin1Char('E'))
                letters = true;
        }
        bool ok = false;
        // Bare digits are MHz; a unit says what it is.
        const double hz = letters ? parseFrequencyText(trimmed, &ok) : trimmed.toDouble(&ok) * 1e6;
        // A number can parse and still overflow in the conversion to Hz: 1e305 times 1e6 is beyond
        // a double and becomes infinite.
        if (ok && std::isfinite(hz)) {
            MarkerState &marker = m_markers[m_selectedMarker];
            marker.on = true;
            marker.frequencyHz = hz;
            marker.tracking = -1;
            updateMarkerTable();
            syncMarkerValues(rawSweep());
            moved = true;
        }
    }
    // Runs after a rejected entry too, so the controls are refreshed from the marker's stored
    // frequency.
    syncMarkerControls();
    return moved;
}

void Markers::setSelectedTrace(int traceIndex)
{
    if (!selectionValid())
        return;
    // The full update follows, so a tracking marker searches its new trace at once instead of
    // waiting for the next sweep.
    m_markers[m_selectedMarker].trace = traceIndex;
    updateTraceMarkers();
}

void Markers::setSelectedTracking(int tracking)
{
    if (!selectionValid())
        return;
    m_markers[m_selectedMarker].tracking = tracking;
    updateTraceMarkers();
}

// --- Adding and removing --------------------------------------------------------

void Markers::addMarkerAtPoint(int pointIndex)
{
    const QList<SweepPoint> raw = rawSweep();
    // An index outside the sweep still adds a marker, at 0 Hz. The next update with a sweep that
    // starts above 0 Hz moves it to the middle.
    addMarkerAt(pointIndex >= 0 && pointIndex < raw.size() ? raw[pointIndex].frequency : 0.0);
}

void Markers::addMarkerAtMiddle()
{
    const QList<SweepPoint> sweep = correctedSweep();
    addMarkerAt(sweep.isEmpty() ? 0.0 : sweep[sweep.size() / 2].frequency);
}

// Takes the lowest-numbered marker that is off and selects it. When all are on, nothing happens.
void Markers::addMarkerAt(double frequencyHz)
{
    for (int i = 0; i < count; ++i) {
        if (m_markers[i].on)
            continue;
        // Trace and tracking stay as the marker had them.
        m_markers[i].on = true;
        m_markers[i].frequencyHz = frequencyHz;
        m_selectedMarker = i;
        refresh();
        return;
    }
}

void Markers::deleteMarker(int markerNumber)
{
    if (markerNumber < 1 || markerNumber > count)
        return;
    // Only switches the marker off: its frequency, trace and tracking stay for when it is used
    // again, and the other markers keep their numbers.
    m_markers[markerNumber - 1].on = false;
    if (m_deltaReference == markerNumber - 1)
        m_deltaReference = -1;
    refresh();
}

void Markers::clearMarkers()
{
    for (MarkerState &marker : m_markers)
        marker.on = false;
    m_deltaReference = -1;
    refresh();
}

// Overwrites markers from the front and leaves those beyond the given list as they are. Only the
// controls are told; table and chart marks wait for the caller's next step.
void Markers::setMarkerStates(const QList<MarkerState> &states, int deltaReference)
{
    for (int i = 0; i < qMin(states.size(), int(m_markers.size())); ++i)
        m_markers[i] = states[i];
    // Checked after the states are copied, because the reference has to be a marker that is on in
    // the new set.
    const bool deltaValid = deltaReference >= 0 && deltaReference < m_markers.size() && m_markers[deltaReference].on;
    m_deltaReference = deltaValid ? deltaReference : -1;
    emit controlsChanged();
}

// --- Marker operations ----------------------------------------------------------

void Markers::markerOperation(int kind)
{
    if (!selectionValid() || !m_markers[m_selectedMarker].on)
        return;
    const QList<SweepPoint> sweep = correctedSweep();
    if (sweep.isEmpty())
        return;
    const MarkerState &marker = std::as_const(m_markers)[m_selectedMarker];
    const double c = marker.frequencyHz;

    if (kind == MarkerOperation::ToDelay) {
        const int t = searchTrace(marker);
        // Catches the fallback to trace 0 when there are no traces.
        if (t >= m_display->traces.size())
            return;
        const int param = qBound(0, m_display->traces[t].sParam, 3);
        // Port correction never touches S12: nothing to add to.
        if (param == 2)
            return;
        const QList<double> delays = groupDelayForParam(sweep, param);
        const int k = nearestPointIndex(sweep, c);
        // The delay at the point nearest the marker is handed over as an addition. Where it is
        // missing or not finite, 0 is added, which changes nothing.
        const double h = k >= 0 && k < delays.size() && std::isfinite(delays[k]) ? delays[k] : 0.0;
        m_portDelays->addPortDelay(param, h);
        return;
    }

    double start = m_stimulus->startMHz() * 1e6;
    double stop = m_stimulus->stopMHz() * 1e6;
    switch (kind) {
    case MarkerOperation::ToStart:
        start = c;
        // Keeps the range open when the marker lies above the old stop: a marker at 100 MHz with a
        // stop of 50 MHz gives 100 to 100.001 MHz. ToStop mirrors this downwards.
        stop = std::max(c + minimumSpanHz, stop);
        break;
    case MarkerOperation::ToStop:
        stop = c;
        start = std::min(c - minimumSpanHz, start);
        break;
    case MarkerOperation::ToCentre: {
        const double span = stop - start;
        // Keeps the present span around the marker, but at least the minimum one. At 100 kHz with
        // a 1 MHz span the stop is 600 kHz, and the start would be -400 kHz, so it is raised to 10
        // kHz and the marker is no longer central.
        const double half = 0.5 * (span > minimumSpanHz ? span : minimumSpanHz);
        stop = c + half;
        start = c - half > lowestCentreStartHz ? c - half : lowestCentreStartHz;
        break;
    }
    case MarkerOperation::ToSpan: {
        const bool reference = m_deltaReference >= 0 && m_deltaReference < count && m_markers[m_deltaReference].on;
        // The other end of the span is the delta reference, or the centre of the present range
        // without one. A reference at 300 MHz and a marker at 100 MHz give 100 to 300 MHz,
        // whichever of the two is higher.
        const double g = reference ? m_markers[m_deltaReference].frequencyHz : (start + stop) / 2.0;
        start = std::min(g, c);
        stop = std::max(g, c);
        // Marker and other end coincide, so there is no range to set. The negated form also stops
        // on a NaN.
        if (!(stop - start > 0.0))
            return;
        break;
    }
    default:
        return;
    }
    m_stimulus->setSweepRange(start / 1e6, stop / 1e6);
    // In continuous mode no extra sweep is requested. Otherwise a single one is started, provided
    // a device is connected, so the new range gets measured.
    if (m_service && m_service->isConnected() && !m_loop->continuousMode())
        m_loop->runSweep();
}

// --- Refreshes ------------------------------------------------------------------

void Markers::updateTraceMarkers(const QList<SweepPoint> &sweep)
{
    // An empty sweep moves no marker, but the outputs below are still rebuilt and so lose their
    // old values.
    if (!sweep.isEmpty()) {
        const int n = sweep.size();
        const double f0 = sweep.first().frequency;
        const double fN = sweep.last().frequency;
        QList<int> tracked;
        for (MarkerState &marker : m_markers) {
            if (!marker.on)
                continue;
            // Comes before tracking, so each search starts inside the sweep. With 101 evenly
            // spaced points from 100 to 200 MHz, a marker at 250 MHz lands on index 50, at 150
            // MHz. A NaN fails both comparisons and is moved too.
            if (!(f0 <= marker.frequencyHz && marker.frequencyHz <= fN))
                marker.frequencyHz = sweep[n / 2].frequency;
            if (marker.tracking >= 0)
                tracked.append(searchTrace(marker));
        }
        // Each trace's series once, however many markers track on it; the
        // table below reads the value series among them.
        fillSearchSeries(sweep, tracked);
        // Marks the buffers as belonging to this very list. The address is compared later, so it
        // may only stand while the list is alive and unchanged.
        m_valueSeriesSweep = &sweep;
        for (MarkerState &marker : m_markers) {
            if (!marker.on || marker.tracking < 0)
                continue;
            bool found = false;
            const int i = trackingSearchTarget(sweep, searchSeries(searchTrace(marker)), marker.frequencyHz,
                                               marker.tracking, &found);
            // A failed search keeps the marker where it is and records the miss; a later hit
            // clears it again.
            marker.searchMissed = !found;
            if (found && i >= 0 && i < n)
                marker.frequencyHz = sweep[i].frequency;
        }
    }
    updateMarkerTable(sweep);
    // Cleared at once: a later sweep could sit at the same address and would then be given this
    // one's series.
    m_valueSeriesSweep = nullptr;
    syncMarkerValues(sweep);
    syncMarkerControls();
}

void Markers::updateTraceMarkers()
{
    updateTraceMarkers(correctedSweep());
}

void Markers::readOut(const MeasuredSweep &sweep)
{
    if (!sweep.readout)
        return;
    // The sweep of the old stimulus, shown again (under another correction,
    // over rebuilt charts): still not the profile's.
    if (sweep.serial == m_profileSweepSerial) {
        // With serial 7 noted by profileApplied(), sweep 7 only refreshes the outputs. Sweep 8
        // clears the note and places and tracks the markers as usual.
        showWithoutPlacing(sweep.corrected);
        return;
    }
    m_profileSweepSerial = -1;
    updateTraceMarkers(sweep.corrected);
}

// The same three outputs as a full update, without the range check and the searches. All of them
// use the sweep passed in.
void Markers::showWithoutPlacing(const QList<SweepPoint> &sweep)
{
    updateMarkerTable(sweep);
    syncMarkerValues(sweep);
    syncMarkerControls();
}

void Markers::updateMarkerTable(const QList<SweepPoint> &sweep)
{
    // Memories are prepared only for traces that are on a chart.
    QList<int> shown;
    for (int i = 0; i < m_display->traces.size(); ++i) {
        if (m_display->traces[i].chart >= 0)
            shown.append(i);
    }
    // The value series the tracking of this very sweep computed.
    KnownTraceSeries known;
    if (&sweep == m_valueSeriesSweep) {
        // Hands out a pointer into the search buffers to avoid computing the series twice, or null
        // for a series that was not computed as plain values. The pointer is used within the call
        // below, while the buffers stay unchanged.
        known = [this](int param, int format) -> const QList<double> * {
            const int id = param * TraceFormat::Count + format;
            return m_valueSeries.contains(id) ? &m_searchBuffers.constFind(id).value() : nullptr;
        };
    }
    m_table = buildMarkerTable(
        sweep, m_markers, m_selectedMarker, m_deltaReference, m_display->traces,
        drawnMemories(m_display->traces, m_display->memories, m_sweep->shownCorrection(), shown, sweep.size()),
        m_display->smithReadoutMode(), known);
    // Kept beside the table so that a clicked row leads to the marker it was built from.
    m_tableRows = m_table.rowMarkers();
    emit tableChanged();
}

void Markers::updateMarkerTable()
{
    updateMarkerTable(correctedSweep());
}

void Markers::syncMarkerValues(const QList<SweepPoint> &sweep)
{
    QList<ChartMarker> list;
    int active = 0;
    if (!sweep.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            // Numbers start at 1 for the charts, which leaves 0 free to mean that no marker is
            // active.
            if (m_markers[i].on)
                list.append({i + 1, nearestPointIndex(sweep, m_markers[i].frequencyHz), i == m_deltaReference});
        }
        if (selectionValid() && m_markers[m_selectedMarker].on)
            active = m_selectedMarker + 1;
    }
    // Emits only on a real difference. On an unchanged frequency grid, resting markers keep their
    // point indexes and cause no signal with each sweep.
    if (list == m_chartMarkers && active == m_activeMarkerNumber)
        return;
    m_chartMarkers = list;
    m_activeMarkerNumber = active;
    emit chartMarkersChanged(m_chartMarkers, m_activeMarkerNumber);
}

// Can change the selected marker's trace before it emits, so listeners that fetch markerControls()
// see a trace from the list.
void Markers::syncMarkerControls()
{
    if (selectionValid()) {
        // A marker searches a trace shown on a chart: when its own is not
        // shown any more, it takes the first one that is.
        const QList<TraceSettings> &traces = m_display->traces;
        int first = -1;
        bool listed = false;
        for (int i = 0; i < traces.size(); ++i) {
            if (traces[i].chart < 0)
                continue;
            if (first < 0)
                first = i;
            listed = listed || i == m_markers[m_selectedMarker].trace;
        }
        if (!listed && first >= 0)
            m_markers[m_selectedMarker].trace = first;
    }
    emit controlsChanged();
}

MarkerControls Markers::markerControls() const
{
    MarkerControls c;
    const bool selected = selectionValid();
    for (int i = 0; i < count; ++i) {
        c.buttonTexts << (i == m_deltaReference ? QStringLiteral("\u0394%1") : QStringLiteral("M%1")).arg(i + 1);
        c.buttonOn << m_markers[i].on;
    }
    c.checkedButton = selected ? m_selectedMarker : -1;
    const QList<TraceSettings> &traces = m_display->traces;
    for (int i = 0; i < traces.size(); ++i) {
        const TraceSettings &t = traces[i];
        if (t.chart < 0)
            continue;
        c.traceItems
            << QStringLiteral("TR%1 %2 %3").arg(i + 1).arg(sParameterName(t.sParam), traceFormatInfo(t.format).name);
        c.traceItemData << i;
    }
    c.markerSelected = selected;
    if (!selected)
        return c;
    const MarkerState &marker = m_markers[m_selectedMarker];
    // The position in the item list, not the trace index: with traces 0 and 2 on charts, trace 2
    // is item 1. It is -1 when the trace is on no chart.
    c.traceItem = c.traceItemData.indexOf(marker.trace);
    c.enabled = marker.on;
    c.tracking = marker.tracking;
    c.deltaChecked = m_selectedMarker == m_deltaReference;
    c.frequencyText = marker.on ? formatFrequency(marker.frequencyHz, frequencyDecimals) : QString();
    return c;
}

// --- Settings profile ---------------------------------------------------------------

void Markers::collectProfile(SettingsProfile &p) const
{
    // Limited to the shorter of the two lists, so neither is read or written past its end if their
    // sizes differ.
    const int markerCount = std::min(int(m_markers.size()), int(p.markerHz.size()));
    for (int i = 0; i < markerCount; ++i) {
        p.markerHz[i] = m_markers[i].frequencyHz;
        p.markerOn[i] = m_markers[i].on;
        p.markerTrace[i] = m_markers[i].trace;
        p.markerTracking[i] = m_markers[i].tracking;
    }
    p.deltaRef = deltaReference();
}

void Markers::applyProfile(const SettingsProfile &p, bool)
{
    // Starts from a copy of the present markers, so entries the profile has no room for, and
    // fields it does not store, keep their values.
    QList<MarkerState> states = m_markers;
    const int markerCount = std::min(int(states.size()), int(p.markerHz.size()));
    for (int i = 0; i < markerCount; ++i) {
        states[i].frequencyHz = p.markerHz[i];
        states[i].on = p.markerOn[i];
        states[i].trace = p.markerTrace[i];
        states[i].tracking = p.markerTracking[i];
    }
    setMarkerStates(states, p.deltaRef);
}

void Markers::profileApplied()
{
    // The sweep shown belongs to the old stimulus: it refreshes the read-outs
    // but does not move the profile's markers; the next sweep places them.
    const MeasuredSweep shown = m_sweep->measuredSweep();
    // Noted before anything is shown, so that readOut() recognises this sweep when it is published
    // again.
    m_profileSweepSerial = shown.serial;
    showWithoutPlacing(shown.corrected);
}

void Markers::resetFamily(DeviceKind)
{
    // The empty list leaves the marker states as they are; just the delta reference is dropped.
    // Selection and placement follow in familyReset().
    setMarkerStates({}, -1);
}

void Markers::familyReset()
{
    // Puts the first marker on and selects it, then the full update moves markers outside the
    // sweep back into it and runs the tracking.
    selectMarker(0);
    updateTraceMarkers(correctedSweep());
}
