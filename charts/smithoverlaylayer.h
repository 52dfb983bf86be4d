// The Smith or polar picture (grid, traces, marker badges, read-out lines)
// drawn inside the axis rectangle of a chart pane's plot, as one layerable on
// its own plot layer. It takes no mouse events and cannot be selected; the
// pane asks it what lies under the cursor. Owned by the plot. GUI thread.
#pragma once

#include "charts/smithdrawing.h"

#include <qcustomplot.h>

class SmithOverlayLayer : public QCPLayerable {
public:
    SmithOverlayLayer(QCustomPlot *plot, const QString &layerName);
    ~SmithOverlayLayer() override;

    // Stores the markers; the pane asks for the replot.
    void setMarkers(const QList<SmithMarker> &list, int active);
    const QList<SmithMarker> &markerList() const { return markers; }
    int activeMarkerNumber() const { return activeMarker; }

    // The unit circle in the first axis rectangle (a 10 px circle at the
    // origin without one).
    SmithCircle circle() const;
    int markerAt(const QPointF &position) const;
    int nearestPoint(const QPointF &position) const;

    // Assigned by the pane before it asks for a replot.
    QList<SmithCurve> curves;
    QList<SmithLegendLine> legend;
    bool polar = false;
    bool admittance = false;

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    QList<SmithMarker> markers;
    int activeMarker = 0;
};
