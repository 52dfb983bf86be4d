#include "charts/chartpane.h"

#include "charts/chartxticker.h"
#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "i18n/uitr.h"
#include "ui/elidedlabel.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

namespace {

constexpr int paneMargin = 4;
constexpr int paneSpacing = 2;
constexpr int headerSpacing = 4;
constexpr int toolStripSpacing = 2;
constexpr int titleMinHeight = 18;
constexpr int traceGraphs = 24; // traces 0-7, memories 8-15, references 16-23
constexpr int legendLines = 8;
constexpr int badgeCount = 64; // 8 marker slots x 8 trace positions
constexpr int hoverLineCount = 9;
constexpr double legendLeft = 0.01;
constexpr double legendTop = 0.02;
constexpr double legendStep = 0.055;
constexpr int legendPadX = 3;
constexpr int legendPadY = 0;
constexpr double traceLineWidth = 1.4;
constexpr int chartNoRightInset = 8;
constexpr int chartNoBottomInset = 6;

QPen linePen(const QColor &colour, double width, Qt::PenStyle style)
{
    return QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
}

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

} // namespace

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
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(titleLabel, 1);
    layout->addLayout(header);

    if (smithMode == 1) {
        smithChart = new SmithChart(this);
        layout->addWidget(smithChart, 1);
        connect(smithChart, &SmithChart::markerPointSelected, this, &ChartPane::markerPointSelected);
        connect(smithChart, &SmithChart::markerDragged, this, &ChartPane::markerDragged);
        connect(smithChart, &SmithChart::markerRequested, this, &ChartPane::markerRequested);
        connect(smithChart, &SmithChart::markerContextRequested, this, &ChartPane::markerContextRequested);
        header->addWidget(buildSmithTools(), 0);
    } else {
        buildPlot();
        layout->addWidget(plot, 1);
        header->addWidget(buildScaleTools(), 0);
    }
    header->addWidget(buildViewTools(), 0);

    chartNoLabel = new QLabel(QStringLiteral("C"), this);
    chartNoLabel->setObjectName(QStringLiteral("chartNo"));
    chartNoLabel->setStyleSheet(chartToolStyleSheet());
    chartNoLabel->setAlignment(Qt::AlignCenter);
    chartNoLabel->setContentsMargins(0, 0, 0, 0);
    chartNoLabel->setMargin(0);
    const QFontMetrics metrics(chartNoLabel->font());
    chartNoLabel->setFixedSize(metrics.horizontalAdvance(QStringLiteral("C8")), metrics.height());
    chartNoLabel->raise();

    limitBadge = new QLabel(this);
    limitBadge->setObjectName(QStringLiteral("limitBadge"));
    limitBadge->setAlignment(Qt::AlignCenter);
    limitBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    limitBadge->setStyleSheet(limitBadgeStyleSheet(true));
    limitBadge->hide();
}

ChartPane::~ChartPane() = default;

QCPItemPixmap *ChartPane::shownMarkerBadge(int index)
{
    // Made in index order, so that overlapping badges draw as they always have.
    while (markerBadges.size() <= index && markerBadges.size() < badgeCount) {
        auto *badge = new QCPItemPixmap(plot);
        badge->setLayer(QStringLiteral("markerBadges"));
        badge->setVisible(false);
        badge->setScaled(false, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        badge->topLeft->setType(QCPItemPosition::ptAbsolute);
        badge->bottomRight->setType(QCPItemPosition::ptAbsolute);
        markerBadges.append(badge);
    }
    return markerBadges.value(index);
}

void ChartPane::buildPlot()
{
    plot = new QCustomPlot(this);
    // Tick labels write the program's decimal point, as every other number
    // the window shows, whatever the system's separator.
    plot->setLocale(QLocale::c());
    // Antialiased traces as one polyline each: a single sweep of eight
    // 10001-point traces would otherwise take a good part of a second.
    plot->setPlottingHint(QCP::phFastPolylines, true);
    plot->setAttribute(Qt::WA_OpaquePaintEvent, true);
    plot->setAttribute(Qt::WA_NoSystemBackground, false);
    for (int i = 0; i < traceGraphs; ++i)
        plot->addGraph()->setName(QStringLiteral("TR%1").arg(i + 1));
    plot->xAxis->setLabel(uiTr(pointAxis ? QStringLiteral("Sweep point") : QStringLiteral("Frequency (MHz)")));
    xTicker.reset(new ChartXTicker(plot->xAxis));
    plot->xAxis->setTicker(xTicker);
    connect(plot, &QCustomPlot::afterLayout, this, &ChartPane::onPlotLaidOut);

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
        legendTexts.append(text);
    }
    for (QCPItemText **arrow : {&refArrowLeft, &refArrowRight}) {
        *arrow = new QCPItemText(plot);
        (*arrow)->setText(arrow == &refArrowLeft ? QStringLiteral("\u25B6") : QStringLiteral("\u25C0"));
        (*arrow)->setClipToAxisRect(false);
        (*arrow)->setPositionAlignment(Qt::AlignCenter);
        (*arrow)->position->setType(QCPItemPosition::ptAbsolute);
        (*arrow)->setVisible(false);
    }
    plot->legend->setVisible(false);
    plot->setInteractions(QCP::iRangeZoom);

    // The marker badges are made when first shown (a pane rarely shows more
    // than a few of its 64), on a layer of their own that draws where they
    // would lie in the main layer: above the traces, below the limit lines.
    plot->addLayer(QStringLiteral("markerBadges"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    plot->addLayer(QStringLiteral("limitLines"), plot->layer(QStringLiteral("markerBadges")), QCustomPlot::limAbove);
    applyPlotColors();

    QCPAxisRect *rect = plot->axisRect(0);
    for (int i = 0; i < legendLines; ++i) {
        QCPAxis *axis = rect->addAxis(QCPAxis::atRight);
        axis->setVisible(false);
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->setSubTicks(false);
        valueAxes.append(axis);
    }
    plot->yAxis2->setVisible(false);
    plot->yAxis2->setLabel(QString());
    plot->yAxis2->setTickLabelFont(plot->yAxis->tickLabelFont());

    const UiPalette &palette = uiPalette();
    for (int *index : {&upperLimitGraph, &lowerLimitGraph}) {
        QCPGraph *graph = plot->addGraph();
        graph->setLayer(QStringLiteral("limitLines"));
        graph->setVisible(false);
        graph->setPen(linePen(palette[UiColour::Pass], traceLineWidth, Qt::DashLine));
        *index = plot->graphCount() - 1;
    }

    if (!plot->layer(QStringLiteral("hover")))
        plot->addLayer(QStringLiteral("hover"), plot->layer(QStringLiteral("overlay")), QCustomPlot::limAbove);
    plot->layer(QStringLiteral("hover"))->setMode(QCPLayer::lmBuffered);
    plot->layer(QStringLiteral("background"))->setMode(QCPLayer::lmLogical);
    plot->layer(QStringLiteral("grid"))->setMode(QCPLayer::lmLogical);

    hoverLine = new QCPItemStraightLine(plot);
    hoverLine->point1->setType(QCPItemPosition::ptPlotCoords);
    hoverLine->point2->setType(QCPItemPosition::ptPlotCoords);
    hoverLine->setPen(linePen(palette[UiColour::TextDim], 1, Qt::DashLine));
    hoverLine->setVisible(false);
    hoverLine->setLayer(QStringLiteral("hover"));
    hoverBox = new QCPItemRect(plot);
    hoverBox->topLeft->setType(QCPItemPosition::ptAbsolute);
    hoverBox->bottomRight->setType(QCPItemPosition::ptAbsolute);
    hoverBox->setBrush(palette[UiColour::ReadoutBox]);
    hoverBox->setPen(QPen(palette[UiColour::Border]));
    hoverBox->setVisible(false);
    hoverBox->setLayer(QStringLiteral("hover"));
    for (int i = 0; i < hoverLineCount; ++i) {
        auto *text = new QCPItemText(plot);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->setText(QString());
        text->setVisible(false);
        text->setLayer(QStringLiteral("hover"));
        hoverTexts.append(text);
    }
    plot->installEventFilter(this);
    connect(plot, &QCustomPlot::mouseDoubleClick, this, &ChartPane::onPlotDoubleClick);
    connect(plot, &QCustomPlot::mousePress, this, &ChartPane::handlePlotPress);
    connect(plot, &QCustomPlot::mouseMove, this, &ChartPane::onPlotMove);
    connect(plot, &QCustomPlot::mouseRelease, this, &ChartPane::onPlotRelease);
}

QWidget *ChartPane::buildViewTools()
{
    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolStripSpacing);
    pngButton = makeViewButton(strip, QStringLiteral("PNG"), QStringLiteral("Save chart as PNG"));
    maximizeButton = makeViewButton(strip, QStringLiteral("\u25A3"), QStringLiteral("Fill chart area"));
    maximizeButton->setCheckable(true);
    // A framed screen, from the program's own font.
    fullscreenButton = makeViewButton(strip, QStringLiteral("\u2B1A"), QStringLiteral("Fullscreen"));
    setMaximized(false);
    setFullscreenActive(false);
    connect(pngButton, &QToolButton::clicked, this, &ChartPane::savePng);
    connect(maximizeButton, &QToolButton::clicked, this, [this] { emit maximizeToggled(); });
    connect(fullscreenButton, &QToolButton::clicked, this, [this] { emit fullscreenToggled(); });
    return strip;
}

void ChartPane::applyPlotColors()
{
    if (!plot)
        return;
    const UiPalette &palette = uiPalette();
    plot->setBackground(QBrush(palette[UiColour::ChartBackground]));
    if (plot->graphCount() > 1) {
        plot->graph(0)->setPen(linePen(QColor(255, 80, 80), traceLineWidth, Qt::SolidLine));
        plot->graph(1)->setPen(linePen(QColor(80, 144, 255), traceLineWidth, Qt::SolidLine));
    }
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        axis->setBasePen(QPen(palette[UiColour::AxisLine]));
        axis->setTickPen(QPen(palette[UiColour::AxisTick]));
        axis->setSubTickPen(QPen(palette[UiColour::Grid]));
        axis->setTickLabelColor(palette[UiColour::ChartText]);
        axis->setLabelColor(palette[UiColour::AxisLabel]);
    }
    for (QCPItemText *text : qAsConst(legendTexts))
        text->setBrush(QBrush(palette[UiColour::ChartBackground]));
    plot->legend->setBrush(QBrush(palette[UiColour::LegendBackground]));
    plot->legend->setBorderPen(QPen(palette[UiColour::Border]));
    plot->legend->setTextColor(palette[UiColour::Text]);
}

void ChartPane::setSweep(const QList<SweepPoint> &points)
{
    sweep = points;
    refreshSmithOverlays();
    rebuildPlot();
    if (hoverShown) {
        hoverShown = updateHover(lastHoverPos);
        replotHoverLayer();
    }
}

void ChartPane::setTraces(const QList<TraceSettings> &list)
{
    traces = list;
    if (scaleTraceCombo)
        rebuildTraceCombo();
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
    overlaySweeps = sweeps;
    overlayColours = colours;
    overlayMasks = masks;
    overlayDirty = true;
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
    if (enabled == limitEnabled && traceNumber == limitTrace && pass == limitPass && failCount == limitFailCount
        && note == limitNote && sameLimitLine(upper, upperLimit) && sameLimitLine(lower, lowerLimit))
        return;
    limitNote = note;
    limitEnabled = enabled;
    limitTrace = traceNumber;
    upperLimit = upper;
    lowerLimit = lower;
    limitPass = pass;
    limitFailCount = failCount;
    rebuildPlot();
}

void ChartPane::setLogX(bool on)
{
    if (on == logX)
        return;
    logX = on;
    rebuildPlot();
}

void ChartPane::setIndexAxis(bool on)
{
    if (on == indexAxis)
        return;
    indexAxis = on;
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
    if (!(lowMHz < highMHz))
        return;
    if (xRangeSet && qFuzzyCompare(lowMHz, xRangeMin) && qFuzzyCompare(highMHz, xRangeMax)) {
        xRangeMin = lowMHz;
        xRangeMax = highMHz;
        return;
    }
    xRangeMin = lowMHz;
    xRangeMax = highMHz;
    xRangeSet = true;
    if (plot && plot->xAxis)
        plot->xAxis->setRange(lowMHz, highMHz);
}

void ChartPane::setSmithOverlay(bool on)
{
    smithOverlayShown = on;
    if (on && !smithOverlay && plot) {
        const QString layer = QStringLiteral("smithOverlay");
        if (!plot->layer(layer))
            plot->addLayer(layer, plot->layer(QStringLiteral("legend")), QCustomPlot::limAbove);
        smithOverlay = new SmithOverlayLayer(plot, layer);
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
    if (readoutCombo) {
        const QSignalBlocker block(readoutCombo);
        const int index = readoutCombo->findData(mode);
        if (index >= 0)
            readoutCombo->setCurrentIndex(index);
    }
    refreshSmithOverlays();
}

void ChartPane::setSmithAdmittance(bool on)
{
    smithAdmittance = on;
    if (admittanceButton) {
        const QSignalBlocker block(admittanceButton);
        admittanceButton->setChecked(on);
    }
    if (smithChart)
        smithChart->setAdmittance(on);
    if (smithOverlay && plot) {
        smithOverlay->admittance = on;
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void ChartPane::setFastPaint(bool on)
{
    if (on == fastPaint)
        return;
    fastPaint = on;
    if (!plot)
        return;
    if (qEnvironmentVariableIsSet("PELORIX_LOG_TIMING"))
        std::fprintf(stderr, "TIMING setFastPaint begin on=%d graphs=%d\n", on ? 1 : 0, plot->graphCount());
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setAntialiased(!on);
    plot->setNotAntialiasedElements(on ? QCP::aeAll : QCP::aeNone);
    rebuildPlot();
}

void ChartPane::setActiveTrace(int traceNumber)
{
    const int before = scaleTraceNumber();
    activeTrace = traceNumber;
    if (scaleTraceCombo) {
        const int index = scaleTraceCombo->findData(traceNumber);
        if (index >= 0) {
            const QSignalBlocker block(scaleTraceCombo);
            scaleTraceCombo->setCurrentIndex(index);
        }
    }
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
    if (!maximizeButton)
        return;
    const QSignalBlocker block(maximizeButton);
    maximizeButton->setChecked(on);
    maximizeButton->setText(on ? QStringLiteral("\u2750") : QStringLiteral("\u25A3"));
    maximizeButton->setToolTip(on ? QStringLiteral("Restore layout") : QStringLiteral("Fill chart area"));
}

void ChartPane::setFullscreenActive(bool on)
{
    if (fullscreenButton)
        fullscreenButton->setToolTip(on ? QStringLiteral("Leave fullscreen (Esc)") : QStringLiteral("Fullscreen"));
}

int ChartPane::scaleTraceNumber() const
{
    if (scaleTraceCombo && scaleTraceCombo->count() > 0) {
        const int data = scaleTraceCombo->currentData().toInt();
        if (data > 0)
            return data;
    }
    if (activeTrace > 0)
        return activeTrace;
    if (!traces.isEmpty())
        return traces.first().traceNumber;
    return 0;
}

double ChartPane::xValueAt(int index) const
{
    if (pointAxis)
        return index + 1;
    if (index >= 0 && index < sweep.size())
        return sweep[index].frequency / 1e6;
    return 0.0;
}

void ChartPane::updateAutoScaleButton()
{
    if (scaleTools)
        scaleTools->setVisible(!timeDomain.enabled && !traces.isEmpty());
    if (!autoButton)
        return;
    const int number = scaleTraceNumber();
    bool checked = true;
    for (const TraceSettings &t : qAsConst(traces)) {
        if (t.traceNumber == number) {
            checked = t.autoScale;
            break;
        }
    }
    {
        const QSignalBlocker block(autoButton);
        autoButton->setChecked(checked);
    }
    autoButton->setToolTip(checked ? QStringLiteral("Auto scale is on \u2014 click to keep the current range")
                                   : QStringLiteral("Auto scale \u2014 fit the trace to the chart"));
}

void ChartPane::onPlotLaidOut()
{
    if (!plot || plot->xAxis->ticker() != xTicker)
        return;
    const QRect rect = plot->axisRect(0)->rect();
    // The x labels were fitted before the layout of this paint; when the axis
    // came out longer or shorter, fit them again to what it is now.
    const double length = rect.width();
    if (length > 0 && std::abs(length - xTicker->lengthUsedPx()) >= 1.0 && xTicker->setLengthHint(length))
        plot->replot(QCustomPlot::rpQueuedReplot);
    // Arrows and badges stand at pixels worked out for the rectangle of the
    // last rebuild; after a resize (or the first layout of a pane that has
    // no sweep yet) they are placed again.
    if (positionsPlaced && rect != placedAxisRect)
        QMetaObject::invokeMethod(this, &ChartPane::rebuildPlot, Qt::QueuedConnection);
}

void ChartPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chartNoLabel->move(width() - chartNoLabel->width() - chartNoRightInset,
                       height() - chartNoLabel->height() - chartNoBottomInset);
    if (limitBadge->isVisible() && plot)
        placeLimitBadge();
}
