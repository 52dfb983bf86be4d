// The Smith views of a chart pane: the feed of its Smith chart or Smith
// overlay with the curves of its polar traces, its markers and the marker
// read-out.
#include "charts/chartpane.h"

#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"
#include "ui/theme.h"

#include <qcustomplot.h>

namespace {

// Passed to formatFrequency for the marker's frequency, the first line of the read-out.
constexpr int readoutFrequencyDecimals = 6;

// Decides which traces become curves and which count for the polar grid; traces of other formats
// are passed over in both places.
bool inComplexPlane(const TraceSettings &t)
{
    return t.format == TraceFormat::Smith || t.format == TraceFormat::Polar;
}

// Gives one point per sweep point in the same order, with none dropped, so an index into the sweep
// is also an index into the curve. The real part becomes x and the imaginary part y; an empty
// sweep gives an empty list.
QList<QPointF> gammaPoints(const QList<SweepPoint> &points, int param)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const SweepPoint &p : points) {
        const std::complex<double> s = sweepPointParam(p, param);
        out.append(QPointF(s.real(), s.imag()));
    }
    return out;
}

} // namespace

// Each live curve is followed by its memory curve where there is one. Both carry the trace's
// colour, and the last field, true for memory, tells them apart.
QList<SmithCurve> ChartPane::buildSmithCurves() const
{
    QList<SmithCurve> curves;
    for (const TraceSettings &t : traces) {
        if (!inComplexPlane(t))
            continue;
        curves.append({gammaPoints(sweep, t.sParam), t.colour, false});
        // The stored curve is added only while the trace does no memory math. The slot is checked
        // against both ends of the list before it is used as an index, and an empty slot adds no
        // curve.
        if (t.mathMode == MemoryMath::None && t.memorySlot >= 0 && t.memorySlot < memories.size()
            && !memories[t.memorySlot].isEmpty())
            curves.append({gammaPoints(memories[t.memorySlot], t.sParam), t.colour, true});
    }
    return curves;
}

// Returns the active marker's frequency followed by one line per trace, or nothing when the sweep
// is empty, when one trace has a format that is not polar, or when the active marker has no valid
// point.
QList<SmithLegendLine> ChartPane::smithMarkerReadout() const
{
    QList<SmithLegendLine> lines;
    if (sweep.isEmpty())
        return lines;
    for (const TraceSettings &t : traces) {
        if (!traceFormatInfo(t.format).polar)
            return lines;
    }
    for (const ChartMarker &m : markers) {
        if (m.number != activeMarker || m.pointIndex < 0 || m.pointIndex >= sweep.size())
            continue;
        const SweepPoint &point = sweep[m.pointIndex];
        const UiPalette &palette = uiPalette();
        lines.append(
            {QStringLiteral("M%1 %2").arg(m.number).arg(formatFrequency(point.frequency, readoutFrequencyDecimals)),
             palette[UiColour::TextBright]});
        for (const TraceSettings &t : traces) {
            // A Polar trace reads as linear magnitude and angle whatever mode is chosen; the
            // pane's read-out mode applies to the other traces.
            const int mode = t.format == TraceFormat::Polar ? int(SmithReadoutMode::LinearAngle) : smithReadoutMode;
            lines.append({formatImpedanceReadout(point, t.sParam, mode), themedTraceColor(t.colour)});
        }
        break;
    }
    return lines;
}

// Collects curves, read-out and markers once and hands the same data to the chart and the overlay,
// whichever exist, so the two can't show different states.
void ChartPane::refreshSmithOverlays()
{
    if (!smithChart && !smithOverlay)
        return;
    const QList<SmithCurve> curves = buildSmithCurves();
    bool anyPolar = false;
    bool allPolar = true;
    for (const TraceSettings &t : qAsConst(traces)) {
        if (!inComplexPlane(t))
            continue;
        anyPolar = true;
        allPolar = allPolar && t.format == TraceFormat::Polar;
    }
    // The polar grid needs at least one complex-plane trace and all of them in Polar format. One
    // Smith trace among Polar ones is enough to bring the Smith grid back.
    const bool polar = anyPolar && allPolar;
    readoutLines = smithMarkerReadout();
    QList<SmithMarker> smithMarkers;
    for (const ChartMarker &m : qAsConst(markers))
        smithMarkers.append({m.pointIndex, m.number});
    if (smithChart) {
        smithChart->setTraces(curves);
        smithChart->setPolar(polar);
        smithChart->setAdmittance(smithAdmittance);
        smithChart->setLegend(readoutLines);
        smithChart->setMarkers(smithMarkers, activeMarker);
    }
    if (smithOverlay) {
        smithOverlay->curves = curves;
        smithOverlay->polar = polar;
        smithOverlay->admittance = smithAdmittance;
        smithOverlay->legend = readoutLines;
        smithOverlay->setMarkers(smithMarkers, activeMarker);
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}
