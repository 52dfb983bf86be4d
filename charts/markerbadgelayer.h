// What stands over the curves of a plot pane: one legend line per trace
// (its scale, and the active marker's value) and the marker badges, the
// triangle's tip on the data point, one per marker slot and trace position.
// The badges are made when first shown (a pane rarely shows more than a few
// of its 64) and kept. GUI thread only.
#pragma once

#include "charts/chartcommon.h"
#include "core/sweeppoint.h"
#include "core/tracesettings.h"

#include <QList>

class ChartAxisController;
class QCPItemPixmap;
class QCPItemText;
class QCustomPlot;

class MarkerBadgeLayer {
public:
    static constexpr int badgeCount = 64; // 8 marker slots x 8 trace positions

    // Makes the legend lines; the plot has the "legend" and "markerBadges" layers.
    explicit MarkerBadgeLayer(QCustomPlot *plot);

    // The legend lines' background in the current theme.
    void applyTheme();
    // `values` are the drawn values by trace position, `scales` the scales
    // they were drawn on; bold is the active trace's line.
    void updateLegend(const QList<TraceSettings> &traces, const TraceScales &scales, const QList<QList<double>> &values,
                      const QList<ChartMarker> &markers, int activeMarker, int activeTrace);
    // A badge on every finite point of a visible trace a marker stands on.
    void placeBadges(const QList<TraceSettings> &traces, const QList<QList<double>> &values,
                     const QList<ChartMarker> &markers, int activeMarker, const QList<SweepPoint> &sweep,
                     const ChartAxisController &axes);
    void hideAll();

    QCPItemText *legendText(int position) const { return legend.value(position); }
    // Index 8 * marker slot + trace position; null until first shown.
    QCPItemPixmap *badge(int index) const { return badges.value(index); }

private:
    QCPItemPixmap *shownBadge(int index);

    QCustomPlot *plot;
    QList<QCPItemText *> legend;
    QList<QCPItemPixmap *> badges; // made up to the highest index shown so far
};
