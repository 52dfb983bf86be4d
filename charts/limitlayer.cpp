/*
 * Shows the outcome of a limit test on a plot: two dashed graphs for the upper and lower limit,
 * and a badge over the middle of the plot with the verdict or a note. setResult() stores a result
 * and tells whether it differs from the last one; update() then draws what is stored, given the
 * current traces and axes. Nothing here replots, so changed lines appear with the plot's next
 * replot.
 */
#include "charts/limitlayer.h"

#include "charts/chartcommon.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QLabel>
#include <qcustomplot.h>

namespace {

constexpr int badgeAlpha = 235;
constexpr int verdictFontPx = 26;
constexpr int verdictWeight = 800;
// A sentence, not a verdict: smaller, so that it fits over a small pane.
constexpr int noteFontPx = 15;
constexpr int noteWeight = 700;

// Compares point by point, so order counts. The tolerance is relative, about one part in 10^12:
// 0.001 Hz at 1 GHz. Zero matches only zero.
bool sameLimitLine(const LimitLine &a, const LimitLine &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!qFuzzyCompare(a[i].frequencyHz, b[i].frequencyHz) || !qFuzzyCompare(a[i].value, b[i].value))
            return false;
    }
    return true;
}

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

// The graphs are kept by index, and their layer must already exist in the plot, or setLayer()
// leaves them where they are. The label is made even without a plot, so badgeShown() and
// applyTheme() can use it unchecked.
LimitLayer::LimitLayer(QWidget *pane, QCustomPlot *plot) : pane(pane), plot(plot)
{
    if (plot) {
        const UiPalette &palette = uiPalette();
        for (int *index : {&upperGraph, &lowerGraph}) {
            QCPGraph *graph = plot->addGraph();
            graph->setLayer(QStringLiteral("limitLines"));
            graph->setVisible(false);
            graph->setPen(chartPen(palette[UiColour::Pass], chartTraceLineWidth, Qt::DashLine));
            *index = plot->graphCount() - 1;
        }
    }
    label = new QLabel(pane);
    label->setObjectName(QStringLiteral("limitBadge"));
    label->setAlignment(Qt::AlignCenter);
    // The badge covers the middle of the plot, so mouse events have to pass through to what lies
    // beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(limitBadgeStyleSheet(true));
    label->hide();
}

// False means that nothing changed and the stored result was left as it is.
bool LimitLayer::setResult(const ChartLimitResult &result)
{
    if (result.enabled == shown.enabled && result.traceNumber == shown.traceNumber && result.pass == shown.pass
        && result.failCount == shown.failCount && result.note == shown.note && sameLimitLine(result.upper, shown.upper)
        && sameLimitLine(result.lower, shown.lower))
        return false;
    shown = result;
    return true;
}

// The index check covers graphs that have since been removed from the plot.
void LimitLayer::hideLines()
{
    for (int index : {upperGraph, lowerGraph}) {
        if (index >= 0 && index < plot->graphCount())
            plot->graph(index)->setVisible(false);
    }
}

// Decides in order: nothing to show, then a note, then lines with a verdict. A note without any
// limit points is therefore not shown. `axes` runs parallel to `traces`.
void LimitLayer::update(const QList<TraceSettings> &traces, const QList<QCPAxis *> &axes, bool timeDomain,
                        bool pointAxis)
{
    if (!plot)
        return;
    // A position in the list, not a trace number; it also picks the axis below.
    int c = -1;
    for (int k = 0; k < traces.size(); ++k) {
        if (traces[k].traceNumber == shown.traceNumber) {
            c = k;
            break;
        }
    }
    // The lines stand on the tested trace's value scale, which only a
    // rectangular frequency view has.
    const bool off = !shown.enabled || c < 0 || timeDomain || pointAxis
        || (shown.upper.isEmpty() && shown.lower.isEmpty()) || !isRectangularTrace(traces[c]);
    if (off) {
        hideLines();
        label->hide();
        return;
    }
    if (!shown.note.isEmpty()) {
        hideLines();
        label->setText(shown.note);
        label->setStyleSheet(limitNoteStyleSheet());
        // After text and style, since both decide the size that the badge is centred by.
        placeBadge();
        label->show();
        label->raise();
        return;
    }
    QCPAxis *axis = c < axes.size() ? axes[c] : plot->yAxis;
    const UiPalette &palette = uiPalette();
    const QColor colour = palette[shown.pass ? UiColour::Pass : UiColour::Fail];
    updateLine(upperGraph, shown.upper, colour, axis);
    updateLine(lowerGraph, shown.lower, colour, axis);

    // Three failures read "FAIL · 3"; only the word is translated.
    label->setText(shown.pass ? uiTr(QStringLiteral("PASS"))
                              : uiTr(QStringLiteral("FAIL")) + QStringLiteral(" \u00B7 %1").arg(shown.failCount));
    label->setStyleSheet(limitBadgeStyleSheet(shown.pass));
    placeBadge();
    label->show();
    label->raise();
}

// Points the graph at the given value axis, so the same graph can follow the tested trace from one
// axis to another.
void LimitLayer::updateLine(int graphIndex, const LimitLine &points, const QColor &colour, QCPAxis *axis)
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
            // The x axis counts in MHz: 2.4e9 Hz becomes 2400.
            keys.append(p.frequencyHz / 1e6);
            values.append(p.value);
        }
    }
    graph->setPen(chartPen(colour, chartTraceLineWidth, Qt::DashLine));
    graph->setValueAxis(axis);
    // False says the keys may be unsorted, so the plot sorts them itself.
    graph->setData(keys, values, false);
    graph->setVisible(true);
}

// mapTo() needs the plot to be inside the pane. A label 120 px wide around x = 400 starts at 340.
void LimitLayer::placeBadge()
{
    if (!plot)
        return;
    label->adjustSize();
    const QPoint centre = plot->mapTo(pane, plot->axisRect(0)->rect().center());
    label->move(centre.x() - label->width() / 2, centre.y() - label->height() / 2);
}

// Also false while the pane itself is hidden, as isVisible() takes the parents into account.
bool LimitLayer::badgeShown() const
{
    return label->isVisible();
}

// A style sheet holds its colours as text, so it has to be built again from the current palette.
// The line pens get theirs in updateLine().
void LimitLayer::applyTheme()
{
    label->setStyleSheet(limitBadgeStyleSheet(shown.pass));
}

QString limitBadgeStyleSheet(bool pass)
{
    return badgeStyleSheet(verdictFontPx, verdictWeight, pass ? UiColour::Pass : UiColour::Fail);
}

QString limitNoteStyleSheet()
{
    return badgeStyleSheet(noteFontPx, noteWeight, UiColour::Warning);
}
