/*
 * Fills in the legend lines and marker badges of a plot from the traces, scales and values handed
 * to each call. The legend items exist from construction and are only rewritten or hidden, while
 * badge items are added on demand and then reused. Badges are placed in absolute pixels computed
 * from the axes at the time of the call, so they must be placed again whenever an axis range or
 * the plot's size changes. The layer keeps no copy of the data between calls.
 */
#include "charts/markerbadgelayer.h"

#include "charts/chartcommon.h"
#include "charts/chartaxiscontroller.h"
#include "charts/markerbadge.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <cmath>
#include <qcustomplot.h>

namespace {

constexpr int legendLines = 8;
constexpr double legendLeft = 0.01;
constexpr double legendTop = 0.02;
constexpr double legendStep = 0.055;
constexpr int legendPadX = 3;
constexpr int legendPadY = 0;

} // namespace

MarkerBadgeLayer::MarkerBadgeLayer(QCustomPlot *plot) : plot(plot)
{
    for (int k = 0; k < legendLines; ++k) {
        auto *text = new QCPItemText(plot);
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(legendLeft, legendTop + legendStep * k);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setText(QString());
        // Above the traces and limit lines, on the plot's own colour, so
        // that no curve runs through the text.
        text->setLayer(QStringLiteral("legend"));
        text->setPadding(QMargins(legendPadX, legendPadY, legendPadX, legendPadY));
        legend.append(text);
    }
}

// The constructor sets no brush, so this has to run once before the legend covers the curves
// behind it, and again after a change of theme.
void MarkerBadgeLayer::applyTheme()
{
    const QBrush background(uiPalette()[UiColour::ChartBackground]);
    for (QCPItemText *text : qAsConst(legend))
        text->setBrush(background);
}

void MarkerBadgeLayer::updateLegend(const QList<TraceSettings> &traces, const TraceScales &scales,
                                    const QList<QList<double>> &values, const QList<ChartMarker> &markers,
                                    int activeMarker, int activeTrace)
{
    // Stays null when the active marker is missing or stands on no point; the legend lines then
    // end after the scale.
    const ChartMarker *active = nullptr;
    for (const ChartMarker &m : markers) {
        if (m.number == activeMarker && m.pointIndex >= 0) {
            active = &m;
            break;
        }
    }
    for (int k = 0; k < legend.size(); ++k) {
        QCPItemText *item = legend[k];
        if (k >= traces.size() || !isRectangularTrace(traces[k])) {
            item->setVisible(false);
            continue;
        }
        const TraceSettings &t = traces[k];
        const TraceFormatInfo &info = traceFormatInfo(t.format);
        // With autoscale the reference is worked out from the drawn scale: a lower edge of -80, 10
        // per division and position 8 give 0. Otherwise the trace's own setting is shown.
        const double refShown = t.autoScale ? scales.lower[k] + scales.perDiv[k] * t.refPos : t.ref;
        // One pass, so that no filled-in text is scanned for placeholders.
        QString text = QStringLiteral("TR%1 %2 %3 %4%5/%6%7%5")
                           .arg(QString::number(chartTraceNumber(t, k)), chartSParamName(t.sParam), info.name,
                                QString::number(scales.perDiv[k], 'g', 4), info.unit, uiTr(QStringLiteral("ref")),
                                QString::number(refShown, 'g', 4));
        // The marker may point past the end of this trace's values, so the index is checked before
        // it is read. Only NaN drops the reading; an infinite value still goes to the formatter.
        if (active && k < values.size() && active->pointIndex < values[k].size()
            && !std::isnan(values[k][active->pointIndex]))
            text += QStringLiteral("  M%1 %2")
                        .arg(active->number)
                        .arg(formatMarkerValue(t.format, values[k][active->pointIndex]));
        item->setText(text);
        item->setColor(themedTraceColor(t.colour));
        QFont font = item->font();
        font.setWeight(chartTraceNumber(t, k) == activeTrace ? QFont::Bold : QFont::Normal);
        item->setFont(font);
        item->setVisible(true);
    }
}

// Fills the list up to the index, so a first request for index 10 makes items 0 to 10, all hidden
// until placed. An index of badgeCount or more returns null.
QCPItemPixmap *MarkerBadgeLayer::shownBadge(int index)
{
    // Made in index order, so that overlapping badges draw as they always have.
    while (badges.size() <= index && badges.size() < badgeCount) {
        auto *badge = new QCPItemPixmap(plot);
        badge->setLayer(QStringLiteral("markerBadges"));
        badge->setVisible(false);
        badge->setScaled(false, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        badge->topLeft->setType(QCPItemPosition::ptAbsolute);
        badge->bottomRight->setType(QCPItemPosition::ptAbsolute);
        badges.append(badge);
    }
    return badges.value(index);
}

void MarkerBadgeLayer::placeBadges(const QList<TraceSettings> &traces, const QList<QList<double>> &values,
                                   const QList<ChartMarker> &markers, int activeMarker, const QList<SweepPoint> &sweep,
                                   const ChartAxisController &axes)
{
    const int n = int(sweep.size());
    const QColor background = uiPalette()[UiColour::ChartBackground];
    for (int m = 0; m < chartMaxTraces; ++m) {
        for (int t = 0; t < chartMaxTraces; ++t) {
            // The order of the tests matters: the trace position is checked before its graph is
            // fetched, and the point index against both the sweep and the values before a value is
            // read.
            const bool shown = m < markers.size() && markers[m].pointIndex >= 0 && markers[m].pointIndex < n
                && t < traces.size() && plot->graph(t)->visible() && t < values.size()
                && markers[m].pointIndex < values[t].size() && std::isfinite(values[t][markers[m].pointIndex]);
            if (!shown) {
                // Looked up without shownBadge(), so hiding a badge that was never shown does not
                // create it.
                if (QCPItemPixmap *badge = badges.value(8 * m + t))
                    badge->setVisible(false);
                continue;
            }
            QCPItemPixmap *badge = shownBadge(8 * m + t);
            const ChartMarker &mk = markers[m];
            badge->setPixmap(
                markerBadgePixmap(mk.number, traces[t].colour, background, mk.number == activeMarker, mk.delta));
            const double px = plot->xAxis->coordToPixel(axes.xValueAt(sweep, mk.pointIndex));
            // Each trace may have its own value axis, while the x axis is shared. A point at pixel
            // (100, 50) puts the badge's left edge at 89 and its top at about 32.2, which brings
            // the tip onto the point.
            const double py = axes.valueAxisOf(t)->coordToPixel(values[t][mk.pointIndex]);
            badge->topLeft->setCoords(px - markerBadgeWidth / 2.0, py - markerBadgeTipY);
            badge->bottomRight->setCoords(px - markerBadgeWidth / 2.0 + markerBadgeWidth,
                                          py - markerBadgeTipY + markerBadgeHeight);
            badge->setVisible(true);
        }
    }
}

void MarkerBadgeLayer::hideAll()
{
    for (QCPItemText *item : qAsConst(legend))
        item->setVisible(false);
    for (QCPItemPixmap *badge : qAsConst(badges))
        badge->setVisible(false);
}
