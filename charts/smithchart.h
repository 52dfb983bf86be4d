// A widget that draws reflection coefficients on a Smith chart (impedance
// grid, optionally the admittance grid under it) or a polar chart, with the
// traces, marker badges and read-out lines it is given, and reports picks
// and drags as sweep-point indices and marker numbers. It knows nothing of
// sweeps or formats; a Smith-chart pane feeds it. GUI thread.
#pragma once

#include "charts/smithdrawing.h"

#include <QPixmap>
#include <QWidget>

class SmithChart : public QWidget {
    Q_OBJECT

public:
    explicit SmithChart(QWidget *parent = nullptr);
    ~SmithChart() override;

    void setTraces(const QList<SmithCurve> &list);
    void setMarkers(const QList<SmithMarker> &list, int active);
    void setLegend(const QList<SmithLegendLine> &lines);
    // Repaint only when the flag changes.
    void setPolar(bool on);
    void setAdmittance(bool on);

    const QList<SmithCurve> &traceCurves() const { return curves; }
    const QList<SmithLegendLine> &legendLines() const { return legend; }
    bool isPolar() const { return polar; }
    bool showsAdmittance() const { return admittance; }
    // Identifies the cached grid picture; it changes only when the grid is drawn again.
    qint64 gridCacheKey() const { return gridPixmap.cacheKey(); }

signals:
    void markerPointSelected(int number);
    void markerDragged(int index);
    void markerRequested(int index);
    void markerContextRequested(QPoint globalPos, int index, int markerNumber);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SmithCircle chartCircle() const;
    int markerAt(const QPointF &position) const;
    int nearestPoint(const QPointF &position) const;
    void updateGridCache(const SmithCircle &circle);
    void updateHoverCursor(const QPointF &position);

    QList<SmithCurve> curves;
    QList<SmithMarker> markers;
    QList<SmithLegendLine> legend;
    int activeMarker = 0;
    int dragMarker = 0;
    bool polar = false;
    bool admittance = false;
    // The grid drawn once per size, flags, background and pixel ratio.
    QPixmap gridPixmap;
    QSize gridSize;
    bool gridPolar = false;
    bool gridAdmittance = false;
    QRgb gridBackground = 0;
    qreal gridPixelRatio = 0.0;
};
