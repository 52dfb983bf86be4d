/*
 * Fills a fixed block of plot graphs from sweeps, addressing them by index: k for a trace, 8 + k
 * for its memory, 16 + 2r + bit for a reference. Both drawing entry points first hide every graph
 * and then show just the ones they fill, so a graph skipped on the way stays hidden. Traces and
 * memories are computed anew on each draw, while reference curves stay in their graphs and are
 * rebuilt when the dirty flag is set. The trace values drawn are also kept for read-outs and
 * cleared before each redraw.
 */
#include "charts/tracegraphbuilder.h"

#include "charts/chartcommon.h"
#include "core/memorymath.h"
#include "core/timedomain.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "ui/theme.h"

#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace {

constexpr int memoryGraphBase = 8;
constexpr int referenceGraphBase = 16;
// Upper limit for the second graph of a pair: reference 3 uses 22 and 23, while reference 4 would
// need 25 and is left out.
constexpr int lastReferenceGraph = 24;
constexpr double fastPaintLineWidth = 1.0;
// Keeps the logarithm finite: a response of exactly 0 plots as 20·log10(1e-12) = −240 dB.
constexpr double tdrFloor = 1e-12;
// Keeps 1 − g away from zero: the impedance runs from about 0.025 ohm at −0.999 to 99950 ohm at
// 0.999.
constexpr double tdrGammaLimit = 0.999;
constexpr double z0 = 50.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QColor timeDomainColour(102, 208, 255);
const QColor missingReferenceColour(128, 128, 128);

// Infinities become NaN as well; QCustomPlot breaks a graph's line at NaN, so a bad point shows as
// a gap.
void finiteOrNan(QList<double> &values)
{
    for (double &v : values) {
        if (!std::isfinite(v))
            v = kNaN;
    }
}

QVector<double> toVector(const QList<double> &values)
{
    return QVector<double>(values.cbegin(), values.cend());
}

} // namespace

TraceGraphBuilder::TraceGraphBuilder(QCustomPlot *plot) : plot(plot)
{
    for (int i = 0; i < graphCount; ++i)
        plot->addGraph()->setName(QStringLiteral("TR%1").arg(i + 1));
}

void TraceGraphBuilder::setReferences(const QList<QList<SweepPoint>> &sweeps, const QList<QColor> &colours,
                                      const QList<int> &masks)
{
    references = sweeps;
    referenceColours = colours;
    referenceMasks = masks;
    // The curves already in the graphs belong to the old sweeps, colours or masks; without this
    // flag they would simply be shown again.
    referencesDirty = true;
}

// Changes visibility only: the data stays in the graphs, which lets references be shown again
// without recomputing them.
void TraceGraphBuilder::hideAll()
{
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setVisible(false);
}

double TraceGraphBuilder::valueAt(int position, int index) const
{
    if (position < 0 || position >= drawn.size())
        return kNaN;
    const QList<double> &values = drawn[position];
    return index >= 0 && index < values.size() ? values[index] : kNaN;
}

void TraceGraphBuilder::draw(const TraceGraphInput &in, int referenceFormat)
{
    hideAll();
    drawn.clear();
    if (in.traces.isEmpty())
        return;
    // One list per trace, empty until filled. A skipped trace keeps its empty list, so positions
    // still match and valueAt gives NaN for it.
    drawn.resize(in.traces.size());
    const int format = drawTraces(in, referenceFormat);
    drawReferences(format, in.pointAxis, in.axes.isEmpty() ? plot->yAxis : in.axes.first());
}

int TraceGraphBuilder::drawTraces(const TraceGraphInput &in, int referenceFormat)
{
    const int n = int(in.sweep.size());
    const QVector<double> keys = chartKeys(in.sweep, in.pointAxis);
    for (int k = 0; k < chartMaxTraces && k < in.traces.size(); ++k) {
        const TraceSettings &t = in.traces[k];
        if (!isRectangularTrace(t))
            continue;
        // Taken before the empty-sweep test, so the references follow the first trace even without
        // live data. If that trace is not rectangular, the caller's format stands.
        if (k == 0)
            referenceFormat = t.format;
        QCPGraph *graph = plot->graph(k);
        graph->setValueAxis(k < in.axes.size() ? in.axes[k] : plot->yAxis);
        if (n == 0)
            continue;
        QList<double> values = drawnTraceValues(in.sweep, in.memories, t);
        finiteOrNan(values);
        drawn[k] = values;
        graph->setAdaptiveSampling(true);
        // While sweeping continuously the curve is a cosmetic 1 px line: a
        // wider pen without antialiasing goes through the raster engine's
        // slow stroker and shows no wider anyway.
        graph->setPen(chartPen(themedTraceColor(t.colour), in.fastPaint ? fastPaintLineWidth : chartTraceLineWidth,
                               Qt::SolidLine));
        graph->setName(QStringLiteral("TR%1 %2").arg(chartTraceNumber(t, k)).arg(chartSParamName(t.sParam)));
        graph->setData(keys, toVector(values), false);
        graph->setVisible(true);

        // A quotient is drawn relative to its memory; the memory itself
        // would stand on another scale.
        const bool memoryValid = traceMemory(t, in.memories, n) != nullptr;
        if (!memoryValid || t.mathMode == MemoryMath::DividedByMemory || memoryGraphBase + k >= plot->graphCount())
            continue;
        // Indexed without a range test of its own: this relies on traceMemory having accepted the
        // slot above.
        const QList<SweepPoint> &memory = in.memories[t.memorySlot];
        QList<double> mem = traceValuesForParam(memory, t.sParam, t.format);
        finiteOrNan(mem);
        QCPGraph *memGraph = plot->graph(memoryGraphBase + k);
        memGraph->setAdaptiveSampling(true);
        memGraph->setPen(chartPen(themedTraceColor(t.colour).lighter(115), 1, Qt::DashLine));
        memGraph->setValueAxis(graph->valueAxis());
        // The keys come from the memory's own points, so it need not share the live sweep's x
        // values.
        memGraph->setData(chartKeys(memory, in.pointAxis), toVector(mem), false);
        memGraph->setVisible(true);
    }
    return referenceFormat;
}

void TraceGraphBuilder::drawReferences(int format, bool pointAxis, QCPAxis *axis)
{
    // Two graphs per reference sweep, at most four. Curves drawn in another
    // format or against another x axis are stale.
    if (format != referencesFormat || pointAxis != referencesPointAxis)
        referencesDirty = true;
    for (int r = 0; r < references.size() && referenceGraphBase + 1 + 2 * r <= lastReferenceGraph; ++r) {
        // Without a mask entry both parameters show. Bit 0 goes to the even graph and bit 1 to the
        // odd one: mask 2 on reference 1 fills graph 19 alone.
        const int mask = r < referenceMasks.size() ? referenceMasks[r] : 3;
        const QList<SweepPoint> &ref = references[r];
        // The curves are still current, but hideAll has switched them off, so only their
        // visibility has to be restored.
        if (!referencesDirty) {
            // A reference that was not drawable left its graphs as they were.
            const bool drawable = ref.size() >= 2;
            plot->graph(referenceGraphBase + 2 * r)->setVisible(drawable && (mask & 1));
            plot->graph(referenceGraphBase + 1 + 2 * r)->setVisible(drawable && (mask & 2));
            continue;
        }
        if (mask == 0 || ref.size() < 2)
            continue;
        const QVector<double> keys = chartKeys(ref, pointAxis);
        const QColor colour = r < referenceColours.size() ? referenceColours[r] : missingReferenceColour;
        for (int bit = 0; bit < 2; ++bit) {
            if (!(mask & (1 << bit)))
                continue;
            QList<double> values = traceValues(ref, bit == 0, format);
            finiteOrNan(values);
            QCPGraph *graph = plot->graph(referenceGraphBase + bit + 2 * r);
            graph->setAdaptiveSampling(true);
            graph->setPen(chartPen(colour, 1, bit == 0 ? Qt::DotLine : Qt::DashDotLine));
            graph->setValueAxis(axis);
            graph->setData(keys, toVector(values), false);
            graph->setVisible(true);
        }
    }
    if (referencesDirty) {
        referencesFormat = format;
        referencesPointAxis = pointAxis;
    }
    referencesDirty = false;
}

void TraceGraphBuilder::drawTimeDomain(const QList<SweepPoint> &sweep, const TimeDomainSettings &settings)
{
    hideAll();
    // Graph 0 holds the response now, in seconds or metres: nothing may read
    // it as the values of a trace at a sweep point.
    drawn.clear();
    const QList<TimeDomainPoint> response = timeDomainTransform(sweep, settings);
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(response.size());
    values.reserve(response.size());
    for (const TimeDomainPoint &p : response) {
        keys.append(settings.xAxis != 0 ? p.distance : p.time);
        // A value of 0.01 reads −40 dB in mode 1. Mode 2 treats the value as a reflection
        // coefficient, so 0.5 gives 50 · 1.5 / 0.5 = 150 ohm. Other modes plot it unchanged.
        if (settings.yAxis == 1) {
            values.append(20.0 * std::log10(std::abs(p.value) + tdrFloor));
        } else if (settings.yAxis == 2) {
            const double g = qBound(-tdrGammaLimit, p.value, tdrGammaLimit);
            values.append(z0 * (1.0 + g) / (1.0 - g));
        } else {
            values.append(p.value);
        }
    }
    QCPGraph *graph = plot->graph(0);
    // An earlier trace draw may have moved graph 0 to another value axis.
    graph->setValueAxis(plot->yAxis);
    graph->setPen(chartPen(timeDomainColour, chartTraceLineWidth, Qt::SolidLine));
    graph->setData(keys, values, false);
    graph->setVisible(true);
}
