// The eight markers M1 to M8: where each sits, on which trace it searches,
// what it tracks; the selected marker and the delta reference. Every marker
// edit of the charts, the Markers page and the marker table lands here, and
// the per-sweep update moves markers back into the sweep and re-runs their
// tracking. What the table, the chart badges and the page show is built here
// and announced by signals. GUI thread.
#pragma once

#include "core/sweeppoint.h"
#include "core/tracesettings.h"
#include "workflow/models/modelinputs.h"
#include "workflow/models/profilepart.h"
#include "workflow/rules/markertable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class DeviceService;
class DisplayModel;
class StimulusModel;

// The Markers page as the model wants it.
struct MarkerControls {
    QStringList buttonTexts;     // "M%1", or "Δ%1" for the delta reference
    QList<bool> buttonOn;        // the marker is on (an off marker's button is dimmed)
    int checkedButton = -1;      // the selected marker's button; -1 none
    QStringList traceItems;      // "Search on": "TR%1 %2 %3" of the traces on a chart
    QList<int> traceItemData;    // their trace indices
    bool markerSelected = false; // the rest is meaningful only then
    int traceItem = -1;          // the selected marker's trace among the items; -1 none
    bool enabled = false;
    int tracking = -1;
    bool deltaChecked = false;
    QString frequencyText; // empty for a marker that is off
};

// "To start" … "To delay" of the Markers page.
namespace MarkerOperation {
enum Kind : int {
    ToStart = 0,
    ToStop = 1,
    ToCentre = 2,
    ToSpan = 3,
    ToDelay = 4,
};
} // namespace MarkerOperation

class Markers : public QObject, public ProfilePart {
    Q_OBJECT

public:
    static constexpr int count = 8;

    // The sweep they sit on, the loop a marker operation sweeps again and the
    // port extension "To delay" adds to. The device service may be null (no
    // device is ever open then).
    Markers(DisplayModel *display, const MeasuredSweepSource *sweep, SweepLoopControl *loop, StimulusModel *stimulus,
            PortDelayTarget *portDelays, DeviceService *service, QObject *parent = nullptr);

    const QList<MarkerState> &markers() const { return m_markers; }
    int selectedMarker() const { return m_selectedMarker; }
    bool selectionValid() const { return m_selectedMarker >= 0 && m_selectedMarker < count; }
    int deltaReference() const { return m_deltaReference; }
    bool markerWasOnAtPress() const { return m_markerWasOnAtPress; }

    // What the last refreshes built.
    const MarkerTable &markerTable() const { return m_table; }
    const QList<int> &markerTableRows() const { return m_tableRows; }
    const QList<ChartMarker> &chartMarkers() const { return m_chartMarkers; }
    int activeMarkerNumber() const { return m_activeMarkerNumber; }
    // The Markers page's controls for the current state.
    MarkerControls markerControls() const;

    // The displayed sweep: the last raw sweep with every correction.
    QList<SweepPoint> correctedSweep() const;
    // The last raw sweep, whose points the charts' gestures name.
    QList<SweepPoint> rawSweep() const;

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void profileApplied() override;
    void resetFamily(DeviceKind family) override;
    void familyReset() override;

public slots:
    void selectMarker(int index);
    void setMarkerEnabled(int index, bool on);
    void toggleMarkerEnabled(int index);
    void toggleDelta(bool on);
    void stepMarker(int dir);
    // `mode`: the Markers page's search choice (a MarkerSearchMode).
    void searchMarker(int mode);

    // From the charts.
    void placeMarker(int pointIndex);
    void onMarkerDragged(int pointIndex);
    void onMarkerNumberChosen(int markerNumber);
    // "Add marker" of a chart's menu: at that point of the last raw sweep,
    // at 0 Hz outside it.
    void addMarkerAtPoint(int pointIndex);
    // "Add marker" of the table's menu: the displayed sweep's middle point.
    void addMarkerAtMiddle();
    void addMarkerAt(double frequencyHz);
    // 1-based.
    void deleteMarker(int markerNumber);
    void clearMarkers();
    // A settings profile's markers: the first entries replaced, the delta
    // reference kept only when it names a marker that is on; the controls
    // and table are not refreshed (the per-sweep update follows).
    void setMarkerStates(const QList<MarkerState> &states, int deltaReference);

    // From the marker table and the Markers page.
    void onMarkerRow(int row);
    void onMarkerChosen(int index);
    // A double click on marker button `index` toggles that marker from its
    // state before the click's first press.
    void onMarkerButtonDoubleClicked(int index);
    void onMarkerEnabledToggled(bool on);
    // A typed frequency: digits are MHz, or a number with a k/M/G(Hz) unit.
    // Returns whether the marker moved; the controls are refreshed either way.
    bool applyMarkerFrequency(const QString &text);
    void setSelectedTrace(int traceIndex);
    void setSelectedTracking(int tracking);
    void markerOperation(int kind);

    // The per-sweep update: markers outside the sweep go to its middle point,
    // tracking markers to their search result; then table, badges, controls.
    void updateTraceMarkers(const QList<SweepPoint> &sweep);
    void updateTraceMarkers();
    // The per-sweep update of a published sweep that asks for its read-outs;
    // the sweep a settings profile came over refreshes the read-outs only.
    void readOut(const MeasuredSweep &sweep);
    void updateMarkerTable(const QList<SweepPoint> &sweep);
    void updateMarkerTable();
    void syncMarkerValues(const QList<SweepPoint> &sweep);
    // Also settles the selected marker's trace on one shown on a chart.
    void syncMarkerControls();

signals:
    void controlsChanged();
    void tableChanged();
    void chartMarkersChanged(const QList<ChartMarker> &markers, int activeMarkerNumber);

private:
    void refresh();
    // Table, badges and controls over the sweep, no marker moved.
    void showWithoutPlacing(const QList<SweepPoint> &sweep);
    void placeAtMiddle(MarkerState &marker, const QList<SweepPoint> &sweep);
    int searchTrace(const MarkerState &marker) const;
    // The series the searches of these traces run on, into buffers kept per
    // parameter and format; and the one of a trace.
    int searchSeriesId(int trace) const;
    void fillSearchSeries(const QList<SweepPoint> &sweep, const QList<int> &traces);
    const QList<double> &searchSeries(int trace) const;

    DisplayModel *m_display;
    const MeasuredSweepSource *m_sweep;
    SweepLoopControl *m_loop;
    StimulusModel *m_stimulus;
    PortDelayTarget *m_portDelays;
    DeviceService *m_service;

    QList<MarkerState> m_markers;
    int m_selectedMarker = 0;
    int m_deltaReference = -1;
    bool m_markerWasOnAtPress = false;

    MarkerTable m_table;
    QList<int> m_tableRows;
    QList<ChartMarker> m_chartMarkers;
    int m_activeMarkerNumber = 0;
    // Kept from sweep to sweep, so that a long sweep allocates nothing;
    // keyed by S-parameter and searched format.
    QHash<int, QList<double>> m_searchBuffers;
    // The buffers of the last fill that hold the format's values themselves,
    // and the sweep they were filled from while the per-sweep update runs.
    QList<int> m_valueSeries;
    const QList<SweepPoint> *m_valueSeriesSweep = nullptr;
    // The serial of the sweep shown when a settings profile was applied; its
    // markers wait for a later sweep. -1: none waits.
    qint64 m_profileSweepSerial = -1;
};
