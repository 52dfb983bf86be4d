/*
 * Answers which formats, S-parameters, charts and scales a trace can take, and how an imported
 * reference is coloured and shown. The format list is built by asking traceFormatOffered about
 * each table entry, and offeredSParam checks against offeredSParams, so a list and its single
 * answer cannot drift apart. Only applyDefaultScale changes anything, namely the trace it is
 * given.
 */
#include "workflow/rules/displayrules.h"

#include "core/traceformat.h"
#include "core/tracemodes.h"

#include <cmath>

namespace {

constexpr int maxCharts = 4;

} // namespace

bool isReflectionParam(int sParam)
{
    return sParam == 0 || sParam == 3;
}

bool traceFormatOffered(int sParam, int format)
{
    if (format < 0 || format >= TraceFormat::Count)
        return false;
    if (isReflectionParam(sParam))
        return format != TraceFormat::Gain;
    return format != TraceFormat::Swr && format != TraceFormat::ReturnLoss && format != TraceFormat::MismatchLoss;
}

QList<int> traceFormatsFor(int sParam)
{
    QList<int> out;
    for (const TraceFormatInfo &info : traceFormats()) {
        if (traceFormatOffered(sParam, info.id))
            out.append(info.id);
    }
    return out;
}

bool allSParamsOffered(bool deviceOpen, bool twoPort)
{
    return !deviceOpen || twoPort;
}

QList<int> offeredSParams(bool allOffered)
{
    return allOffered ? QList<int>{0, 1, 2, 3} : QList<int>{0, 1};
}

int offeredSParam(int sParam, bool allOffered)
{
    if (offeredSParams(allOffered).contains(sParam))
        return sParam;
    // Reached only for a number outside the offered list: with two offered, 2 and 3 become 1, and
    // so do negative numbers.
    return sParam >= 0 && sParam < 2 ? sParam : 1;
}

QList<int> traceChartChoices(int layoutCharts, int traceChart)
{
    const int n = qBound(1, layoutCharts, maxCharts);
    QList<int> out{-1};
    for (int c = 0; c < n; ++c)
        out.append(c);
    // A layout of 2 charts with the trace on chart 3 gives -1, 0, 1, 3; a chart number of 4 or
    // more is not added.
    if (traceChart >= n && traceChart < maxCharts)
        out.append(traceChart);
    return out;
}

void applyDefaultScale(TraceSettings &trace)
{
    const TraceScale scale = defaultTraceScale(trace.format);
    trace.autoScale = scale.autoScale;
    trace.perDiv = scale.perDivision;
    trace.ref = scale.referenceValue;
    trace.refPos = scale.referencePosition;
}

bool drawableScale(double perDiv, double ref, double refPos)
{
    // The test above 0 alone would let infinity pass, hence the finite test beside it.
    return std::isfinite(perDiv) && perDiv > 0.0 && std::isfinite(ref) && std::isfinite(refPos);
}

QColor referenceColour(int countAfterImport)
{
    static const QColor cycle[] = {QColor(154, 154, 154), QColor(106, 192, 255), QColor(255, 154, 96),
                                   QColor(176, 255, 144)};
    // Adding 4 keeps the index in 0..3 where % yields a negative: counts 1 and 5 give 0, count 0
    // gives 3.
    const int i = ((countAfterImport - 1) % 4 + 4) % 4;
    return cycle[i];
}

int referenceChoiceForFile(const QString &path)
{
    return path.endsWith(QStringLiteral(".s1p"), Qt::CaseInsensitive) ? int(ReferenceShow::S11)
                                                                      : int(ReferenceShow::Both);
}

QString memorySlotLetter(int slot)
{
    return QString(QChar(char16_t(u'A' + slot)));
}
