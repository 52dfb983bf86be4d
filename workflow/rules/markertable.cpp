/*
 * Builds the marker table as text cells from one sweep, then renders single cells and the selected
 * marker's summary from it. buildMarkerTable fixes the columns first, makes one value reader per
 * trace column, then walks the markers that are on and asks the readers only for the points a row
 * needs. Computed series live in a map local to that call, so nothing is carried from one sweep to
 * the next. Entry c of traceColumns is cell c + 2, after label and frequency, and the summary
 * relies on this.
 */
#include "workflow/rules/markertable.h"

#include "core/markersearch.h"
#include "core/memorymath.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr int frequencyDecimals = 6;
constexpr int deltaFrequencyDigits = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString deltaMark = QStringLiteral("\u0394");
const QString trackingMark = QStringLiteral(" \u2103");

// The value of one trace, as its chart draws it, at the few points the table
// reads. Formats that need the whole series (delay, unwrapped phase) take it
// from `series`, filled once per parameter and format for the whole table;
// a trace drawn through memory math computes its drawn series once; the
// others are read point by point, so that a long sweep costs a handful of
// conversions.
class TracePointValues {
public:
    using SeriesSource = std::function<const QList<double> &(int param, int format)>;

    // The sweep, the memories and the series source are held by reference and must outlive this
    // object; the trace settings are copied. Memory math counts only when traceMemory accepts the
    // trace for this sweep length, otherwise the trace is read as if it had none.
    TracePointValues(const QList<SweepPoint> &sweep, const QList<QList<SweepPoint>> &memories,
                     const TraceSettings &trace, const SeriesSource &series)
        : m_sweep(sweep),
          m_memories(memories),
          m_trace(trace),
          m_reflection(trace.sParam == 0 || trace.sParam == 3),
          m_withMemory(trace.mathMode != MemoryMath::None && traceMemory(trace, memories, sweep.size())),
          m_wholeSeries(trace.format == TraceFormat::Delay || trace.format == TraceFormat::UnwrappedPhase),
          m_source(series)
    {
    }

    double at(int index)
    {
        // Memory math is tested first, since a delay trace with math must show the combined values
        // and not the plain series.
        if (m_withMemory) {
            if (!m_drawnDone) {
                m_drawn = drawnTraceValues(m_sweep, m_memories, m_trace);
                m_drawnDone = true;
            }
            return index >= 0 && index < m_drawn.size() ? m_drawn[index] : kNaN;
        }
        if (m_wholeSeries) {
            // The source is asked on the first read and the address kept, so the list behind it
            // must stay alive and unmoved while this reader is in use.
            if (!m_series)
                m_series = &m_source(m_trace.sParam, m_trace.format);
            return index >= 0 && index < m_series->size() ? m_series->at(index) : kNaN;
        }
        if (index < 0 || index >= m_sweep.size())
            return kNaN;
        const SweepPoint &p = m_sweep[index];
        return traceFormatValue(m_trace.format, sweepPointParam(p, m_trace.sParam), p.frequency, m_reflection);
    }

private:
    const QList<SweepPoint> &m_sweep;
    const QList<QList<SweepPoint>> &m_memories;
    TraceSettings m_trace;
    bool m_reflection;
    bool m_withMemory;
    bool m_wholeSeries;
    const SeriesSource &m_source;
    const QList<double> *m_series = nullptr;
    bool m_drawnDone = false;
    QList<double> m_drawn;
};

} // namespace

QList<int> MarkerTable::rowMarkers() const
{
    QList<int> out;
    out.reserve(rows.size());
    for (const MarkerTableRow &row : rows)
        out.append(row.marker);
    return out;
}

int MarkerTable::rowOf(int marker) const
{
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].marker == marker)
            return r;
    }
    return -1;
}

QString sParameterName(int sParam)
{
    static const char *const names[] = {"S11", "S21", "S12", "S22"};
    return QString::fromLatin1(names[qBound(0, sParam, 3)]);
}

MarkerTable buildMarkerTable(const QList<SweepPoint> &sweep, const QList<MarkerState> &markers, int selected,
                             int deltaReference, const QList<TraceSettings> &traces,
                             const QList<QList<SweepPoint>> &memories, int smithReadoutMode,
                             const KnownTraceSeries &known)
{
    MarkerTable table;
    table.headers << QStringLiteral("#") << QStringLiteral("Frequency");
    for (int i = 0; i < traces.size(); ++i) {
        const TraceSettings &t = traces[i];
        // A trace with a negative chart gets no column, yet the others keep their numbers: with
        // the first of three off, the headers read TR1-less, as TR2 and TR3.
        if (t.chart < 0)
            continue;
        const QString name = sParameterName(t.sParam);
        table.headers << QStringLiteral("TR%1 %2").arg(i + 1).arg(name);
        table.traceColumns.append(
            {i, QStringLiteral("TR%1 %2 %3").arg(i + 1).arg(name, traceFormatInfo(t.format).name), t.colour});
    }
    // The headers are already filled, so an empty sweep still shows its columns; past this line
    // nearestPointIndex has at least one point to find.
    if (sweep.isEmpty())
        return table;

    const bool deltaShown = deltaReference >= 0 && deltaReference < markers.size() && markers[deltaReference].on;
    // A dref of -1 means no delta values: the reference is unset, out of range or switched off,
    // and the rows show absolute values.
    const int dref = deltaShown ? nearestPointIndex(sweep, markers[deltaReference].frequencyHz) : -1;
    table.deltaTitleNumber = deltaShown ? deltaReference + 1 : 0;

    // Whole series, once per parameter and format however many columns show it.
    std::map<int, QList<double>> computed; // nodes stay put: the columns keep pointers

    const TracePointValues::SeriesSource series = [&](int param, int format) -> const QList<double> & {
        // A series the caller has is used in place, without a copy. `known` may be an empty
        // function, which must be tested before it is called.
        if (const QList<double> *given = known ? known(param, format) : nullptr)
            return *given;
        // With formats below TraceFormat::Count, each pair of parameter and format has its own
        // key, and traceValuesForParam runs only when that key is new.
        const int key = param * TraceFormat::Count + format;
        auto it = computed.find(key);
        if (it == computed.end())
            it = computed.emplace(key, traceValuesForParam(sweep, param, format)).first;
        return it->second;
    };
    std::vector<TracePointValues> values;
    values.reserve(table.traceColumns.size());
    for (const MarkerTableColumn &column : qAsConst(table.traceColumns)) {
        // Readers are added in column order, so values[c] belongs to traceColumns[c]. They refer
        // to `series`, which is declared before them and so outlives them.
        values.emplace_back(sweep, memories, traces[column.trace], series);
    }

    for (int m = 0; m < markers.size(); ++m) {
        const MarkerState &marker = markers[m];
        if (!marker.on)
            continue;
        // The row reads the nearest sweep point, so the frequency shown is that point's and not
        // the one stored in the marker.
        const int n = nearestPointIndex(sweep, marker.frequencyHz);
        // The reference's own row stays absolute: with the reference at 100 MHz and another marker
        // at 150 MHz, the first shows 100 MHz and the second a difference of 50 MHz.
        const bool deltaRow = dref >= 0 && m != deltaReference;
        MarkerTableRow row;
        row.marker = m;
        row.selected = m == selected;
        QString label =
            m == deltaReference && dref >= 0 ? QStringLiteral("\u0394ref") : QStringLiteral("M%1").arg(m + 1);
        if (marker.tracking >= 0)
            label += trackingMark;
        row.cells << label;
        if (deltaRow)
            row.cells << deltaMark + QLatin1Char(' ')
                    + formatQuantity(sweep[n].frequency - sweep[dref].frequency, QStringLiteral("Hz"),
                                     deltaFrequencyDigits);
        else
            row.cells << formatFrequency(sweep[n].frequency, frequencyDecimals);
        // The flag counts only while the marker tracks, so one left over from earlier tracking
        // adds no note.
        row.nothingFound = marker.tracking >= 0 && marker.searchMissed;
        for (int c = 0; c < table.traceColumns.size(); ++c) {
            const TraceSettings &t = traces[table.traceColumns[c].trace];
            if (traceFormatInfo(t.format).polar) {
                // Delta rows read the impedance itself: a difference of two
                // read-outs means nothing.
                const int mode = t.format == TraceFormat::Smith ? smithReadoutMode : SmithReadoutMode::LinearAngle;
                row.cells << formatImpedanceReadout(sweep[n], t.sParam, mode);
            } else if (deltaRow) {
                // The difference is taken on drawn values, after format and memory math: -12
                // against a reference of -10 gives -2. NaN on either side gives NaN.
                row.cells << deltaMark + QLatin1Char(' ')
                        + formatMarkerValue(t.format, values[c].at(n) - values[c].at(dref));
            } else {
                row.cells << formatMarkerValue(t.format, values[c].at(n));
            }
        }
        table.rows.append(row);
    }
    return table;
}

QString markerCellText(const MarkerTableRow &row, int column, const QString &nothingFoundNote)
{
    if (column < 0 || column >= row.cells.size())
        return QString();
    if (column == 1 && row.nothingFound)
        return row.cells[column] + QStringLiteral(" \u00B7 ") + nothingFoundNote;
    return row.cells[column];
}

QString markerSummaryHtml(const MarkerTable &table, int selected, const QList<QColor> &columnColours,
                          const QString &nothingFoundNote)
{
    const int r = table.rowOf(selected);
    if (r < 0)
        return QString();
    const MarkerTableRow &row = table.rows[r];
    // Escaping comes after the note is joined on, so a < or & in the translated note cannot break
    // the markup.
    auto cell = [&](int column) { return markerCellText(row, column, nothingFoundNote).toHtmlEscaped(); };
    QString html = QStringLiteral("<span style=\"font-weight:600\">%1</span>&nbsp;&nbsp;%2").arg(cell(0), cell(1));
    for (int column = 2; column < table.headers.size(); ++column) {
        const int k = column - 2;
        // With fewer colours than columns the rest get an invalid QColor, whose name() is black,
        // and their lines still appear.
        const QColor colour = k < columnColours.size() ? columnColours[k] : QColor();
        html += QStringLiteral("<br><span style=\"color:%1\">%2&nbsp; %3</span>")
                    .arg(colour.name(), table.headers[column].toHtmlEscaped(), cell(column));
    }
    return html;
}
