// One chart of the main window's chart grid: one sweep drawn as up to eight
// traces with memories, reference sweeps, limit lines and marker badges, on a
// QCustomPlot (plot pane) or on a Smith chart (Smith-chart pane). The pane
// keeps its own copy of everything it shows and never applies an edit itself;
// the main window feeds it through the setters. The pane runs the rebuild,
// the mouse and the hover read-out over five parts: the trace graphs
// (TraceGraphBuilder), the axes and scales (ChartAxisController), the legend
// and marker badges (MarkerBadgeLayer), the limit lines (LimitLayer) and the
// header's tools (ChartToolStrip). GUI thread only.
#pragma once

#include "charts/smithdrawing.h"
#include "core/limittest.h"
#include "core/readouttext.h"
#include "core/sweeppoint.h"
#include "core/timedomainsettings.h"
#include "core/tracesettings.h"

#include <QList>
#include <QPointF>
#include <QWidget>
#include <memory>

class ChartAxisController;
class ChartToolStrip;
class ElidedLabel;
class LimitLayer;
class MarkerBadgeLayer;
class TraceGraphBuilder;
class QCPAxis;
class QDateTime;
class QMouseEvent;
class QCPItemPixmap;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;
class QLabel;
class QToolButton;
class SmithChart;
class SmithOverlayLayer;

class ChartPane : public QWidget {
    Q_OBJECT

public:
    // smithMode 1 builds a Smith-chart pane, 0 a plot pane; fixed for life.
    ChartPane(int smithMode, const QString &title, QWidget *parent = nullptr);
    ~ChartPane() override;

    void setSweep(const QList<SweepPoint> &points);
    void setTraces(const QList<TraceSettings> &list);
    void setMemoryTraces(const QList<QList<SweepPoint>> &list);
    void setOverlaySweeps(const QList<QList<SweepPoint>> &sweeps, const QList<QColor> &colours,
                          const QList<int> &masks);
    void setOverlayFormat(int format);
    void setMarkers(const QList<ChartMarker> &list, int active);
    // A non-empty note says why the lines are neither drawn nor tested; the
    // badge shows it instead of the verdict.
    void setLimitTest(bool enabled, int traceNumber, const LimitLine &upper, const LimitLine &lower, bool pass,
                      int failCount, const QString &note = QString());
    void setLogX(bool on);
    void setIndexAxis(bool on);
    void setConfigured(bool on);
    void setTimeDomain(const TimeDomainSettings &settings);
    void setXRange(double lowMHz, double highMHz);
    void setSmithOverlay(bool on);
    void setSmithReadout(int mode);
    void setSmithAdmittance(bool on);
    void setFastPaint(bool on);
    void setActiveTrace(int traceNumber);
    void setChartNumber(int n);
    void setMaximized(bool on);
    void setFullscreenActive(bool on);

    int scaleTraceNumber() const;
    double xValueAt(int index) const;

    // The scale tools' actions on the scale trace: 0 zoom in, 1 zoom out,
    // 2 move up, 3 move down, 4 auto scale on or off. Each asks for the new
    // scale through scaleChanged.
    void applyScaleAction(int code);
    // Colours and style sheets of the current theme; the main window calls
    // it after the theme changed.
    void applyTheme();
    // The PNG button: asks for a file name through pngSaveRequested.
    void savePng();
    // The chart (plot or Smith chart) as the pane shows it, with the badges
    // over it, as a PNG image written whole or not at all; false with the
    // file's error text.
    bool writePng(const QString &fileName, QString *error = nullptr);
    // "vna-C<slot + 1>-<yyyy-MM-dd-HH-mm-ss>.png" (C0 for a pane without a slot).
    static QString defaultPngName(int chartSlot, const QDateTime &when);
    // The chosen name, with ".png" appended when it has no suffix.
    static QString pngFileName(const QString &chosen);

    bool isSmithPane() const { return smithMode == 1; }
    QCustomPlot *plotWidget() const { return plot; }
    // The Smith chart of a Smith-chart pane; null in a plot pane.
    SmithChart *smithChartWidget() const { return smithChart; }
    // The Smith overlay of a plot pane once it was first shown; else null.
    SmithOverlayLayer *smithOverlayLayer() const { return smithOverlay; }
    bool fastPaintOn() const { return fastPaint; }

    // Written by the main window right after construction.
    int chartSlot = -1;

signals:
    void markerRequested(int index);
    void markerDragged(int index);
    void markerContextRequested(QPoint globalPos, int index, int markerNumber);
    void maximizeToggled();
    void fullscreenToggled();
    void activeTraceSelected(int traceNumber);
    void markerPointSelected(int markerNumber);
    void displayPanelRequested();
    void scaleChanged(int traceNumber, bool autoOn, double perDiv, double ref);
    void smithReadoutChanged(int mode);
    void smithAdmittanceChanged(bool on);
    // The PNG button was clicked: the window asks where to write the chart.
    void pngSaveRequested(const QString &defaultName);

public:
    // The drawn items as built, read by what inspects a rendered pane.
    QCPAxis *valueAxis(int position) const;
    QCPItemText *legendText(int position) const;
    // Null until the badge was first shown.
    QCPItemPixmap *markerBadge(int index) const;
    QCPItemText *leftRefArrow() const;
    QCPItemText *rightRefArrow() const;
    const QList<QList<double>> &shownTraceValues() const;
    QToolButton *maximizeTool() const;
    QToolButton *fullscreenTool() const;
    QLabel *chartNumberLabel() const { return chartNoLabel; }
    ElidedLabel *chartTitleLabel() const { return titleLabel; }
    QCPItemStraightLine *hoverCursor() const { return hoverLine; }
    QCPItemRect *hoverReadoutBox() const { return hoverBox; }
    const QList<QCPItemText *> &hoverReadoutTexts() const { return hoverTexts; }
    QLabel *limitResultBadge() const;
    QWidget *scaleToolStrip() const;
    // How many times the plot was rebuilt: unchanged settings rebuild nothing.
    int plotRebuilds() const { return plotRebuildCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPlot();
    void buildHover();
    void connectTools();
    // The plot of a plot pane, the Smith chart of a Smith-chart pane.
    QWidget *chartArea() const;
    void applyPlotColors();
    void updateAutoScaleButton();
    void onScaleTraceChosen(int traceNumber);
    void onAdmittanceToggled(bool on);
    bool timeDomainShown() const;
    bool scaleToolsUsable() const;
    int scaleTracePosition() const;

    // Mouse and hover read-out (chartpanemouse.cpp).
    bool filterPlotEvent(QEvent *event);
    bool gutterPress(const QMouseEvent *mouse);
    bool gutterMove(const QMouseEvent *mouse);
    void handlePlotPress(QMouseEvent *event);
    void onPlotDoubleClick(QMouseEvent *event);
    void onPlotMove(QMouseEvent *event);
    void onPlotRelease(QMouseEvent *event);
    // The active marker whose point lies under a left press, else 0.
    int activeMarkerAt(const QPointF &pos) const;
    int pointIndexAt(const QPointF &pos) const;
    int markerAt(const QPointF &pos) const;
    int traceAt(const QPointF &pos) const;
    double traceValueAt(int position, int index) const;
    bool updateHover(const QPointF &pos);
    // The hover read-out at the mouse's position.
    void followMouse(const QPointF &pos);
    void hideHover();
    void replotHoverLayer();
    // The Smith overlay's own hit tests: the marker badge under a position
    // and the sweep point nearest it; -1 while the pane has no overlay.
    int overlayMarkerAt(const QPointF &pos) const;
    int overlayNearestPoint(const QPointF &pos) const;

    // The Smith views (chartpanesmith.cpp).
    void refreshSmithOverlays();
    QList<SmithCurve> buildSmithCurves() const;
    QList<SmithLegendLine> smithMarkerReadout() const;

    // Plot rebuild (chartpaneplot.cpp).
    void rebuildPlot();
    void rebuildFrequencyView();
    void rebuildTimeDomainView();
    void onPlotLaidOut();
    void replotAfterRebuild(qint64 prepStartNs);

    int smithMode = 0;
    ElidedLabel *titleLabel = nullptr;
    QCustomPlot *plot = nullptr;
    SmithChart *smithChart = nullptr;
    SmithOverlayLayer *smithOverlay = nullptr;
    std::unique_ptr<TraceGraphBuilder> graphs;
    std::unique_ptr<ChartAxisController> axes;
    std::unique_ptr<MarkerBadgeLayer> badges;
    std::unique_ptr<LimitLayer> limits;
    ChartToolStrip *tools = nullptr;
    QLabel *chartNoLabel = nullptr;
    int smithReadoutMode = SmithReadoutMode::RPlusLC;
    bool smithAdmittance = false;
    QList<SmithLegendLine> readoutLines;
    int activeTrace = 0;
    QList<SweepPoint> sweep;
    // A sweep has been drawn; until then the plot shows the stimulus range and
    // the traces' default scales, afterwards an empty sweep keeps the picture.
    bool sweepDrawn = false;
    // The axis rectangle the last frequency view placed its arrows and
    // badges in (pixel positions); false while the time-domain view shows.
    QRect placedAxisRect;
    bool positionsPlaced = false;
    int plotRebuildCount = 0;
    QList<TraceSettings> traces;
    QList<QList<SweepPoint>> memories;
    bool fastPaint = false;
    TimeDomainSettings timeDomain;
    bool smithOverlayShown = false;
    int overlayFormat = 0;
    bool configured = false;
    QList<ChartMarker> markers;
    int activeMarker = 0;
    QCPItemStraightLine *hoverLine = nullptr;
    QCPItemRect *hoverBox = nullptr;
    QList<QCPItemText *> hoverTexts;
    QPointF lastHoverPos;
    bool hoverShown = false;
    int draggedMarker = 0;
    bool dragOnOverlay = false;
};

// The chart number label's style: the tool strip's background, dim text.
QString chartToolStyleSheet();
