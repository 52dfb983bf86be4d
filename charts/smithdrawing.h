// The Smith and polar picture of reflection coefficients: where the unit
// circle lies in pixels, the grid, traces as polylines, marker badges and
// read-out lines, and the hit tests on badges and points. Shared by
// SmithChart (its own widget) and SmithOverlayLayer (a layer of a plot).
// Free functions, GUI thread (they paint and use the badge cache).
#pragma once

#include "charts/smithlegendline.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;
class QSize;

// One trace: a reflection coefficient per sweep point (x real, y imaginary);
// the index is the sweep-point index. A memory is drawn thin and dashed,
// carries no badges and is never picked.
struct SmithCurve {
    QList<QPointF> points;
    QColor colour;
    bool memory = false;
};

struct SmithMarker {
    int pointIndex = 0; // index into every curve's points
    int number = 0;     // shown on the badge
};

// Centre and radius in pixels of the unit circle |Γ| = 1.
struct SmithCircle {
    QPointF centre;
    double radius = 10.0;
};

// The circle in a rectangle: its centre, radius min(w, h) / 2 − margin, at
// least 10 px.
SmithCircle smithGeometry(const QRectF &rect, double margin);
// The circle of a widget of that size: the margin is 6 % of the shorter side,
// 6 to 24 px.
SmithCircle smithWidgetCircle(const QSize &size);
// Γ in pixels; a positive imaginary part points up.
QPointF gammaToPixel(const SmithCircle &circle, const QPointF &gamma);

// Impedance grid (and the admittance grid mirrored under it at reduced
// alpha) or the polar grid, clipped to the unit circle, then the outer circle.
void drawSmithGrid(QPainter *painter, const SmithCircle &circle, bool polar, bool admittance);
// The constant-resistance and constant-reactance circles (sign +1), or the
// conductance and susceptance circles (sign −1).
void drawSmithArcs(QPainter *painter, const SmithCircle &circle, double sign, const QColor &colour);
// The points as polylines, one per run of finite points: a point that is not
// finite leaves a gap instead of spoiling the whole curve.
void drawSmithTrace(QPainter *painter, const SmithCircle &circle, const QList<QPointF> &points, const QColor &colour,
                    bool memory);
// One badge with its tip on Γ.
void drawSmithMarker(QPainter *painter, const SmithCircle &circle, const QPointF &gamma, int number, const QColor &fill,
                     bool active, const QColor &background, bool delta);
// The badges of every marker on every live curve, skipping points that are
// not finite.
void drawSmithBadges(QPainter *painter, const SmithCircle &circle, const QList<SmithCurve> &curves,
                     const QList<SmithMarker> &markers, int activeMarker, const QColor &background);
// Coloured lines at the top left of the rectangle, 11 px type, 15 px apart.
void drawSmithLegend(QPainter *painter, const QRectF &rect, const QList<SmithLegendLine> &lines);

// The number of the marker whose badge (grown by 3 px) lies under the
// position, first in drawing order; 0 for none.
int smithMarkerAt(const SmithCircle &circle, const QList<SmithCurve> &curves, const QList<SmithMarker> &markers,
                  const QPointF &position);
// The sweep-point index of the live point nearest the position, with no
// distance limit; the first of equal distances wins; −1 without any.
int smithNearestPoint(const SmithCircle &circle, const QList<SmithCurve> &curves, const QPointF &position);
