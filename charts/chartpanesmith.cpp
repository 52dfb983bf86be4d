// The Smith views of a chart pane: the read-out and admittance tools of a
// Smith-chart pane, and the feed of its Smith chart or Smith overlay with the
// curves of its polar traces, its markers and the marker read-out.
#include "charts/chartpane.h"

#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <qcustomplot.h>

namespace {

constexpr int toolSpacing = 2;
constexpr int comboContentsLength = 7;
constexpr int readoutFrequencyDecimals = 6;

bool inComplexPlane(const TraceSettings &t)
{
    return t.format == TraceFormat::Smith || t.format == TraceFormat::Polar;
}

QList<QPointF> gammaPoints(const QList<SweepPoint> &points, int param)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const SweepPoint &p : points) {
        const std::complex<double> s = sweepPointParam(p, param);
        out.append(QPointF(s.real(), s.imag()));
    }
    return out;
}

} // namespace

QWidget *ChartPane::buildSmithTools()
{
    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolSpacing);

    readoutCombo = new QComboBox(strip);
    readoutCombo->setObjectName(QStringLiteral("chartScale"));
    readoutCombo->setFocusPolicy(Qt::NoFocus);
    readoutCombo->setMinimumContentsLength(comboContentsLength);
    readoutCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    readoutCombo->setToolTip(QStringLiteral("Smith marker readout"));
    for (const SmithReadoutModeName &mode : smithReadoutModeNames())
        readoutCombo->addItem(mode.label, mode.mode);
    const int current = readoutCombo->findData(smithReadoutMode);
    if (current >= 0)
        readoutCombo->setCurrentIndex(current);

    admittanceButton = new QToolButton(strip);
    admittanceButton->setObjectName(QStringLiteral("chartTool"));
    admittanceButton->setFocusPolicy(Qt::NoFocus);
    admittanceButton->setText(QStringLiteral("Y"));
    admittanceButton->setToolTip(QStringLiteral("Show admittance grid"));
    admittanceButton->setCheckable(true);
    admittanceButton->setChecked(smithAdmittance);

    row->addWidget(readoutCombo);
    row->addWidget(admittanceButton);

    connect(readoutCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        smithReadoutMode = readoutCombo->itemData(index).toInt();
        refreshSmithOverlays();
        emit smithReadoutChanged(smithReadoutMode);
    });
    connect(admittanceButton, &QToolButton::toggled, this, [this](bool on) {
        smithAdmittance = on;
        if (smithChart)
            smithChart->setAdmittance(on);
        if (smithOverlay) {
            smithOverlay->admittance = on;
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
        emit smithAdmittanceChanged(on);
    });
    return strip;
}

QList<SmithCurve> ChartPane::buildSmithCurves() const
{
    QList<SmithCurve> curves;
    for (const TraceSettings &t : traces) {
        if (!inComplexPlane(t))
            continue;
        curves.append({gammaPoints(sweep, t.sParam), t.colour, false});
        if (t.mathMode == MemoryMath::None && t.memorySlot >= 0 && t.memorySlot < memories.size()
            && !memories[t.memorySlot].isEmpty())
            curves.append({gammaPoints(memories[t.memorySlot], t.sParam), t.colour, true});
    }
    return curves;
}

QList<SmithLegendLine> ChartPane::smithMarkerReadout() const
{
    QList<SmithLegendLine> lines;
    if (sweep.isEmpty())
        return lines;
    for (const TraceSettings &t : traces) {
        if (!traceFormatInfo(t.format).polar)
            return lines;
    }
    for (const ChartMarker &m : markers) {
        if (m.number != activeMarker || m.pointIndex < 0 || m.pointIndex >= sweep.size())
            continue;
        const SweepPoint &point = sweep[m.pointIndex];
        const UiPalette &palette = uiPalette();
        lines.append(
            {QStringLiteral("M%1 %2").arg(m.number).arg(formatFrequency(point.frequency, readoutFrequencyDecimals)),
             palette[UiColour::TextBright]});
        for (const TraceSettings &t : traces) {
            const int mode = t.format == TraceFormat::Polar ? int(SmithReadoutMode::LinearAngle) : smithReadoutMode;
            lines.append({formatImpedanceReadout(point, t.sParam, mode), themedTraceColor(t.colour)});
        }
        break;
    }
    return lines;
}

void ChartPane::refreshSmithOverlays()
{
    if (!smithChart && !smithOverlay)
        return;
    const QList<SmithCurve> curves = buildSmithCurves();
    bool anyPolar = false;
    bool allPolar = true;
    for (const TraceSettings &t : qAsConst(traces)) {
        if (!inComplexPlane(t))
            continue;
        anyPolar = true;
        allPolar = allPolar && t.format == TraceFormat::Polar;
    }
    const bool polar = anyPolar && allPolar;
    readoutLines = smithMarkerReadout();
    QList<SmithMarker> smithMarkers;
    for (const ChartMarker &m : qAsConst(markers))
        smithMarkers.append({m.pointIndex, m.number});
    if (smithChart) {
        smithChart->setTraces(curves);
        smithChart->setPolar(polar);
        smithChart->setAdmittance(smithAdmittance);
        smithChart->setLegend(readoutLines);
        smithChart->setMarkers(smithMarkers, activeMarker);
    }
    if (smithOverlay) {
        smithOverlay->curves = curves;
        smithOverlay->polar = polar;
        smithOverlay->admittance = smithAdmittance;
        smithOverlay->legend = readoutLines;
        smithOverlay->setMarkers(smithMarkers, activeMarker);
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}
