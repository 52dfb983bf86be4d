/*
 * Turns a sweep and its markers into a table of text, then one row of that table into a short HTML
 * summary. buildMarkerTable() first lists the traces that are on a chart, then makes one value
 * reader for each of them, then writes a row for each marker that is on. Headers and cells share
 * one layout: label, frequency, then the traces in traceColumns order, so trace column k is cell k
 * + 2. markerSummaryHtml() depends on that offset.
 */
#include "workflow/markertable.h"

#include "core/markersearch.h"
#include "core/memorymath.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"
#include "i18n/uitr.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int frequencyDecimals = 6;
constexpr int deltaFrequencyDigits = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString deltaMark = QStringLiteral("\u0394");
const QString trackingMark = QStringLiteral(" \u2103");

// The value of one trace, as its chart draws it, at the few points the table
// reads. Formats that need the whole series (delay, unwrapped phase) and
// traces drawn through memory math compute the series once; the others are
// read point by point, so that a long sweep costs a handful of conversions.
class TracePointValues {
public:
    // Sweep and memories are kept by reference and must outlive the reader; the trace settings are
    // copied. Parameters 0 and 3 are the reflections S11 and S22. A trace with memory math but no
    // memory that fits the sweep's length is still read point by point.
    TracePointValues(const QList<SweepPoint> &sweep, const QList<QList<SweepPoint>> &memories,
                     const TraceSettings &trace)
        : m_sweep(sweep),
          m_memories(memories),
          m_trace(trace),
          m_reflection(trace.sParam == 0 || trace.sParam == 3),
          m_wholeSeries(trace.format == TraceFormat::Delay || trace.format == TraceFormat::UnwrappedPhase
                        || (trace.mathMode != MemoryMath::None && traceMemory(trace, memories, sweep.size())))
    {
    }

    // The first call on a whole-series trace computes and keeps the series, later ones just index
    // it. An index outside the data gives NaN on both paths.
    double at(int index)
    {
        if (m_wholeSeries) {
            if (!m_seriesDone) {
                m_series = drawnTraceValues(m_sweep, m_memories, m_trace);
                m_seriesDone = true;
            }
            return index >= 0 && index < m_series.size() ? m_series[index] : kNaN;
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
    bool m_wholeSeries;
    bool m_seriesDone = false;
    QList<double> m_series;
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
    // Markers that are off have no row, so a marker's number is not its row: with only markers 0
    // and 2 on, marker 2 is in row 1.
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].marker == marker)
            return r;
    }
    return -1;
}

QString sParameterName(int sParam)
{
    static const char *const names[] = {"S11", "S21", "S12", "S22"};
    // Clamped to the table of names: -1 reads as S11 and 7 as S22.
    return QString::fromLatin1(names[qBound(0, sParam, 3)]);
}

MarkerTable buildMarkerTable(const QList<SweepPoint> &sweep, const QList<MarkerState> &markers, int selected,
                             int deltaReference, const QList<TraceSettings> &traces,
                             const QList<QList<SweepPoint>> &memories, int smithReadoutMode)
{
    MarkerTable table;
    table.headers << QStringLiteral("#") << uiTr(QStringLiteral("Frequency"));
    for (int i = 0; i < traces.size(); ++i) {
        const TraceSettings &t = traces[i];
        // Skipped traces keep their number: with the second of three off the charts, the columns
        // are TR1 and TR3. The index stored in traceColumns leads back to the right settings.
        if (t.chart < 0)
            continue;
        const QString name = sParameterName(t.sParam);
        table.headers << QStringLiteral("TR%1 %2").arg(i + 1).arg(name);
        table.traceColumns.append(
            {i, QStringLiteral("TR%1 %2 %3").arg(i + 1).arg(name, traceFormatInfo(t.format).name), t.colour});
    }
    // An empty sweep still gets its headers and columns; the code below needs at least one point
    // to look up.
    if (sweep.isEmpty())
        return table;

    const bool deltaShown = deltaReference >= 0 && deltaReference < markers.size() && markers[deltaReference].on;
    // A reference that is out of range or switched off leaves dref at -1, and the rows below then
    // show absolute values.
    const int dref = deltaShown ? nearestPointIndex(sweep, markers[deltaReference].frequencyHz) : -1;
    table.deltaTitleNumber = deltaShown ? deltaReference + 1 : 0;

    // Built in the order of traceColumns, so values[c] belongs to column c. They are shared by all
    // rows, which is why a whole series is computed once per trace and not once per marker.
    std::vector<TracePointValues> values;
    values.reserve(table.traceColumns.size());
    for (const MarkerTableColumn &column : qAsConst(table.traceColumns)) {
        values.emplace_back(sweep, memories, traces[column.trace]);
    }

    for (int m = 0; m < markers.size(); ++m) {
        const MarkerState &marker = markers[m];
        if (!marker.on)
            continue;
        // The row reads the sweep point nearest to the marker, and shows that point's frequency
        // rather than the marker's own. Two markers closest to the same point therefore differ by
        // 0 Hz.
        const int n = nearestPointIndex(sweep, marker.frequencyHz);
        // The reference marker itself keeps absolute values, so the differences in the other rows
        // have something to be read against.
        const bool deltaRow = dref >= 0 && m != deltaReference;
        MarkerTableRow row;
        row.marker = m;
        row.selected = m == selected;
        QString label =
            m == deltaReference && dref >= 0 ? QStringLiteral("\u0394ref") : QStringLiteral("M%1").arg(m + 1);
        if (marker.tracking >= 0)
            label += trackingMark;
        row.cells << label;
        // Signed, marker minus reference: a marker at 98 MHz against a reference at 100 MHz gives
        // -2 MHz.
        if (deltaRow)
            row.cells << deltaMark + QLatin1Char(' ')
                    + formatQuantity(sweep[n].frequency - sweep[dref].frequency, QStringLiteral("Hz"),
                                     deltaFrequencyDigits);
        else
            row.cells << formatFrequency(sweep[n].frequency, frequencyDecimals);
        // Extends the cell written just before, so it has to stay between the frequency and the
        // trace cells.
        if (marker.tracking >= 0 && marker.searchMissed)
            row.cells.last() += QStringLiteral(" \u00B7 ") + uiTr(QStringLiteral("nothing found"));
        for (int c = 0; c < table.traceColumns.size(); ++c) {
            const TraceSettings &t = traces[table.traceColumns[c].trace];
            if (traceFormatInfo(t.format).polar) {
                // Delta rows read the impedance itself: a difference of two
                // read-outs means nothing.
                const int mode = t.format == TraceFormat::Smith ? smithReadoutMode : SmithReadoutMode::LinearAngle;
                row.cells << formatImpedanceReadout(sweep[n], t.sParam, mode);
            } else if (deltaRow) {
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

QString markerSummaryHtml(const MarkerTable &table, int selected, const QList<QColor> &columnColours)
{
    // A marker without a row, because it is off or the sweep was empty, gives an empty summary.
    const int r = table.rowOf(selected);
    if (r < 0)
        return QString();
    const MarkerTableRow &row = table.rows[r];
    // Cell text goes into rich text and is escaped; a column the row does not have reads as empty.
    auto cell = [&row](int column) {
        return column < row.cells.size() ? row.cells[column].toHtmlEscaped() : QString();
    };
    // Both texts go in through one arg() call, so a percent sign followed by a digit in the first
    // is not taken for a place marker.
    QString html = QStringLiteral("<span style=\"font-weight:600\">%1</span>&nbsp;&nbsp;%2").arg(cell(0), cell(1));
    for (int column = 2; column < table.headers.size(); ++column) {
        const int k = column - 2;
        // A column without a colour falls back to an invalid QColor, whose name() is black.
        const QColor colour = k < columnColours.size() ? columnColours[k] : QColor();
        html += QStringLiteral("<br><span style=\"color:%1\">%2&nbsp; %3</span>")
                    .arg(colour.name(), table.headers[column].toHtmlEscaped(), cell(column));
    }
    return html;
}
