// What the marker read-outs show: the rows and columns of the marker table
// and the selected marker's summary, built from the markers, the traces and
// one sweep. Pure functions over value records; any thread. Colours are the
// traces' own: the window themes them where it paints.
#pragma once

#include "core/sweeppoint.h"
#include "core/tracesettings.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One marker as the window keeps it.
struct MarkerState {
    bool on = false;
    double frequencyHz = 0.0; // 0: not placed yet
    int trace = 0;            // index into the traces: searches, tracking, "To delay"
    int tracking = -1;        // a MarkerSearchMode re-run on every sweep; -1 none
    // The last tracking search found no feature on the trace: the marker
    // stayed, and its row says so. Not saved.
    bool searchMissed = false;
};

// A column of the table that shows a trace (columns 2 and on).
struct MarkerTableColumn {
    int trace = 0;   // index into the traces
    QString tooltip; // "TR1 S11 LOGMAG"
    QColor colour;   // the trace's colour, not themed
};

struct MarkerTableRow {
    int marker = 0;        // index 0..7
    bool selected = false; // the selected marker's row
    QStringList cells;     // one text per header, none of them translated
    // The marker's tracking search found nothing: the view adds its note
    // (kNothingFoundText, translated) after the frequency.
    bool nothingFound = false;
};

// The English source of the note of a tracking search that found nothing.
inline constexpr char kNothingFoundText[] = "nothing found";

struct MarkerTable {
    // "#", "Frequency", then "TR%1 %2" per shown trace: English, as the
    // translation tables key them; the view translates them.
    QStringList headers;
    QList<MarkerTableColumn> traceColumns;
    QList<MarkerTableRow> rows; // one per marker that is on; none for an empty sweep
    // The number of the delta-reference marker while delta values are shown
    // (it is on), else 0: the panel's title reads "Markers · Δ M%1" then.
    int deltaTitleNumber = 0;

    // The marker index of each row, in row order.
    QList<int> rowMarkers() const;
    // The row of that marker, -1 when it has none.
    int rowOf(int marker) const;
};

// S11, S21, S12 or S22; indices below 0 read as S11, above 3 as S22.
QString sParameterName(int sParam);

// The values of a parameter in a format over the whole sweep when the caller
// has them already (traceValuesForParam of that sweep), else null.
using KnownTraceSeries = std::function<const QList<double> *(int sParam, int format)>;

// Table of the markers that are on over `sweep`; each value is the trace's
// as its chart draws it, through its memory math against `memories` (the
// memory sweeps corrected like `sweep`). `smithReadoutMode` chooses the
// read-out of SMITH columns (POLAR columns use "Lin ∠"). Columns whose format
// needs the whole series (delay, unwrapped phase) take it from `known` when
// it has it, and compute it once per parameter and format.
MarkerTable buildMarkerTable(const QList<SweepPoint> &sweep, const QList<MarkerState> &markers, int selected,
                             int deltaReference, const QList<TraceSettings> &traces,
                             const QList<QList<SweepPoint>> &memories, int smithReadoutMode,
                             const KnownTraceSeries &known = {});

// A cell as the view shows it: the frequency cell of a row whose search found
// nothing ends with " · " and `nothingFoundNote` (the note in the view's
// language).
QString markerCellText(const MarkerTableRow &row, int column, const QString &nothingFoundNote);

// The selected marker's row as rich text: its label and frequency, then one
// line per trace column in that column's colour (`columnColours` in column
// order, themed by the caller). Empty when the marker has no row.
QString markerSummaryHtml(const MarkerTable &table, int selected, const QList<QColor> &columnColours,
                          const QString &nothingFoundNote);
