/*
 * Geometry, painting and hit testing for Smith and polar charts, as free functions that share no
 * state. A circle is computed first and passed to every later call; gammaToPixel() maps the unit
 * disc onto it, and the same circle must be used for drawing and for picking. Traces are cut at
 * non-finite points, thinned in pixel space and drawn as separate segments. Badges and their hit
 * boxes are placed by one helper, so they stay aligned. Memory curves are drawn but carry no
 * badges and cannot be picked.
 */
#include "charts/smithdrawing.h"

#include "charts/markerbadge.h"
#include "ui/theme.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSize>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double minRadius = 10.0;
constexpr double widgetMarginShare = 0.06;
constexpr double widgetMarginMin = 6.0;
constexpr double widgetMarginMax = 24.0;
constexpr double gridPenWidth = 1.0;
constexpr double outerPenWidth = 1.5;
constexpr double livePenWidth = 1.6;
constexpr double memoryPenWidth = 1.0;
constexpr int admittanceAlpha = 120;
constexpr double polarRings[] = {0.2, 0.4, 0.6, 0.8};
constexpr double polarSpokeStepDeg = 30.0;
constexpr int polarSpokes = 6;
constexpr double arcValues[] = {0.2, 0.5, 1.0, 2.0, 5.0, 10.0};
constexpr double legendInset = 8.0;
constexpr double legendFirstBaseline = 11.25;
constexpr double legendLineStep = 15.0;
constexpr int legendPixelSize = 11;
constexpr double hitSlack = 3.0;
constexpr double simplifyTolerancePx = 0.25;
constexpr double degToRad = 3.141592653589793 / 180.0;

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Positive when b lies at a larger angle than a, counted from +x towards +y, which is clockwise on
// screen as pixel y grows downwards. The wedge tests below rest on this sign.
double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// Appends the segments of a run of pixel points, leaving out every point that
// lies within `tolerance` of the segment drawn past it, so that a dense sweep
// draws the same picture from far fewer segments. One pass: from each segment
// start, the directions that pass every point since within `tolerance` form
// a wedge (two bounding directions); a point outside it, or one that turns
// back, ends the segment at the point before.
void appendSimplified(const QPolygonF &run, double tolerance, QVector<QLineF> *lines)
{
    const int n = run.size();
    if (n < 2)
        return;
    const double tol2 = tolerance * tolerance;
    QPointF anchor = run[0];
    QPointF previous = anchor;
    bool wedgeSet = false;
    QPointF left;
    QPointF right;
    double farthest = 0.0;
    int i = 1;
    while (i < n) {
        const QPointF p = run[i];
        const QPointF v = p - anchor;
        const double d2 = v.x() * v.x() + v.y() * v.y();
        const double d = std::sqrt(d2);
        // Inside the wedge means at or past the right bound and not past the left one, so one
        // negative product is enough to leave it.
        const bool outside = wedgeSet && (cross(right, v) < 0.0 || cross(v, left) < 0.0);
        // The second test catches a path that doubles back along its own direction, which the
        // wedge cannot see. Requiring previous to differ from anchor ensures progress: after a
        // restart the two are equal, so the repeated point is accepted and i advances.
        if (previous != anchor && (outside || d < farthest - tolerance)) {
            lines->append(QLineF(anchor, previous));
            anchor = previous;
            wedgeSet = false;
            farthest = 0.0;
            continue; // the same point again, from the new start
        }
        // A point within the tolerance of the anchor limits no direction. Skipping it also keeps
        // sinA below 1, so the square root is real and d is not zero.
        if (d2 > tol2) {
            // The directions through the disc of `tolerance` about p.
            const double sinA = tolerance / d;
            // The vector to p is turned by the angle either way, l towards larger angles and r
            // towards smaller. With a tolerance of 0.25, a point 1 pixel away allows about 14.5
            // degrees to each side, one 25 pixels away only about 0.6.
            const double cosA = std::sqrt(1.0 - sinA * sinA);
            const QPointF l(v.x() * cosA - v.y() * sinA, v.x() * sinA + v.y() * cosA);
            const QPointF r(v.x() * cosA + v.y() * sinA, -v.x() * sinA + v.y() * cosA);
            if (!wedgeSet) {
                left = l;
                right = r;
                wedgeSet = true;
            } else {
                // Each bound may only move inwards, so the wedge stays the overlap of all the
                // discs seen since the anchor. Widening it would let an earlier point fall out of
                // tolerance.
                if (cross(right, r) > 0.0)
                    right = r;
                if (cross(l, left) > 0.0)
                    left = l;
            }
        }
        farthest = std::max(farthest, d);
        previous = p;
        ++i;
    }
    // The loop adds a segment only when a later point breaks it, so the last one is still open
    // here. A run of identical points adds none.
    if (previous != anchor)
        lines->append(QLineF(anchor, previous));
}

QPointF badgeTopLeft(const QPointF &tip)
{
    return {tip.x() - markerBadgeWidth / 2.0, tip.y() - markerBadgeTipY};
}

} // namespace

SmithCircle smithGeometry(const QRectF &rect, double margin)
{
    SmithCircle c;
    c.centre = rect.center();
    // The lower limit keeps the radius positive when the margin takes up the whole rectangle. A
    // 300 x 200 rectangle with margin 10 gives 90.
    c.radius = std::max(std::min(rect.width(), rect.height()) / 2.0 - margin, minRadius);
    return c;
}

SmithCircle smithWidgetCircle(const QSize &size)
{
    const int shorter = std::min(size.width(), size.height());
    // The margin is 6 % of the shorter side, held between 6 and 24 pixels. A 400 x 300 widget gets
    // 18 and a radius of 132; an 80 x 60 one would get 3.6, is raised to 6 and has a radius of 24.
    const double margin = std::clamp(widgetMarginShare * shorter, widgetMarginMin, widgetMarginMax);
    SmithCircle c;
    c.centre = QPointF(size.width() / 2.0, size.height() / 2.0);
    c.radius = std::max(shorter / 2.0 - margin, minRadius);
    return c;
}

QPointF gammaToPixel(const SmithCircle &circle, const QPointF &gamma)
{
    // The imaginary axis points up while pixel y grows downwards, hence the minus: gamma (0, 1)
    // lands on the top of the circle.
    return {circle.centre.x() + circle.radius * gamma.x(), circle.centre.y() - circle.radius * gamma.y()};
}

// Draws the constant-resistance and constant-reactance circles whole, so the caller must set the
// clip and an empty brush. With sign 1 they all touch the right end of the real axis; -1 mirrors
// them to the left end for admittance. For r = 1 the centre is R / 2 out and the radius R / 2, so
// the circle runs from the chart's centre to its rim.
void drawSmithArcs(QPainter *painter, const SmithCircle &circle, double sign, const QColor &colour)
{
    painter->setPen(QPen(colour, gridPenWidth, Qt::SolidLine));
    const double cx = circle.centre.x();
    const double cy = circle.centre.y();
    const double R = circle.radius;
    for (double r : arcValues) {
        const double radius = R / (r + 1.0);
        painter->drawEllipse(QPointF(cx + sign * R * r / (r + 1.0), cy), radius, radius);
    }
    for (double x : arcValues) {
        const double radius = R / x;
        painter->drawEllipse(QPointF(cx + sign * R, cy - R / x), radius, radius);
        painter->drawEllipse(QPointF(cx + sign * R, cy + R / x), radius, radius);
    }
}

void drawSmithGrid(QPainter *painter, const SmithCircle &circle, bool polar, bool admittance)
{
    const UiPalette &palette = uiPalette();
    const QColor grid = palette[UiColour::Grid];
    const double cx = circle.centre.x();
    const double cy = circle.centre.y();
    const double R = circle.radius;

    // The reactance circles reach far outside the chart, with a radius of 5 R for x = 0.2, and
    // only this clip cuts them down to arcs.
    QPainterPath clip;
    clip.addEllipse(circle.centre, R, R);
    painter->save();
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->setBrush(Qt::NoBrush);
    if (polar) {
        painter->setPen(QPen(grid, gridPenWidth, Qt::SolidLine));
        for (double ring : polarRings)
            painter->drawEllipse(circle.centre, ring * R, ring * R);
        // Each spoke is a full diameter, so six of them at 0 to 150 degrees mark every 30 degrees
        // of the circle.
        for (int k = 0; k < polarSpokes; ++k) {
            const double theta = k * polarSpokeStepDeg * degToRad;
            const double dx = R * std::cos(theta);
            const double dy = R * std::sin(theta);
            painter->drawLine(QPointF(cx - dx, cy + dy), QPointF(cx + dx, cy - dy));
        }
    } else {
        // Drawn first and fainter, so the impedance grid stays on top where the two cross.
        if (admittance) {
            QColor faint = grid;
            faint.setAlpha(admittanceAlpha);
            drawSmithArcs(painter, circle, -1.0, faint);
        }
        drawSmithArcs(painter, circle, 1.0, grid);
        painter->setPen(QPen(grid, gridPenWidth, Qt::SolidLine));
        painter->drawLine(QPointF(cx - R, cy), QPointF(cx + R, cy));
    }
    painter->restore();
    // The outer circle is drawn after restore() because the clip would cut off the outer half of
    // its pen. The brush is cleared again since restore() brought back the caller's, which could
    // fill the chart. This pen and brush stay set on the painter.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(palette[UiColour::SmithOuterCircle], outerPenWidth, Qt::SolidLine));
    painter->drawEllipse(circle.centre, R, R);
}

void drawSmithTrace(QPainter *painter, const SmithCircle &circle, const QList<QPointF> &points, const QColor &colour,
                    bool memory)
{
    if (points.size() < 2)
        return;
    QPen pen(colour, memory ? memoryPenWidth : livePenWidth, Qt::SolidLine);
    // Dash lengths count in pen widths; the memory pen is 1 wide, so dashes are 4 and gaps 3
    // logical pixels.
    if (memory)
        pen.setDashPattern({4, 3});
    // A quarter of a device pixel: the left-out points are not seen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Points are in logical pixels, so the tolerance shrinks as the ratio grows: 0.125 at ratio 2.
    // A ratio below 1 counts as 1.
    const double tolerance = simplifyTolerancePx / std::max(ratio, qreal(1.0));
    QVector<QLineF> lines;
    lines.reserve(points.size());
    QPolygonF run;
    run.reserve(points.size());
    for (const QPointF &g : points) {
        // A non-finite point ends the run, leaving a gap instead of a line across it. A single
        // finite point between two gaps makes no segment and is not drawn.
        if (!finitePoint(g)) {
            appendSimplified(run, tolerance, &lines);
            run.clear();
            continue;
        }
        run.append(gammaToPixel(circle, g));
    }
    appendSimplified(run, tolerance, &lines);
    if (lines.isEmpty())
        return;
    // Separate segments take the raster engine's fast path for wide pens;
    // one polyline of thousands of self-crossing points is stroked as a
    // whole path and costs tens of milliseconds.
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawLines(lines);
    painter->restore();
}

void drawSmithMarker(QPainter *painter, const SmithCircle &circle, const QPointF &gamma, int number, const QColor &fill,
                     bool active, const QColor &background, bool delta)
{
    if (!finitePoint(gamma))
        return;
    painter->drawPixmap(badgeTopLeft(gammaToPixel(circle, gamma)),
                        markerBadgePixmap(number, fill, background, active, delta));
}

void drawSmithBadges(QPainter *painter, const SmithCircle &circle, const QList<SmithCurve> &curves,
                     const QList<SmithMarker> &markers, int activeMarker, const QColor &background)
{
    for (const SmithCurve &curve : curves) {
        // Markers belong to the live curves: each marker gets a badge on every one of them, in
        // that curve's colour.
        if (curve.memory || curve.points.isEmpty())
            continue;
        for (const SmithMarker &m : markers) {
            // Markers and curves are set separately, so an index may not fit a curve; such a
            // marker is left out on that curve alone.
            if (m.pointIndex < 0 || m.pointIndex >= curve.points.size())
                continue;
            drawSmithMarker(painter, circle, curve.points[m.pointIndex], m.number, curve.colour,
                            m.number == activeMarker, background, false);
        }
    }
}

void drawSmithLegend(QPainter *painter, const QRectF &rect, const QList<SmithLegendLine> &lines)
{
    if (lines.isEmpty())
        return;
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(legendPixelSize);
    painter->setFont(font);
    // Text is placed by its baseline, not its top: with the rectangle's top at 0 the first line
    // sits at 19.25 and the next at 34.25.
    QPointF baseline(rect.left() + legendInset, rect.top() + legendInset + legendFirstBaseline);
    for (const SmithLegendLine &line : lines) {
        painter->setPen(line.colour);
        painter->drawText(baseline, line.text);
        baseline.ry() += legendLineStep;
    }
    painter->restore();
}

// Returns the number of the first badge whose box holds the position, searching by curve and then
// by marker, so that order decides where badges overlap.
int smithMarkerAt(const SmithCircle &circle, const QList<SmithCurve> &curves, const QList<SmithMarker> &markers,
                  const QPointF &position)
{
    for (const SmithCurve &curve : curves) {
        if (curve.memory || curve.points.isEmpty())
            continue;
        for (const SmithMarker &m : markers) {
            // Zero is the answer for no hit, so markers without a positive number cannot be
            // picked.
            if (m.number <= 0 || m.pointIndex < 0 || m.pointIndex >= curve.points.size())
                continue;
            const QPointF &g = curve.points[m.pointIndex];
            if (!finitePoint(g))
                continue;
            const QPointF topLeft = badgeTopLeft(gammaToPixel(circle, g));
            // The box is the whole badge with 3 pixels added on each side, 28 x 26, not just the
            // triangle.
            const QRectF hit(topLeft.x() - hitSlack, topLeft.y() - hitSlack, markerBadgeWidth + 2 * hitSlack,
                             markerBadgeHeight + 2 * hitSlack);
            if (hit.contains(position))
                return m.number;
        }
    }
    return 0;
}

int smithNearestPoint(const SmithCircle &circle, const QList<SmithCurve> &curves, const QPointF &position)
{
    const double R = circle.radius;
    // The inverse of gammaToPixel(). Both axes are scaled by the same R, so the point nearest in
    // gamma is also the nearest on screen.
    const QPointF g =
        R > 0 ? QPointF((position.x() - circle.centre.x()) / R, (circle.centre.y() - position.y()) / R) : QPointF(0, 0);
    double best = std::numeric_limits<double>::infinity();
    int result = -1;
    for (const SmithCurve &curve : curves) {
        if (curve.memory)
            continue;
        for (int i = 0; i < curve.points.size(); ++i) {
            const QPointF &p = curve.points[i];
            if (!finitePoint(p))
                continue;
            const double dx = p.x() - g.x();
            const double dy = p.y() - g.y();
            const double d = dx * dx + dy * dy;
            // The strict comparison keeps the first of equally near points, by curve and then by
            // index. The result does not tell which curve it came from, and stays -1 when no live
            // curve has a finite point.
            if (d < best) {
                best = d;
                result = i;
            }
        }
    }
    return result;
}
