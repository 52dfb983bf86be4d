// The limit test as a plot pane shows it: the two limit lines dashed on the
// tested trace's scale in the pass or fail colour, and a PASS or FAIL badge
// centred over the plot. Recomputed by every rebuild from the stored result.
#include "charts/chartpane.h"

#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QLabel>
#include <qcustomplot.h>

namespace {

constexpr double limitLineWidth = 1.4;
constexpr int badgeAlpha = 235;
constexpr int verdictFontPx = 26;
constexpr int verdictWeight = 800;
// A sentence, not a verdict: smaller, so that it fits over a small pane.
constexpr int noteFontPx = 15;
constexpr int noteWeight = 700;

} // namespace

void ChartPane::updateLimitDisplay()
{
    if (!plot)
        return;
    int c = -1;
    for (int k = 0; k < traces.size(); ++k) {
        if (traces[k].traceNumber == limitTrace) {
            c = k;
            break;
        }
    }
    // The lines stand on the tested trace's value scale, which only a
    // rectangular frequency view has.
    const bool off = !limitEnabled || c < 0 || timeDomain.enabled || pointAxis
        || (upperLimit.isEmpty() && lowerLimit.isEmpty()) || traceFormatInfo(traces[c].format).polar;
    if (off) {
        for (int index : {upperLimitGraph, lowerLimitGraph}) {
            if (index >= 0 && index < plot->graphCount())
                plot->graph(index)->setVisible(false);
        }
        limitBadge->hide();
        return;
    }
    if (!limitNote.isEmpty()) {
        for (int index : {upperLimitGraph, lowerLimitGraph}) {
            if (index >= 0 && index < plot->graphCount())
                plot->graph(index)->setVisible(false);
        }
        limitBadge->setText(limitNote);
        limitBadge->setStyleSheet(limitNoteStyleSheet());
        placeLimitBadge();
        limitBadge->show();
        limitBadge->raise();
        return;
    }
    QCPAxis *axis = c < valueAxes.size() ? valueAxes[c] : plot->yAxis;
    const UiPalette &palette = uiPalette();
    const QColor colour = palette[limitPass ? UiColour::Pass : UiColour::Fail];
    updateLimitGraph(upperLimitGraph, upperLimit, colour, axis);
    updateLimitGraph(lowerLimitGraph, lowerLimit, colour, axis);

    limitBadge->setText(limitPass ? uiTr(QStringLiteral("PASS"))
                                  : uiTr(QStringLiteral("FAIL")) + QStringLiteral(" \u00B7 %1").arg(limitFailCount));
    limitBadge->setStyleSheet(limitBadgeStyleSheet(limitPass));
    placeLimitBadge();
    limitBadge->show();
    limitBadge->raise();
}

void ChartPane::updateLimitGraph(int graphIndex, const LimitLine &points, const QColor &colour, QCPAxis *axis)
{
    if (graphIndex < 0 || graphIndex >= plot->graphCount())
        return;
    QCPGraph *graph = plot->graph(graphIndex);
    if (points.isEmpty()) {
        graph->setVisible(false);
        return;
    }
    QVector<double> keys;
    QVector<double> values;
    if (points.size() == 1) {
        // One point is a flat limit at every frequency, as it is tested.
        const QCPRange x = plot->xAxis->range();
        keys = {x.lower, x.upper};
        values = {points.first().value, points.first().value};
    } else {
        keys.reserve(points.size());
        values.reserve(points.size());
        for (const LimitPoint &p : points) {
            keys.append(p.frequencyHz / 1e6);
            values.append(p.value);
        }
    }
    graph->setPen(QPen(colour, limitLineWidth, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    graph->setValueAxis(axis);
    graph->setData(keys, values, false);
    graph->setVisible(true);
}

void ChartPane::placeLimitBadge()
{
    limitBadge->adjustSize();
    const QPoint centre = plot->mapTo(this, plot->axisRect(0)->rect().center());
    limitBadge->move(centre.x() - limitBadge->width() / 2, centre.y() - limitBadge->height() / 2);
}

namespace {

QString badgeStyleSheet(int fontPx, int weight, int colourRole)
{
    const UiPalette &palette = uiPalette();
    const QColor &background = palette[UiColour::LegendBackground];
    return QStringLiteral("background:rgba(%1,%2,%3,%4); border-radius:6px; padding:2px 10px; font-size:%5px; "
                          "font-weight:%6; letter-spacing:1px; color:%7;")
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue())
        .arg(badgeAlpha)
        .arg(fontPx)
        .arg(weight)
        .arg(palette[colourRole].name());
}

} // namespace

QString limitBadgeStyleSheet(bool pass)
{
    return badgeStyleSheet(verdictFontPx, verdictWeight, pass ? UiColour::Pass : UiColour::Fail);
}

QString limitNoteStyleSheet()
{
    return badgeStyleSheet(noteFontPx, noteWeight, UiColour::Warning);
}
