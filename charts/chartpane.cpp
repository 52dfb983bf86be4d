/*
 * Builds a chart widget from its drawing helpers and its tool strip, and turns new data and
 * settings into redraws. Smith mode 1 holds a SmithChart and no plot, so plot, graphs and badges
 * are null there, while axes, limits and tools exist in both kinds of pane. Setters store their
 * value before they call rebuildPlot or refreshSmithOverlays, which work from the stored state.
 * Choices made in the tool strip also go out as signals, which the matching setters do not send.
 */
#include "charts/chartpane.h"

#include "charts/chartaxiscontroller.h"
#include "charts/charttoolstrip.h"
#include "charts/limitlayer.h"
#include "charts/markerbadgelayer.h"
#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "charts/tracegraphbuilder.h"
#include "i18n/uitr.h"
#include "ui/elidedlabel.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <qcustomplot.h>

namespace {

constexpr int paneMargin = 4;
constexpr int paneSpacing = 2;
constexpr int headerSpacing = 4;
constexpr int titleMinHeight = 18;
constexpr int hoverLineCount = 9;
constexpr int chartNoRightInset = 8;
constexpr int chartNoBottomInset = 6;

} // namespace

// The order matters: the plot or Smith chart comes first, then the tools, which connectTools
// needs, and the limits last, because they are given the plot.
ChartPane::ChartPane(int smithMode, const QString &title, QWidget *parent) : QWidget(parent), smithMode(smithMode)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(paneMargin, paneMargin, paneMargin, paneMargin);
    layout->setSpacing(paneSpacing);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(headerSpacing);
    // A title wider than the pane ends in "…" and shows whole as a tooltip.
    titleLabel = new ElidedLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("chartTitle"));
    titleLabel->setMinimumHeight(titleMinHeight);
    // An ignored width lets the title shrink below its text; otherwise a long title would set the
    // pane's minimum width.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(titleLabel, 1);
    layout->addLayout(header);

    if (smithMode == 1) {
        smithChart = new SmithChart(this);
        layout->addWidget(smithChart, 1);
        // The Smith chart's marker signals are passed on unchanged as the pane's own.
        connect(smithChart, &SmithChart::markerPointSelected, this, &ChartPane::markerPointSelected);
        connect(smithChart, &SmithChart::markerDragged, this, &ChartPane::markerDragged);
        connect(smithChart, &SmithChart::markerRequested, this, &ChartPane::markerRequested);
        connect(smithChart, &SmithChart::markerContextRequested, this, &ChartPane::markerContextRequested);
        // Even without a plot the controller keeps the x state, so the setters can use `axes`
        // without a null check.
        axes = std::make_unique<ChartAxisController>(nullptr);
    } else {
        buildPlot();
        layout->addWidget(plot, 1);
    }
    tools = new ChartToolStrip(this, smithMode == 1, smithReadoutMode, smithAdmittance);
    header->addWidget(tools->chartTools(), 0);
    header->addWidget(tools->viewTools(), 0);
    connectTools();

    chartNoLabel = new QLabel(QStringLiteral("C"), this);
    chartNoLabel->setObjectName(QStringLiteral("chartNo"));
    chartNoLabel->setStyleSheet(chartToolStyleSheet());
    chartNoLabel->setAlignment(Qt::AlignCenter);
    chartNoLabel->setContentsMargins(0, 0, 0, 0);
    chartNoLabel->setMargin(0);
    const QFontMetrics metrics(chartNoLabel->font());
    // Sized for the letter and one digit; a longer number would be cut off.
    chartNoLabel->setFixedSize(metrics.horizontalAdvance(QStringLiteral("C8")), metrics.height());
    // The label is in no layout. It floats over the chart, and resizeEvent moves it to the corner.
    chartNoLabel->raise();

    // Made for a Smith pane too, with a null plot, so setLimitTest and limitResultBadge need no
    // check.
    limits = std::make_unique<LimitLayer>(this, plot);
}

// Defaulted here because unique_ptr needs the complete helper types to delete them, and this is
// where they are included.
ChartPane::~ChartPane() = default;

void ChartPane::buildPlot()
{
    plot = new QCustomPlot(this);
    // Tick labels write the program's decimal point, as every other number
    // the window shows, whatever the system's separator.
    plot->setLocale(QLocale::c());
    // Antialiased traces as one polyline each: a single sweep of eight
    // 10001-point traces would otherwise take a good part of a second.
    plot->setPlottingHint(QCP::phFastPolylines, true);
    // Tells Qt that the plot paints all its pixels, so Qt need not clear the area first.
    plot->setAttribute(Qt::WA_OpaquePaintEvent, true);
    plot->setAttribute(Qt::WA_NoSystemBackground, false);
    graphs = std::make_unique<TraceGraphBuilder>(plot);
    axes = std::make_unique<ChartAxisController>(plot);
    connect(plot, &QCustomPlot::afterLayout, this, &ChartPane::onPlotLaidOut);
    // Must exist before applyPlotColors below, which uses the badges unchecked.
    badges = std::make_unique<MarkerBadgeLayer>(plot);
    plot->legend->setVisible(false);
    // Wheel zoom only: QCustomPlot's own range dragging stays off, so it does not compete with the
    // press, move and release handlers connected below.
    plot->setInteractions(QCP::iRangeZoom);

    // The marker badges draw where they would lie in the main layer: above
    // the traces, below the limit lines.
    plot->addLayer(QStringLiteral("markerBadges"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    // Placed relative to the badge layer, which therefore has to be added first.
    plot->addLayer(QStringLiteral("limitLines"), plot->layer(QStringLiteral("markerBadges")), QCustomPlot::limAbove);
    applyPlotColors();
    buildHover();
    plot->installEventFilter(this);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &ChartPane::onPlotDoubleClick);
    connect(plot, &QCustomPlot::mousePress, this, &ChartPane::handlePlotPress);
    connect(plot, &QCustomPlot::mouseMove, this, &ChartPane::onPlotMove);
    connect(plot, &QCustomPlot::mouseRelease, this, &ChartPane::onPlotRelease);
}

void ChartPane::buildHover()
{
    if (!plot->layer(QStringLiteral("hover")))
        plot->addLayer(QStringLiteral("hover"), plot->layer(QStringLiteral("overlay")), QCustomPlot::limAbove);
    // A buffered layer has a paint buffer of its own, so the hover readout can be redrawn without
    // drawing the traces again.
    plot->layer(QStringLiteral("hover"))->setMode(QCPLayer::lmBuffered);
    // Logical layers share a paint buffer with logical neighbours and are redrawn together with
    // them.
    plot->layer(QStringLiteral("background"))->setMode(QCPLayer::lmLogical);
    plot->layer(QStringLiteral("grid"))->setMode(QCPLayer::lmLogical);

    const UiPalette &palette = uiPalette();
    hoverLine = new QCPItemStraightLine(plot);
    // The line is placed in axis coordinates, the box and its texts in pixels, so the line stays
    // on its x value when the axis range changes.
    hoverLine->point1->setType(QCPItemPosition::ptPlotCoords);
    hoverLine->point2->setType(QCPItemPosition::ptPlotCoords);
    hoverLine->setPen(chartPen(palette[UiColour::TextDim], 1, Qt::DashLine));
    hoverLine->setVisible(false);
    // New items land on the plot's current layer, so each hover item is moved to the hover layer
    // explicitly.
    hoverLine->setLayer(QStringLiteral("hover"));
    hoverBox = new QCPItemRect(plot);
    hoverBox->topLeft->setType(QCPItemPosition::ptAbsolute);
    hoverBox->bottomRight->setType(QCPItemPosition::ptAbsolute);
    hoverBox->setBrush(palette[UiColour::ReadoutBox]);
    hoverBox->setPen(QPen(palette[UiColour::Border]));
    hoverBox->setVisible(false);
    hoverBox->setLayer(QStringLiteral("hover"));
    // The text items are made once, empty and hidden, to be reused instead of created for each
    // mouse move. The plot owns them.
    for (int i = 0; i < hoverLineCount; ++i) {
        auto *text = new QCPItemText(plot);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->setText(QString());
        text->setVisible(false);
        text->setLayer(QStringLiteral("hover"));
        hoverTexts.append(text);
    }
}

void ChartPane::connectTools()
{
    connect(tools, &ChartToolStrip::scaleActionClicked, this, &ChartPane::applyScaleAction);
    connect(tools, &ChartToolStrip::traceChosen, this, &ChartPane::onScaleTraceChosen);
    connect(tools, &ChartToolStrip::pngClicked, this, &ChartPane::savePng);
    connect(tools, &ChartToolStrip::maximizeClicked, this, &ChartPane::maximizeToggled);
    connect(tools, &ChartToolStrip::fullscreenClicked, this, &ChartPane::fullscreenToggled);
    // Stores the mode before refreshing, since the overlays are refreshed from the stored value,
    // and then reports the user's choice. setSmithReadout does the same work without the signal,
    // so a value set from outside is not echoed.
    connect(tools, &ChartToolStrip::smithReadoutChosen, this, [this](int mode) {
        smithReadoutMode = mode;
        refreshSmithOverlays();
        emit smithReadoutChanged(mode);
    });
    connect(tools, &ChartToolStrip::admittanceToggled, this, &ChartPane::onAdmittanceToggled);
}

// The user's toggle: like setSmithAdmittance, but it emits the change and need not update the tool
// strip, where it came from.
void ChartPane::onAdmittanceToggled(bool on)
{
    smithAdmittance = on;
    if (smithChart)
        smithChart->setAdmittance(on);
    if (smithOverlay) {
        smithOverlay->admittance = on;
        // A queued replot runs once control is back in the event loop, so several requests in a
        // row cost one drawing.
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
    emit smithAdmittanceChanged(on);
}

void ChartPane::applyPlotColors()
{
    if (!plot)
        return;
    const UiPalette &palette = uiPalette();
    plot->setBackground(QBrush(palette[UiColour::ChartBackground]));
    // Graphs 0 and 1 may not exist yet; asking for a missing one gives null.
    if (plot->graphCount() > 1) {
        plot->graph(0)->setPen(chartPen(QColor(255, 80, 80), chartTraceLineWidth, Qt::SolidLine));
        plot->graph(1)->setPen(chartPen(QColor(80, 144, 255), chartTraceLineWidth, Qt::SolidLine));
    }
    // The right axis is left out because showScales sets its pens whenever it shows it. showScales
    // also gives the left tick labels their trace's colour, so the colour set here lasts until the
    // next call.
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        axis->setBasePen(QPen(palette[UiColour::AxisLine]));
        axis->setTickPen(QPen(palette[UiColour::AxisTick]));
        axis->setSubTickPen(QPen(palette[UiColour::Grid]));
        axis->setTickLabelColor(palette[UiColour::ChartText]);
        axis->setLabelColor(palette[UiColour::AxisLabel]);
    }
    badges->applyTheme();
    plot->legend->setBrush(QBrush(palette[UiColour::LegendBackground]));
    plot->legend->setBorderPen(QPen(palette[UiColour::Border]));
    plot->legend->setTextColor(palette[UiColour::Text]);
}

QCPAxis *ChartPane::valueAxis(int position) const
{
    return axes->valueAxis(position);
}

QCPItemText *ChartPane::leftRefArrow() const
{
    return axes->leftArrow();
}

QCPItemText *ChartPane::rightRefArrow() const
{
    return axes->rightArrow();
}

QLabel *ChartPane::limitResultBadge() const
{
    return limits->badge();
}

QCPItemText *ChartPane::legendText(int position) const
{
    // A Smith pane has no badge layer and answers null.
    return badges ? badges->legendText(position) : nullptr;
}

QCPItemPixmap *ChartPane::markerBadge(int index) const
{
    return badges ? badges->badge(index) : nullptr;
}

const QList<QList<double>> &ChartPane::shownTraceValues() const
{
    // The function returns a reference, so the empty answer must outlive the call.
    static const QList<QList<double>> none;
    return graphs ? graphs->values() : none;
}

QToolButton *ChartPane::maximizeTool() const
{
    return tools->maximizeButton();
}

QToolButton *ChartPane::fullscreenTool() const
{
    return tools->fullscreenButton();
}

QWidget *ChartPane::scaleToolStrip() const
{
    return tools->scaleTools();
}

void ChartPane::setSweep(const QList<SweepPoint> &points)
{
    sweep = points;
    refreshSmithOverlays();
    rebuildPlot();
    // The mouse may be resting on the plot: the hover is worked out again at its last position,
    // after the rebuild, so that it reads the new sweep. The result tells whether it still shows.
    if (hoverShown) {
        hoverShown = updateHover(lastHoverPos);
        replotHoverLayer();
    }
}

void ChartPane::setTraces(const QList<TraceSettings> &list)
{
    traces = list;
    // The tool strip needs the new list first, because updateAutoScaleButton asks it for the
    // chosen trace.
    tools->setTraces(traces, activeTrace);
    updateAutoScaleButton();
    refreshSmithOverlays();
    rebuildPlot();
}

void ChartPane::setMemoryTraces(const QList<QList<SweepPoint>> &list)
{
    memories = list;
    refreshSmithOverlays();
    rebuildPlot();
}

void ChartPane::setOverlaySweeps(const QList<QList<SweepPoint>> &sweeps, const QList<QColor> &colours,
                                 const QList<int> &masks)
{
    // Reference sweeps are handed straight to the graph builder, which a Smith pane lacks.
    if (graphs)
        graphs->setReferences(sweeps, colours, masks);
    rebuildPlot();
}

void ChartPane::setOverlayFormat(int format)
{
    if (format == overlayFormat)
        return;
    overlayFormat = format;
    rebuildPlot();
}

void ChartPane::setMarkers(const QList<ChartMarker> &list, int active)
{
    // Setting the same markers and active marker again costs no rebuild.
    if (list == markers && active == activeMarker)
        return;
    markers = list;
    activeMarker = active;
    refreshSmithOverlays();
    rebuildPlot();
}

void ChartPane::setLimitTest(bool enabled, int traceNumber, const LimitLine &upper, const LimitLine &lower, bool pass,
                             int failCount, const QString &note)
{
    // The limit layer compares and stores the result; its answer decides whether the plot is
    // rebuilt.
    if (limits->setResult({enabled, traceNumber, upper, lower, pass, failCount, note}))
        rebuildPlot();
}

void ChartPane::setLogX(bool on)
{
    if (axes->setLogX(on))
        rebuildPlot();
}

void ChartPane::setIndexAxis(bool on)
{
    if (axes->setIndexAxis(on))
        rebuildPlot();
}

void ChartPane::setConfigured(bool on)
{
    if (on == configured)
        return;
    configured = on;
    rebuildPlot();
}

void ChartPane::setTimeDomain(const TimeDomainSettings &settings)
{
    timeDomain = settings;
    rebuildPlot();
}

void ChartPane::setXRange(double lowMHz, double highMHz)
{
    // No rebuild here: the controller moves the axis at once, and the change shows with the next
    // replot.
    axes->setXRange(lowMHz, highMHz);
}

void ChartPane::setSmithOverlay(bool on)
{
    smithOverlayShown = on;
    // The overlay is made when first switched on and afterwards only shown or hidden. A Smith pane
    // has no plot to carry it.
    if (on && !smithOverlay && plot) {
        const QString layer = QStringLiteral("smithOverlay");
        if (!plot->layer(layer))
            plot->addLayer(layer, plot->layer(QStringLiteral("legend")), QCustomPlot::limAbove);
        smithOverlay = new SmithOverlayLayer(plot, layer);
        // Takes over an admittance setting made while there was no overlay to receive it.
        smithOverlay->admittance = smithAdmittance;
    }
    if (smithOverlay) {
        smithOverlay->setVisible(on);
        if (on)
            refreshSmithOverlays();
    }
    if (plot)
        plot->replot(QCustomPlot::rpRefreshHint);
}

void ChartPane::setSmithReadout(int mode)
{
    smithReadoutMode = mode;
    tools->setSmithReadout(mode);
    refreshSmithOverlays();
}

// Sets the tool strip, the Smith chart and the overlay alike, and sends no signal.
void ChartPane::setSmithAdmittance(bool on)
{
    smithAdmittance = on;
    tools->setSmithAdmittance(on);
    if (smithChart)
        smithChart->setAdmittance(on);
    if (smithOverlay && plot) {
        smithOverlay->admittance = on;
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void ChartPane::setFastPaint(bool on)
{
    // The early return matters because a change ends in a full rebuild.
    if (on == fastPaint)
        return;
    fastPaint = on;
    if (!plot)
        return;
    // Timing output needs only the variable to be set; its value, even an empty one, makes no
    // difference.
    if (qEnvironmentVariableIsSet("PELORIX_LOG_TIMING"))
        std::fprintf(stderr, "TIMING setFastPaint begin on=%d graphs=%d\n", on ? 1 : 0, plot->graphCount());
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setAntialiased(!on);
    // Overrides antialiasing for the whole plot, grid and items included, beyond the graphs set
    // above. With aeNone the elements' own settings count again.
    plot->setNotAntialiasedElements(on ? QCP::aeAll : QCP::aeNone);
    rebuildPlot();
}

void ChartPane::setActiveTrace(int traceNumber)
{
    // Taken before the tool strip and activeTrace change, so the comparison below can tell whether
    // the axes now belong to another trace. If not, no rebuild is needed.
    const int before = scaleTraceNumber();
    activeTrace = traceNumber;
    tools->chooseTrace(traceNumber);
    updateAutoScaleButton();
    if (plot && scaleTraceNumber() != before)
        rebuildPlot();
}

void ChartPane::setChartNumber(int n)
{
    chartNoLabel->setText(QStringLiteral("C%1").arg(n));
}

void ChartPane::setMaximized(bool on)
{
    tools->setMaximized(on);
}

void ChartPane::setFullscreenActive(bool on)
{
    tools->setFullscreenActive(on);
}

// The tool strip's choice comes first, then the active trace, then the first trace. With nothing
// chosen, no active trace and a list that starts with trace 3, the answer is 3; without traces it
// is 0.
int ChartPane::scaleTraceNumber() const
{
    if (const int chosen = tools->chosenTrace())
        return chosen;
    if (activeTrace > 0)
        return activeTrace;
    if (!traces.isEmpty())
        return traces.first().traceNumber;
    return 0;
}

double ChartPane::xValueAt(int index) const
{
    return axes->xValueAt(sweep, index);
}

void ChartPane::updateAutoScaleButton()
{
    // The scale tools act on a trace's value scale, so they are hidden in the time-domain view and
    // while there are no traces.
    tools->setScaleToolsVisible(!timeDomain.enabled && !traces.isEmpty());
    const int number = scaleTraceNumber();
    // Stays true when no trace has the number, for instance with an empty list.
    bool checked = true;
    for (const TraceSettings &t : qAsConst(traces)) {
        if (t.traceNumber == number) {
            checked = t.autoScale;
            break;
        }
    }
    tools->showAutoScale(checked);
}

void ChartPane::onScaleTraceChosen(int traceNumber)
{
    // Stored before the signal goes out, so a slot that asks the pane for its scale trace finds
    // the new number.
    activeTrace = traceNumber;
    emit activeTraceSelected(traceNumber);
    updateAutoScaleButton();
    // The left axis shows the scale of the chosen trace.
    rebuildPlot();
}

void ChartPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the chart number at the lower right: in a pane 400 px wide, a label of 20 px starts at
    // 400 - 20 - 8 = 372.
    chartNoLabel->move(width() - chartNoLabel->width() - chartNoRightInset,
                       height() - chartNoLabel->height() - chartNoBottomInset);
    // The limit badge is positioned by the limit layer and has to be placed again for the new size
    // while it is shown.
    if (limits->badgeShown() && plot)
        limits->placeBadge();
}
