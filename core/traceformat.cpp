/*
 * Keeps one constant row per format and answers lookups from it. The list of names and units is
 * built from the rows on the first call and shared afterwards, while default scales are read
 * straight from the rows. A row's position is its format id, so rows and enumerators must change
 * together.
 */
#include "core/traceformat.h"

#include <array>

namespace {

struct FormatRow {
    const char16_t *name;
    const char16_t *unit;
    bool polar;
    // In TraceScale's field order: LOGMAG's {10, 0, 11, false} puts 0 − 11 · 10 = −110 at the
    // bottom and, 12 divisions up, +10 at the top.
    TraceScale scale;
};

// One row per format id, in id order.
const std::array<FormatRow, TraceFormat::Count> kRows = {{
    {u"LOGMAG", u"dB", false, {10, 0, 11, false}},
    {u"PHASE", u"\u00B0", false, {45, 0, 6, false}},
    {u"UNWRAPPED PHASE", u"\u00B0", false, {360, 0, 6, false}},
    {u"DELAY", u"s", false, {1e-9, 0, 6, true}},
    {u"SMITH", u"", true, {1, 0, 0, true}},
    {u"POLAR", u"", true, {1, 0, 0, true}},
    {u"SWR", u"", false, {0.5, 1, 0, false}},
    {u"LINEAR", u"", false, {0.125, 0, 0, true}},
    {u"REAL", u"", false, {0.25, 0, 6, true}},
    {u"IMAG", u"", false, {0.25, 0, 6, true}},
    {u"RESISTANCE", u"\u03A9", false, {25, 0, 0, true}},
    {u"REACTANCE", u"\u03A9", false, {25, 0, 6, true}},
    {u"|Z|", u"\u03A9", false, {25, 0, 0, true}},
    {u"Z PHASE", u"\u00B0", false, {22.5, 0, 6, true}},
    {u"Q FACTOR", u"", false, {5, 0, 0, true}},
    {u"SERIES L", u"H", false, {1e-8, 0, 6, true}},
    {u"SERIES C", u"F", false, {1e-11, 0, 6, true}},
    {u"PARALLEL R", u"\u03A9", false, {50, 0, 0, true}},
    {u"PARALLEL X", u"\u03A9", false, {50, 0, 6, true}},
    {u"PARALLEL L", u"H", false, {1e-8, 0, 6, true}},
    {u"PARALLEL C", u"F", false, {1e-11, 0, 6, true}},
    {u"CONDUCTANCE", u"S", false, {0.005, 0, 0, true}},
    {u"SUSCEPTANCE", u"S", false, {0.005, 0, 6, true}},
    {u"|Y|", u"S", false, {0.005, 0, 0, true}},
    {u"RETURN LOSS", u"dB", false, {5, 0, 0, true}},
    {u"MISMATCH LOSS", u"dB", false, {1, 0, 0, true}},
    {u"GAIN", u"dB", false, {10, 0, 11, true}},
}};

} // namespace

const QList<TraceFormatInfo> &traceFormats()
{
    // Initialised once even if several threads make the first call, so references into it stay
    // valid afterwards.
    static const QList<TraceFormatInfo> table = [] {
        QList<TraceFormatInfo> rows;
        rows.reserve(TraceFormat::Count);
        for (int id = 0; id < TraceFormat::Count; ++id) {
            const FormatRow &r = kRows[size_t(id)];
            rows.append({id, QString::fromUtf16(r.name), QString::fromUtf16(r.unit), r.polar});
        }
        return rows;
    }();
    return table;
}

const TraceFormatInfo &traceFormatInfo(int id)
{
    const QList<TraceFormatInfo> &table = traceFormats();
    for (const TraceFormatInfo &row : table) {
        if (row.id == id)
            return row;
    }
    return table.first();
}

TraceScale defaultTraceScale(int format)
{
    // Must precede the cast below: a negative id would become a huge index, and operator[] does
    // not check it.
    if (format < 0 || format >= TraceFormat::Count)
        return kRows[TraceFormat::LogMag].scale;
    return kRows[size_t(format)].scale;
}

int chartPlotKind(const QList<int> &formats, const QList<int> &charts, int chart)
{
    // Entries beyond the shorter list are ignored.
    const qsizetype n = qMin(formats.size(), charts.size());
    bool anyPolar = false;
    bool anyScalar = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (charts.at(i) != chart)
            continue;
        // An unknown format id counts as scalar, since its lookup yields the LOGMAG row.
        if (traceFormatInfo(formats.at(i)).polar)
            anyPolar = true;
        else
            anyScalar = true;
    }
    // Formats {0, 4, 6} on charts {0, 0, 1} give 3 for chart 0 and 1 for chart 1.
    if (anyPolar && anyScalar)
        return 3;
    // A chart without traces is rectangular too.
    return anyPolar ? 2 : 1;
}
