/*
 * Holds the curves, markers and legend it is given and paints them over a cached grid picture.
 * Setters store their data and schedule a repaint; painting and hit testing both derive the circle
 * from the current widget size, so picks match what is drawn. A left press on a badge starts a
 * drag, which later moves report as point indices. The widget never moves a marker itself: the
 * receiver of the signals has to call setMarkers() for a change to show.
 */
#include "charts/smithchart.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

constexpr int minWidthPx = 80;
constexpr int minHeightPx = 60;

// Device pixels of a logical length: nearest integer, halves away from zero,
// saturated to the int range.
int devicePixels(double logical, qreal ratio)
{
    // Rounded and compared as a double, because converting an out-of-range double to int is
    // undefined.
    const double v = std::round(logical * ratio);
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

SmithChart::SmithChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(minWidthPx, minHeightPx);
    // Without tracking, moves arrive only while a button is held, and the hover cursor would not
    // change.
    setMouseTracking(true);
}

SmithChart::~SmithChart() = default;

void SmithChart::setTraces(const QList<SmithCurve> &list)
{
    curves = list;
    update();
}

void SmithChart::setMarkers(const QList<SmithMarker> &list, int active)
{
    markers = list;
    activeMarker = active;
    update();
}

void SmithChart::setLegend(const QList<SmithLegendLine> &lines)
{
    legend = lines;
    update();
}

void SmithChart::setPolar(bool on)
{
    if (on == polar)
        return;
    polar = on;
    update();
}

void SmithChart::setAdmittance(bool on)
{
    if (on == admittance)
        return;
    admittance = on;
    update();
}

SmithCircle SmithChart::chartCircle() const
{
    return smithWidgetCircle(size());
}

int SmithChart::markerAt(const QPointF &position) const
{
    return smithMarkerAt(chartCircle(), curves, markers, position);
}

int SmithChart::nearestPoint(const QPointF &position) const
{
    return smithNearestPoint(chartCircle(), curves, position);
}

void SmithChart::updateGridCache(const SmithCircle &circle)
{
    const QColor background = uiPalette()[UiColour::SmithBackground];
    const qreal ratio = devicePixelRatioF();
    // Everything the grid picture is checked against is listed here and stored again below. A new
    // input to the drawing must be added in both places, or a stale grid stays on screen.
    if (!gridPixmap.isNull() && gridSize == size() && gridPolar == polar && gridAdmittance == admittance
        && gridBackground == background.rgba() && gridPixelRatio == ratio)
        return;
    gridPixmap = QPixmap(devicePixels(width(), ratio), devicePixels(height(), ratio));
    // The pixmap is sized in device pixels, 450 for a width of 300 at ratio 1.5. Setting the ratio
    // before the painter opens lets the grid be drawn in the widget's logical coordinates.
    gridPixmap.setDevicePixelRatio(ratio);
    gridPixmap.fill(background);
    QPainter painter(&gridPixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSmithGrid(&painter, circle, polar, admittance);
    gridSize = size();
    gridPolar = polar;
    gridAdmittance = admittance;
    gridBackground = background.rgba();
    gridPixelRatio = ratio;
}

void SmithChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const SmithCircle circle = chartCircle();
    updateGridCache(circle);
    painter.drawPixmap(0, 0, gridPixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Later curves cover earlier ones, and badges and legend come after all curves so that no
    // trace hides them.
    for (const SmithCurve &curve : qAsConst(curves))
        drawSmithTrace(&painter, circle, curve.points, curve.colour, curve.memory);
    drawSmithBadges(&painter, circle, curves, markers, activeMarker, uiPalette()[UiColour::SmithBackground]);
    drawSmithLegend(&painter, QRectF(rect()), legend);
}

void SmithChart::updateHoverCursor(const QPointF &position)
{
    setCursor(markerAt(position) > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SmithChart::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton) {
        const int n = markerAt(pos);
        if (n > 0) {
            // Sent before any markerDragged, which carries a point index but no marker number.
            emit markerPointSelected(n);
            dragMarker = n;
            setCursor(Qt::ClosedHandCursor);
        } else {
            dragMarker = 0;
        }
    } else if (event->button() == Qt::RightButton) {
        const int n = markerAt(pos);
        const int i = nearestPoint(pos);
        // Sent even when nothing was hit: the index is -1 without a finite live point, and the
        // marker number is 0 away from a badge.
        emit markerContextRequested(event->globalPosition().toPoint(), i, n);
    }
    QWidget::mousePressEvent(event);
}

void SmithChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && dragMarker > 0) {
        dragMarker = 0;
        updateHoverCursor(event->position());
    }
    QWidget::mouseReleaseEvent(event);
}

void SmithChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int i = nearestPoint(event->position());
        if (i >= 0)
            emit markerRequested(i);
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SmithChart::mouseMoveEvent(QMouseEvent *event)
{
    // The button state is tested as well as dragMarker, so a drag whose release never arrived does
    // not go on with the button up. A drag follows the nearest point at any distance from the
    // pointer.
    if (dragMarker > 0 && (event->buttons() & Qt::LeftButton)) {
        const int i = nearestPoint(event->position());
        if (i >= 0)
            emit markerDragged(i);
        return;
    }
    updateHoverCursor(event->position());
    QWidget::mouseMoveEvent(event);
}
