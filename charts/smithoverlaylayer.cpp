/*
 * Paints a Smith or polar picture into the plot's first axis rectangle and answers hit tests
 * against that same picture. Both derive the circle afresh from the current rectangle and one
 * shared margin, so a badge is found where it is drawn, even after a resize. Markers, curves and
 * switches are only stored here; a replot makes them visible.
 */
#include "charts/smithoverlaylayer.h"

#include "ui/theme.h"

namespace {

// Pixels kept free around the circle: a 400 by 300 rectangle gives a radius of 150 − 8 = 142.
constexpr double overlayMargin = 8.0;

} // namespace

SmithOverlayLayer::SmithOverlayLayer(QCustomPlot *plot, const QString &layerName) : QCPLayerable(plot, layerName)
{
}

SmithOverlayLayer::~SmithOverlayLayer() = default;

void SmithOverlayLayer::setMarkers(const QList<SmithMarker> &list, int active)
{
    markers = list;
    activeMarker = active;
}

SmithCircle SmithOverlayLayer::circle() const
{
    QRectF rect;
    if (mParentPlot && mParentPlot->axisRect(0))
        rect = QRectF(mParentPlot->axisRect(0)->rect());
    return smithGeometry(rect, overlayMargin);
}

int SmithOverlayLayer::markerAt(const QPointF &position) const
{
    return smithMarkerAt(circle(), curves, markers, position);
}

int SmithOverlayLayer::nearestPoint(const QPointF &position) const
{
    return smithNearestPoint(circle(), curves, position);
}

QRect SmithOverlayLayer::clipRect() const
{
    if (mParentPlot && mParentPlot->axisRect(0))
        return mParentPlot->axisRect(0)->rect();
    return QCPLayerable::clipRect();
}

void SmithOverlayLayer::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    // Plot-wide antialiasing overrides for plottables take precedence over this layerable's own
    // flag.
    applyAntialiasingHint(painter, mAntialiased, QCP::aePlottables);
}

void SmithOverlayLayer::draw(QCPPainter *painter)
{
    if (!mParentPlot || !mParentPlot->axisRect(0))
        return;
    const QRectF rect(mParentPlot->axisRect(0)->rect());
    const SmithCircle c = smithGeometry(rect, overlayMargin);
    // Later calls paint over earlier ones, so the badges stay readable above the traces.
    drawSmithGrid(painter, c, polar, admittance);
    for (const SmithCurve &curve : qAsConst(curves))
        drawSmithTrace(painter, c, curve.points, curve.colour, curve.memory);
    drawSmithBadges(painter, c, curves, markers, activeMarker, uiPalette()[UiColour::ChartBackground]);
    drawSmithLegend(painter, rect, legend);
}
