// A chart pane's setters and plot rebuild: scales and legend lines, memory
// math, the CW point axis, the x-axis divisions and labels of rendered panes,
// the empty chart before the first sweep, reference overlays, marker badges,
// the time-domain view, the tool glyphs and the setters that must not rebuild.
#include "charts/chartpane.h"
#include "charts/markerbadge.h"
#include "core/axisstep.h"
#include "core/traceformat.h"
#include "ui/elidedlabel.h"
#include "ui/theme.h"
#include "tests/support/flatsweep.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

// The pane's drawn items, through its public read-only views.
class PaneView {
public:
    // The view keeps a reference, so the pane must outlive it; the tests declare the pane first
    // and the view right after it.
    explicit PaneView(ChartPane &p) : p(p) {}
    ChartPane &p;
    QCustomPlot *plot() const { return p.plotWidget(); }
    QCPAxis *valueAxis(int k) const { return p.valueAxis(k); }
    QCPItemText *legend(int k) const { return p.legendText(k); }
    // Badges lie in one flat list with eight trace slots per marker: marker row 1, trace slot 2 is
    // entry 8 * 1 + 2 = 10. Both arguments count from 0 and are positions, not the numbers shown
    // to the user.
    QCPItemPixmap *badge(int m, int t) const { return p.markerBadge(8 * m + t); }
    // A badge never shown has not been made.
    bool badgeShown(int m, int t) const { return badge(m, t) && badge(m, t)->visible(); }
    QCPItemText *leftArrow() const { return p.leftRefArrow(); }
    QCPItemText *rightArrow() const { return p.rightRefArrow(); }
    const QList<QList<double>> &values() const { return p.shownTraceValues(); }
    QToolButton *maximize() const { return p.maximizeTool(); }
    QToolButton *fullscreen() const { return p.fullscreenTool(); }
    QLabel *chartNo() const { return p.chartNumberLabel(); }
};

namespace {

// Builds a trace with a manual scale unless told otherwise, whereas a plain TraceSettings scales
// itself. The scale fields keep their defaults of 10 per division, reference 0 and position 11,
// which the expected ranges below rely on.
TraceSettings trace(int number, int format, bool autoScale = false)
{
    TraceSettings t;
    t.traceNumber = number;
    t.format = format;
    t.colour = QColor(232, 197, 71);
    t.chart = 0;
    t.autoScale = autoScale;
    return t;
}

// The x tick labels as the axis draws them: centred on their ticks, as wide as
// the tick label font makes them. Empty labels are left out.
struct DrawnLabel {
    QString text;
    double left;
    double right;
};

// Reads the ticks and labels the axis prepared at its last replot, so callers replot first;
// otherwise the positions belong to an older picture. The loop ends with the shorter of the two
// lists.
QList<DrawnLabel> drawnXLabels(QCustomPlot *plot)
{
    QList<DrawnLabel> out;
    const QFontMetrics metrics(plot->xAxis->tickLabelFont());
    const QVector<double> ticks = plot->xAxis->tickVector();
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        if (labels[i].isEmpty())
            continue;
        const double centre = plot->xAxis->coordToPixel(ticks[i]);
        // An empty rectangle with TextDontClip makes the metrics return the full text size. Half
        // of it goes to each side of the tick: a 30 px label centred at 100 covers 85 to 115.
        const double width = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, labels[i]).width();
        out.append({labels[i], centre - width / 2.0, centre + width / 2.0});
    }
    return out;
}

// Joins the labels for failure messages. Blank labels stay in, so two bars side by side mark a
// tick without text.
QString describe(const QVector<QString> &labels)
{
    return QStringList(labels.cbegin(), labels.cend()).join(QLatin1Char('|'));
}

// Returns the stored values in key order, with NaN gaps included, so the size of the result equals
// the number of points in the graph.
QList<double> graphValues(QCPGraph *graph)
{
    QList<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        out.append(it->value);
    return out;
}

} // namespace

// Each test builds its own pane, so apart from the theme set at the start no pane state carries
// over. The graphs are addressed by fixed index: the trace curves start at 0, the memory curves at
// 8, and the reference overlays take two graphs each from 16 on. A change to that order in the
// pane shifts the expectations in several tests.
class TestChartPane : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once before the other slots, so the panes are created under the theme whose
    // colours and font later tests compare against.
    void initTestCase() { applyUiTheme(); }

    void traceDefaults()
    {
        const TraceSettings t;
        QCOMPARE(t.sParam, 0);
        QCOMPARE(t.format, 0);
        QVERIFY(!t.colour.isValid());
        // Chart and memory slot start at -1, because 0 is already a usable index for both.
        QCOMPARE(t.chart, -1);
        QCOMPARE(t.memorySlot, -1);
        QCOMPARE(t.mathMode, int(MemoryMath::None));
        QCOMPARE(t.traceNumber, 0);
        QVERIFY(t.autoScale);
        QCOMPARE(t.perDiv, 10.0);
        QCOMPARE(t.ref, 0.0);
        QCOMPARE(t.refPos, 11.0);
    }

    void manualScaleAndLegend()
    {
        ChartPane pane(0, QStringLiteral("S11 / S21 \u00B7 C1"));
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        // The plot is twelve divisions high and the reference sits eleven above the bottom: 0 - 11
        // * 10 = -110 at the lower edge and -110 + 12 * 10 = 10 at the upper.
        QCOMPARE(a.valueAxis(0)->range().lower, -110.0);
        QCOMPARE(a.valueAxis(0)->range().upper, 10.0);
        // The plot's own left axis takes over the range of the first trace's value axis.
        QCOMPARE(a.plot()->yAxis->range().lower, -110.0);
        QCOMPARE(a.legend(0)->text(), QStringLiteral("TR1 S11 LOGMAG 10dB/ref0dB"));
        QVERIFY(a.legend(0)->visible());
        QVERIFY(!a.legend(1)->visible());
        QCOMPARE(a.plot()->graph(0)->name(), QStringLiteral("TR1 S11"));
        QCOMPARE(a.plot()->xAxis->label(), QStringLiteral("Frequency (MHz)"));
        // The sweep is given in Hz but the axis counts in MHz, so 1e6 to 2e6 becomes 1 to 2.
        QCOMPARE(a.plot()->xAxis->range().lower, 1.0);
        QCOMPARE(a.plot()->xAxis->range().upper, 2.0);
        QVERIFY(!a.plot()->yAxis2->visible());

        // Marker 2 active: the value follows two blanks; a NaN there adds nothing.
        pane.setMarkers({{2, 3, false}}, 2);
        // Only the start of the line is compared, so the test does not depend on how the marker's
        // value is written.
        QVERIFY(a.legend(0)->text().startsWith(QStringLiteral("TR1 S11 LOGMAG 10dB/ref0dB  M2 ")));
        QVERIFY(a.badgeShown(0, 0));
        QList<SweepPoint> gap = flatSweep(11, 1e6, 2e6);
        gap[3].s11 = {std::nan(""), 0.0}; // no value there, drawn as a gap
        pane.setSweep(gap);
        QCOMPARE(a.legend(0)->text(), QStringLiteral("TR1 S11 LOGMAG 10dB/ref0dB"));
        // A marker standing on a gap has no height to be drawn at, so its badge goes away although
        // its point index is inside the sweep.
        QVERIFY(!a.badgeShown(0, 0));
        // The gap keeps its place in the shown values; dropping it would shift the later points
        // against their indices.
        QVERIFY(std::isnan(a.values()[0][3]));
    }

    void secondTraceOnTheRightAxis()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        TraceSettings s21 = trace(4, TraceFormat::LogMag);
        s21.sParam = 1;
        s21.colour = QColor(106, 232, 106);
        // Moves the second trace's scale down by 20 dB, so its upper edge is -20 + 10 = -10 and
        // the right axis can be told apart from the left one, which ends at 10.
        s21.ref = -20;
        pane.setTraces({trace(1, TraceFormat::LogMag), s21});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        QVERIFY(a.plot()->yAxis2->visible());
        QCOMPARE(a.plot()->yAxis2->range().upper, -10.0);
        // The axis wears the colour as adapted to the theme, not the raw one stored in the
        // settings.
        QCOMPARE(a.plot()->yAxis2->tickLabelColor(), themedTraceColor(s21.colour));
        QCOMPARE(a.legend(1)->text(), QStringLiteral("TR4 S21 LOGMAG 10dB/ref-20dB"));
    }

    void cwSweepCountsPoints()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        // The two frequencies are half a hertz apart. A span that small counts as a fixed
        // frequency, so the axis switches to point numbers although start and stop are not equal.
        pane.setSweep(flatSweep(2, 100e6, 100.0000005e6));
        QCOMPARE(a.plot()->xAxis->label(), QStringLiteral("Sweep point"));
        QCOMPARE(a.plot()->xAxis->range().lower, 1.0);
        QCOMPARE(a.plot()->xAxis->range().upper, 2.0);
        QCOMPARE(a.plot()->xAxis->numberFormat(), QStringLiteral("f"));
        QCOMPARE(a.plot()->xAxis->numberPrecision(), 0);
        // Point indices start at 0 and the axis at 1, so index 1 lies at x = 2.
        QCOMPARE(pane.xValueAt(1), 2.0);
        // Ten divisions from point 1 to point 2; only whole numbers are labelled.
        a.plot()->replot();
        QVector<double> ticks = a.plot()->xAxis->tickVector();
        QCOMPARE(ticks.size(), 11);
        QCOMPARE(ticks.first(), 1.0);
        QCOMPARE(ticks.last(), 2.0);
        QVector<QString> labels = a.plot()->xAxis->tickVectorLabels();
        QCOMPARE(labels.first(), QStringLiteral("1"));
        QCOMPARE(labels.last(), QStringLiteral("2"));
        // The inner ticks stand at 1.1 to 1.9. Rounding them to whole numbers would repeat 1 and
        // 2, so they must stay blank.
        for (int i = 1; i < 10; ++i)
            QVERIFY2(labels[i].isEmpty(), qPrintable(describe(labels)));

        // The main window's index axis does the same for a wide sweep.
        pane.setIndexAxis(true);
        pane.setSweep(flatSweep(101, 1e6, 2e6));
        QCOMPARE(a.plot()->xAxis->range().upper, 101.0);
        a.plot()->replot();
        ticks = a.plot()->xAxis->tickVector();
        QCOMPARE(ticks.size(), 11);
        // 101 points run from 1 to 101, a span of 100, so ten divisions put the ticks at 1, 11, 21
        // and so on up to 101.
        for (int i = 0; i < ticks.size(); ++i)
            QCOMPARE(ticks[i], 1.0 + 10.0 * i);
    }

    void memoryMath_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("memoryPoints");
        QTest::addColumn<double>("memoryDb");
        QTest::addColumn<double>("traceDb");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("memoryCurve");
        // Without usable memory data the trace must come through unchanged and no memory curve may
        // appear; the next row expects the same when the memory has 5 points against the sweep's
        // 11.
        QTest::newRow("minus, no memory") << int(MemoryMath::MinusMemory) << 0 << -6.0 << -20.0 << -20.0 << false;
        QTest::newRow("minus, memory of another length")
            << int(MemoryMath::MinusMemory) << 5 << -6.0 << -20.0 << -20.0 << false;
        // Modes 1 to 3 combine the complex values before LOGMAG is taken;
        // a zero quotient or difference leaves a gap.
        const double traceMag = 0.1;
        // A quotient of magnitudes is a difference in dB: -20 - (-6) = -14. Division also hides
        // the memory curve, unlike the other modes when a matching memory is present.
        QTest::newRow("divided by memory") << int(MemoryMath::DividedByMemory) << 11 << -6.0 << -20.0 << -14.0 << false;
        // The sum is taken on linear magnitudes: 0.1 + 0.501 = 0.601, or about -4.4 dB. Adding the
        // dB figures would give -26 instead.
        QTest::newRow("plus memory") << int(MemoryMath::PlusMemory) << 11 << -6.0 << -20.0
                                     << 20 * std::log10(traceMag + std::pow(10.0, -6.0 / 20)) << true;
        // The memory is the larger operand here: 0.1 - 0.562 has the magnitude 0.462, about -6.7
        // dB, and the sign is lost when the logarithm of the magnitude is taken.
        QTest::newRow("minus memory") << int(MemoryMath::MinusMemory) << 11 << -5.0 << -20.0
                                      << 20 * std::log10(std::pow(10.0, -5.0 / 20) - traceMag) << true;
        // Minus infinity dB stands for a magnitude of zero, which makes the divisor zero; the
        // expected result is NaN and not an infinite value.
        QTest::newRow("divided by zero memory")
            << int(MemoryMath::DividedByMemory) << 11 << -qInf() << -20.0 << qQNaN() << false;
        QTest::newRow("minus identical memory")
            << int(MemoryMath::MinusMemory) << 11 << -20.0 << -20.0 << qQNaN() << true;
        // This mode works on the formatted values and ignores the memory's level: every point of a
        // flat -20 dB trace minus the first one gives 0.
        QTest::newRow("minus first value") << int(MemoryMath::MinusFirst) << 11 << -6.0 << -20.0 << 0.0 << true;
        // The values are divided by their largest absolute value, so a flat -20 becomes -20 / 20 =
        // -1 and keeps its sign.
        QTest::newRow("normalised") << int(MemoryMath::NormalisedToPeak) << 11 << -6.0 << -20.0 << -1.0 << true;
        // A trace at 0 dB throughout has a peak of zero; the values must stay 0 instead of turning
        // into 0 / 0.
        QTest::newRow("normalised all zero") << int(MemoryMath::NormalisedToPeak) << 11 << -6.0 << 0.0 << 0.0 << true;
        QTest::newRow("none") << int(MemoryMath::None) << 11 << -6.0 << -20.0 << -20.0 << true;
    }

    void memoryMath()
    {
        QFETCH(int, mode);
        QFETCH(int, memoryPoints);
        QFETCH(double, memoryDb);
        QFETCH(double, traceDb);
        QFETCH(double, expected);
        QFETCH(bool, memoryCurve);
        ChartPane pane(0, QString());
        PaneView a(pane);
        TraceSettings t = trace(1, TraceFormat::LogMag);
        // Slot 1 picks the second entry of the memory list below. The first is left empty, so a
        // slot counted from the wrong end or off by one would show.
        t.memorySlot = 1;
        t.mathMode = mode;
        pane.setTraces({t});
        QList<QList<SweepPoint>> memories = {{}, flatSweep(memoryPoints, 1e6, 2e6, memoryDb)};
        pane.setMemoryTraces(memories);
        pane.setSweep(flatSweep(11, 1e6, 2e6, traceDb));
        const QList<double> values = graphValues(a.plot()->graph(0));
        QCOMPARE(values.size(), 11);
        // An expected NaN needs its own branch, because a difference with NaN fails every
        // tolerance check. The sweeps are flat, so one expected value serves all eleven points.
        for (double v : values)
            QVERIFY2(std::isnan(expected) ? std::isnan(v) : std::abs(v - expected) < 1e-9,
                     qPrintable(QString::number(v)));
        // Graph 8 is the memory curve that belongs to the first trace; when shown it is dashed to
        // set it apart from the live curve.
        QCOMPARE(a.plot()->graph(8)->visible(), memoryCurve);
        if (memoryCurve)
            QCOMPARE(a.plot()->graph(8)->pen().style(), Qt::DashLine);
    }

    void swrAutoScaleFitsOneToThirty()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::Swr, true)});
        // |Γ| from 0.0909 (SWR 1.2) to 0.975 (SWR 79).
        QList<SweepPoint> sweep = flatSweep(11, 1e6, 2e6);
        QList<double> swr;
        for (int i = 0; i < sweep.size(); ++i) {
            // Spreads the reflection evenly over eleven points. The standing wave ratio (1 + g) /
            // (1 - g) then climbs from 1.0909 / 0.9091 = 1.2 to 1.975 / 0.025 = 79, far beyond the
            // limit of 30.
            const double g = 0.0909 + i * (0.975 - 0.0909) / 10.0;
            sweep[i].s11 = {g, 0.0};
            swr.append((1 + g) / (1 - g));
        }
        pane.setSweep(sweep);
        // The result holds the step first and the lower edge second, so the upper edge is the
        // second plus twelve times the first.
        const auto expected = niceAxisRange(swr, 12, 1.0, 30.0);
        QCOMPARE(a.valueAxis(0)->range().lower, expected.second);
        QCOMPARE(a.valueAxis(0)->range().upper, expected.second + 12 * expected.first);
        // Near full reflection the ratio grows without bound; unless the fit is limited, a few
        // such points would squash the rest of the curve against the bottom.
        QVERIFY(a.valueAxis(0)->range().upper < 80.0);
    }

    void polarTracesOnly()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        // Remembers the scale left by a rectangular trace, so the test can tell an untouched axis
        // from one reset to a default.
        const QCPRange before = a.plot()->yAxis->range();
        // Neither format has a curve on the rectangular plot. Curves, legend lines, arrows and the
        // right axis must vanish, and with no trace to supply a scale the left axis keeps its last
        // range.
        pane.setTraces({trace(3, TraceFormat::Smith), trace(5, TraceFormat::Polar)});
        for (int i = 0; i < a.plot()->graphCount(); ++i)
            QVERIFY(!a.plot()->graph(i)->visible());
        for (int k = 0; k < 8; ++k)
            QVERIFY(!a.legend(k)->visible());
        QVERIFY(!a.leftArrow()->visible());
        QVERIFY(!a.rightArrow()->visible());
        QVERIFY(!a.plot()->yAxis2->visible());
        QCOMPARE(a.plot()->yAxis->range(), before);
    }

    void referenceOverlays()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        const QList<SweepPoint> ref = flatSweep(21, 1e6, 2e6, -3.0);
        // The lists differ in length on purpose: five references, one colour and two masks. A mask
        // of 3 shows both curves and 0 shows neither. Missing entries fall back to grey and both
        // curves, and only the first four references are drawn.
        pane.setOverlaySweeps({ref, ref, flatSweep(1, 1e6, 1e6), ref, ref}, {QColor(Qt::red)}, {3, 0});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        // Reference 0: both curves, red; reference 1: mask 0; reference 2: one point.
        QVERIFY(a.plot()->graph(16)->visible());
        QVERIFY(a.plot()->graph(17)->visible());
        QCOMPARE(a.plot()->graph(16)->pen().color(), QColor(Qt::red));
        QCOMPARE(a.plot()->graph(16)->pen().style(), Qt::DotLine);
        QCOMPARE(a.plot()->graph(17)->pen().style(), Qt::DashDotLine);
        QVERIFY(!a.plot()->graph(18)->visible());
        QVERIFY(!a.plot()->graph(19)->visible());
        QVERIFY(!a.plot()->graph(20)->visible());
        // Reference 3: no colour or mask given, grey and both curves; reference 4 is beyond four.
        QVERIFY(a.plot()->graph(22)->visible());
        QVERIFY(a.plot()->graph(23)->visible());
        QCOMPARE(a.plot()->graph(22)->pen().color(), QColor(128, 128, 128));
        QVERIFY(!a.plot()->graph(24)->visible());
        // A reference keeps its own 21 points instead of being resampled to the 11 points of the
        // live sweep.
        QCOMPARE(a.plot()->graph(16)->data()->size(), 21);
        // A later rebuild shows the references again without recomputing them.
        pane.setSweep(flatSweep(11, 1e6, 2e6, -10.0));
        QVERIFY(a.plot()->graph(16)->visible());
        QVERIFY(a.plot()->graph(23)->visible());
        QVERIFY(!a.plot()->graph(20)->visible()); // the one-point reference stays hidden
        QVERIFY(!a.plot()->graph(21)->visible());
    }

    void badgesFollowTheTraces()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(800, 500);
        pane.setTraces({trace(1, TraceFormat::LogMag), trace(2, TraceFormat::LogMag), trace(3, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        // The second field is a point index. Index 20 does not exist in an 11-point sweep, so
        // marker 2 must be skipped without reading past the end.
        pane.setMarkers({{1, 5, false}, {2, 20, false}}, 1);
        QVERIFY(a.badgeShown(0, 0));
        QVERIFY(a.badgeShown(0, 2));
        QVERIFY(!a.badgeShown(1, 0)); // outside the sweep
        // The triangle's tip sits on the data point.
        const double px = a.plot()->xAxis->coordToPixel(1.5);
        const double py = a.valueAxis(0)->coordToPixel(-20.0);
        // A badge is placed by its top left corner. It is 22 px wide, so moving it left by 11
        // centres the tip on the point, and moving it up by the tip's height lets the tip touch
        // the curve.
        QCOMPARE(a.badge(0, 0)->topLeft->coords().x(), px - 11);
        QCOMPARE(a.badge(0, 0)->topLeft->coords().y(), py - markerBadgeTipY);
        // Badges are drawn over the traces and under the limit lines, the
        // lower slots first.
        QCustomPlot *plot = a.plot();
        // QCustomPlot paints layers in ascending index order and the items of one layer in the
        // order of its child list; the comparisons below use both to establish what covers what.
        const int badgeLayer = a.badge(0, 0)->layer()->index();
        QCOMPARE(a.badge(0, 2)->layer()->index(), badgeLayer);
        QVERIFY(a.badge(0, 1)); // made, in order, though never shown
        QVERIFY(plot->graph(0)->layer()->index() < badgeLayer);
        QVERIFY(plot->graph(plot->graphCount() - 1)->layer()->index() > badgeLayer);
        QVERIFY(a.badge(0, 0)->layer()->children().indexOf(a.badge(0, 0))
                < a.badge(0, 2)->layer()->children().indexOf(a.badge(0, 2)));
        // Dropping from three traces to one must hide the badges of the vacated slots, which still
        // exist as items in the plot.
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        QVERIFY(a.badgeShown(0, 0));
        QVERIFY(!a.badgeShown(0, 1));
        QVERIFY(!a.badgeShown(0, 2));
    }

    // Either side of the old narrow-chart boundary the axis keeps its ten
    // divisions from start to stop and labels every tick that fits.
    void ticksFromStartToStop_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("459 px") << 459;
        QTest::newRow("460 px") << 460;
    }

    void ticksFromStartToStop()
    {
        QFETCH(int, width);
        ChartPane pane(0, QString());
        PaneView a(pane);
        QCustomPlot *plot = a.plot();
        // Automatic margins would take room for the labels and make the axis narrower than the
        // plot. With zero margins the axis is exactly as wide as the width under test.
        plot->axisRect()->setAutoMargins(QCP::msNone);
        plot->axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot->resize(width, 300);
        // A widget that has not been shown gets no resize event yet, so the viewport is set by
        // hand to bring the plot's layout to the new size.
        plot->setViewport(QRect(0, 0, width, 300));
        plot->replot();
        QCOMPARE(plot->axisRect()->rect().width(), width);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setXRange(100, 200);
        pane.setSweep(flatSweep(11, 100e6, 200e6));
        // The tick and label vectors are filled while the plot is drawn, so they are read only
        // after this replot.
        plot->replot();
        const QVector<double> ticks = plot->xAxis->tickVector();
        const QVector<QString> labels = plot->xAxis->tickVectorLabels();
        QCOMPARE(ticks.size(), 11);
        for (int m = 0; m <= 10; ++m) {
            QCOMPARE(ticks[m], 100.0 + 10.0 * m);
            QCOMPARE(labels[m], QString::number(100 + 10 * m));
        }
    }

    // Rendered panes as the chart grid feeds them: at every width, ten grid
    // divisions from start to stop, both ends labelled, and no two labels
    // touching or running off the plot.
    void xAxisLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("startMHz");
        QTest::addColumn<double>("stopMHz");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("logX");
        QTest::addColumn<bool>("cw");
        struct Case {
            const char *name;
            double start;
            double stop;
            int points;
            bool log;
            bool cw;
        };
        // The cases mix a narrow band, wide spans, starts below 1 MHz, logarithmic axes and
        // fixed-frequency sweeps. In the last kind start equals stop, and the axis length comes
        // from the point count alone.
        const Case cases[] = {
            {"433 MHz band", 433.05, 434.79, 201, false, false}, {"10-6300 MHz", 10, 6300, 201, false, false},
            {"2.4-6300 MHz", 2.4, 6300, 201, false, false},      {"10 kHz-6300 MHz", 0.01, 6300, 201, false, false},
            {"log 10-6300 MHz", 10, 6300, 201, true, false},     {"log 10 kHz-6300 MHz", 0.01, 6300, 1001, true, false},
            {"CW 201 points", 100, 100, 201, false, true},       {"CW 1001 points", 100, 100, 1001, false, true},
        };
        // Four widths times eight cases give 32 rows, and the width in each row's name tells them
        // apart.
        for (int width : {400, 460, 800, 1600}) {
            for (const Case &c : cases)
                QTest::addRow("%s, %d px", c.name, width) << width << c.start << c.stop << c.points << c.log << c.cw;
        }
    }

    void xAxisLabels()
    {
        QFETCH(int, width);
        QFETCH(double, startMHz);
        QFETCH(double, stopMHz);
        QFETCH(int, points);
        QFETCH(bool, logX);
        QFETCH(bool, cw);
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(width, 320);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // One trace: no right axis, so the last label has the least room.
        pane.setTraces({trace(1, TraceFormat::LogMag, true)});
        pane.setLogX(logX);
        pane.setIndexAxis(cw);
        // The range is given in MHz while the sweep below takes Hz, hence the factor of 1e6 there.
        pane.setXRange(startMHz, stopMHz);
        pane.setSweep(flatSweep(points, startMHz * 1e6, stopMHz * 1e6));
        QCustomPlot *plot = a.plot();
        plot->replot();
        // Fitted again to the laid-out axis, the picture settles within a
        // few event-loop passes: no replot follows another for ever.
        QSignalSpy replots(plot, &QCustomPlot::afterReplot);
        int quiet = 0;
        // Three passes in a row without a replot count as settled, and a replot sets the count
        // back to 0. The limit of 20 passes keeps a pane that replots endlessly from hanging the
        // test.
        for (int pass = 0; pass < 20 && quiet < 3; ++pass) {
            const int before = replots.count();
            QCoreApplication::processEvents();
            quiet = replots.count() == before ? quiet + 1 : 0;
        }
        QVERIFY2(quiet >= 3, qPrintable(QString::number(replots.count())));

        // A fixed-frequency axis runs over point numbers, 1 to 201 for 201 points, and its
        // frequency plays no part in the expected ends.
        const double low = cw ? 1.0 : startMHz;
        const double high = cw ? points : stopMHz;
        const QVector<double> ticks = plot->xAxis->tickVector();
        const QVector<QString> labels = plot->xAxis->tickVectorLabels();
        QCOMPARE(ticks.size(), 11);
        QCOMPARE(ticks.first(), low);
        QCOMPARE(ticks.last(), high);
        QVERIFY(plot->xAxis->grid()->visible());
        const double first = plot->xAxis->coordToPixel(low);
        // Divisions are measured in pixels because on a logarithmic axis they are equal on screen
        // but not in MHz: from 10 to 6300 the middle tick stands near 251, while a linear axis has
        // it at 3155.
        const double division = (plot->xAxis->coordToPixel(high) - first) / 10.0;
        for (int m = 0; m <= 10; ++m)
            QVERIFY2(std::abs(plot->xAxis->coordToPixel(ticks[m]) - (first + m * division)) < 1.0,
                     qPrintable(QStringLiteral("tick %1 at %2").arg(m).arg(ticks[m])));

        QVERIFY2(!labels.first().isEmpty() && !labels.last().isEmpty(), qPrintable(describe(labels)));
        if (!cw)
            QCOMPARE(labels.first().toDouble(), startMHz);
        const QList<DrawnLabel> drawn = drawnXLabels(plot);
        QVERIFY(drawn.size() >= 2);
        for (int i = 0; i < drawn.size(); ++i) {
            // A label may reach beyond the axis into the margins, but not beyond the widget, where
            // it would be cut off.
            QVERIFY2(drawn[i].left >= 0 && drawn[i].right <= plot->width(),
                     qPrintable(QStringLiteral("%1 runs off the plot").arg(drawn[i].text)));
            if (i > 0)
                QVERIFY2(
                    drawn[i].left > drawn[i - 1].right,
                    qPrintable(
                        QStringLiteral("%1 touches %2 in %3").arg(drawn[i - 1].text, drawn[i].text, describe(labels))));
            // Every label reads as the tick it stands at, within a tenth of a division.
            const int m = labels.indexOf(drawn[i].text);
            // The last tick has no right neighbour, so its step is taken from the division before
            // it. On a logarithmic axis the steps differ, which is why each label gets its own.
            const double step = m < 10 ? ticks[m + 1] - ticks[m] : ticks[m] - ticks[m - 1];
            // Labels may be rounded. From 10 to 6300 MHz a linear step is 629, so a text may be
            // off by up to 62.9; point numbers may be off by half a point. The small addition
            // absorbs floating-point error.
            QVERIFY2(std::abs(drawn[i].text.toDouble() - ticks[m]) <= (cw ? 0.5 : 0.1 * step) + 1e-9,
                     qPrintable(drawn[i].text));
        }
        // Wide panes show more than the two ends.
        if (width >= 800)
            QVERIFY2(drawn.size() >= 6, qPrintable(describe(labels)));
    }

    // Before the first sweep a pane shows its traces' scales, as a new trace
    // has them, and the stimulus range; an empty sweep after a real one
    // leaves the picture.
    void emptyPaneShowsScalesAndRange()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(800, 320);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        TraceSettings swr = trace(2, TraceFormat::Swr, true);
        swr.colour = QColor(80, 144, 255);
        pane.setTraces({trace(1, TraceFormat::LogMag, true), swr});
        // With no points to derive it from, the x-axis must take its ends from this range.
        pane.setXRange(10, 6300);
        pane.setSweep({});
        QCustomPlot *plot = a.plot();
        plot->replot();
        QCoreApplication::processEvents();

        QCOMPARE(plot->xAxis->label(), QStringLiteral("Frequency (MHz)"));
        QCOMPARE(plot->xAxis->range().lower, 10.0);
        QCOMPARE(plot->xAxis->range().upper, 6300.0);
        const QVector<QString> labels = plot->xAxis->tickVectorLabels();
        QCOMPARE(labels.first(), QStringLiteral("10"));
        QCOMPARE(labels.last(), QStringLiteral("6300"));
        const QList<DrawnLabel> drawn = drawnXLabels(plot);
        QVERIFY(drawn.first().left >= 0);
        QVERIFY2(drawn.last().right <= plot->width(), qPrintable(QString::number(drawn.last().right)));
        for (int k = 0; k < 2; ++k) {
            const int format = k == 0 ? int(TraceFormat::LogMag) : int(TraceFormat::Swr);
            const TraceScale scale = defaultTraceScale(format);
            // The lower edge follows from the reference: its value minus its position times the
            // size of a division. The upper edge lies twelve divisions higher.
            const double bottom = scale.referenceValue - scale.referencePosition * scale.perDivision;
            QCOMPARE(a.valueAxis(k)->range().lower, bottom);
            QCOMPARE(a.valueAxis(k)->range().upper, bottom + 12 * scale.perDivision);
            // There is nothing to draw yet, so the curves are hidden while their legend lines
            // already name the format.
            QVERIFY(!plot->graph(k)->visible());
            QVERIFY(a.legend(k)->visible());
            QVERIFY2(a.legend(k)->text().contains(traceFormatInfo(format).name), qPrintable(a.legend(k)->text()));
        }
        QCOMPARE(plot->yAxis->range(), a.valueAxis(0)->range());
        QVERIFY(a.legend(0)->text().contains(QStringLiteral("dB")));
        // The reference arrow stands at the reference level of the laid-out
        // plot, also after a resize.
        const TraceScale logScale = defaultTraceScale(TraceFormat::LogMag);
        // This is the level eleven divisions above the bottom edge. With a reference position of
        // 11 the second term is zero and the level equals the reference value.
        const double refLevel = logScale.referenceValue + (11.0 - logScale.referencePosition) * logScale.perDivision;
        // The lambda reads the arrow and the axis anew on each call, so QTRY_VERIFY can poll it
        // while layout and replots are still passing through the event loop.
        auto arrowOnLevel = [&] {
            return a.leftArrow()->visible()
                && std::abs(a.leftArrow()->position->pixelPosition().y() - plot->yAxis->coordToPixel(refLevel)) < 1.0;
        };
        QTRY_VERIFY(arrowOnLevel());
        pane.resize(500, 600);
        // The pane was 320 px high before, so an axis rectangle above 400 proves that the new size
        // has been laid out. Without that condition the check could pass on the old picture.
        QTRY_VERIFY(plot->axisRect()->rect().height() > 400 && arrowOnLevel());

        // A manual scale is shown as set.
        TraceSettings manual = trace(1, TraceFormat::LogMag);
        manual.perDiv = 5;
        manual.ref = -10;
        manual.refPos = 10;
        pane.setTraces({manual});
        // The reference of -10 sits ten divisions of 5 above the bottom: -10 - 50 = -60, and -60 +
        // 12 * 5 = 0 at the top.
        QCOMPARE(a.valueAxis(0)->range().lower, -60.0);
        QCOMPARE(a.valueAxis(0)->range().upper, 0.0);

        pane.setSweep(flatSweep(11, 10e6, 6300e6));
        QVERIFY(plot->graph(0)->visible());
        // An empty sweep after a real one must not clear the curve; all eleven points stay in the
        // graph.
        pane.setSweep({});
        QVERIFY(plot->graph(0)->visible());
        QCOMPARE(plot->graph(0)->data()->size(), 11);
    }

    void timeDomainView()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        TraceSettings s21 = trace(2, TraceFormat::LogMag);
        s21.sParam = 1;
        pane.setTraces({trace(1, TraceFormat::LogMag), s21});
        QList<SweepPoint> sweep = flatSweep(101, 1e6, 1e9);
        pane.setSweep(sweep);
        pane.setMarkers({{1, 10, false}}, 1);
        QVERIFY(a.badgeShown(0, 0));
        TimeDomainSettings td;
        td.enabled = true;
        // On the x-axis 1 selects distance and 0 time; on the y-axis 1 selects the reflection in
        // dB and 2 the impedance, as the axis titles checked below show.
        td.xAxis = 1;
        td.yAxis = 1;
        td.maxDistance = 5.0;
        pane.setTimeDomain(td);
        QVERIFY(a.plot()->graph(0)->visible());
        // The time-domain view draws a single curve in graph 0. The second trace, badges, legend,
        // arrow and right axis belong to the frequency view and must go, even though the traces
        // and markers remain set.
        QVERIFY(!a.plot()->graph(1)->visible());
        QVERIFY(!a.badgeShown(0, 0));
        QVERIFY(!a.legend(0)->visible());
        QVERIFY(!a.leftArrow()->visible());
        QVERIFY(!a.plot()->yAxis2->visible());
        QCOMPARE(a.plot()->xAxis->label(), QStringLiteral("Distance (m)"));
        QCOMPARE(a.plot()->yAxis->label(), QStringLiteral("TDR (dB)"));
        QCOMPARE(a.plot()->xAxis->range().lower, 0.0);
        // The distance limit from the settings becomes the upper end of the axis.
        QCOMPARE(a.plot()->xAxis->range().upper, 5.0);
        td.xAxis = 0;
        td.yAxis = 2;
        // Changing the choices while the view is already on must relabel both axes without
        // switching it off first.
        pane.setTimeDomain(td);
        QCOMPARE(a.plot()->xAxis->label(), QStringLiteral("Time (s)"));
        QCOMPARE(a.plot()->yAxis->label(), QStringLiteral("Impedance (\u03A9)"));
    }

    void timeDomainAxisHasTicks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("xAxisChoice");
        QTest::newRow("wide, distance") << 900 << 1;
        QTest::newRow("wide, time") << 900 << 0;
        QTest::newRow("narrow, distance") << 400 << 1;
    }

    // The frequency view's tickers are made for MHz; the time or distance
    // axis must not inherit their steps or end labels.
    void timeDomainAxisHasTicks()
    {
        QFETCH(int, width);
        QFETCH(int, xAxisChoice);
        // Under a system whose separator is the comma the labels keep the point.
        const QLocale systemLocale;
        // German writes a decimal comma. The default is changed before the pane is built, so
        // whatever locale the plot picks up at that time is the unfavourable one.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A failing QVERIFY returns from the function at once; the guard still restores the locale
        // then, so later tests do not run under the German one.
        const auto restore = qScopeGuard([&systemLocale] { QLocale::setDefault(systemLocale); });
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(width, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setXRange(10, 6300);
        pane.setSweep(flatSweep(201, 10e6, 6300e6));
        a.plot()->replot();
        // The same sweep is sent again after a replot, so the frequency ticks are fitted to an
        // axis that already has its size before the view changes.
        pane.setSweep(flatSweep(201, 10e6, 6300e6));
        TimeDomainSettings td;
        td.enabled = true;
        td.xAxis = xAxisChoice;
        pane.setTimeDomain(td);
        a.plot()->replot();
        const QCPRange range = a.plot()->xAxis->range();
        // The tick vector can hold ticks just outside the visible range, so only those within it
        // are counted.
        int inside = 0;
        for (double tick : a.plot()->xAxis->tickVector())
            inside += (tick >= range.lower && tick <= range.upper) ? 1 : 0;
        QVERIFY2(inside >= 3, qPrintable(QString::number(inside)));
        for (const QString &label : a.plot()->xAxis->tickVectorLabels())
            QVERIFY(!label.isEmpty());
        // The default linear reflection axis is labelled too, not just "0".
        const QCPRange yRange = a.plot()->yAxis->range();
        QStringList yLabels;
        const QVector<double> yTicks = a.plot()->yAxis->tickVector();
        // Ticks and labels are matched by index. Looking the label up with value() gives an empty
        // string if the label list is shorter, instead of reading past its end.
        for (int i = 0; i < yTicks.size(); ++i) {
            if (yTicks[i] >= yRange.lower && yTicks[i] <= yRange.upper)
                yLabels << a.plot()->yAxis->tickVectorLabels().value(i);
        }
        QVERIFY2(yLabels.size() >= 3, qPrintable(yLabels.join(QLatin1Char('|'))));
        // Three labels that all read "0" would pass the first count, so the duplicates are removed
        // and the rest counted again.
        yLabels.removeDuplicates();
        QVERIFY2(yLabels.size() >= 3, qPrintable(yLabels.join(QLatin1Char('|'))));
        const QString shown =
            yLabels.join(QLatin1Char('|')) + QLatin1Char('|') + describe(a.plot()->xAxis->tickVectorLabels());
        // The labels are joined with bars, so a comma in the text can only have come from a label.
        QVERIFY2(!shown.contains(QLatin1Char(',')), qPrintable(shown));
    }

    // Value axis labels carry the fewest digits that tell neighbouring
    // ticks apart: twelve divisions of 0 to 5 read 0.4, 0.8, ..., not 0.416667.
    void valueAxisLabelDigits()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(800, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        TraceSettings t = trace(1, TraceFormat::LogMag);
        // Twelve of these divisions make 5. With the reference value 0 at position 0, the bottom
        // edge, the axis runs from 0 to 5 in steps of 0.41667.
        t.perDiv = 5.0 / 12;
        t.ref = 0;
        t.refPos = 0;
        TraceSettings right = t;
        right.traceNumber = 2;
        right.sParam = 1;
        pane.setTraces({t, right});
        pane.setSweep(flatSweep(11, 10e6, 100e6));
        a.plot()->replot();
        // Both axes carry the same scale, so the digit rule is checked on the left and the right
        // one.
        for (QCPAxis *axis : {a.plot()->yAxis, a.plot()->yAxis2}) {
            const QVector<QString> labels = axis->tickVectorLabels();
            QVERIFY(labels.size() >= 12);
            for (int i = 0; i < labels.size(); ++i) {
                // Exactly one decimal is wanted: none would print neighbouring ticks such as 0.83
                // and 1.25 both as 1, and more would only add clutter.
                QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d$")).match(labels[i]).hasMatch(),
                         qPrintable(describe(labels)));
                if (i > 0)
                    QVERIFY2(labels[i] != labels[i - 1], qPrintable(describe(labels)));
            }
        }
    }

    // The legend lines sit above the traces and limit lines, on the plot's
    // colour, so that no curve crosses their text.
    void legendAboveTheCurves()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 10e6, 100e6));
        QCustomPlot *plot = a.plot();
        QCPItemText *legend = a.legend(0);
        QVERIFY(legend->visible());
        // A higher layer index is painted later, so the legend must have a larger index than the
        // limit lines as well as the curves.
        QVERIFY(legend->layer()->index() > plot->layer(QStringLiteral("limitLines"))->index());
        QVERIFY(legend->layer()->index() > plot->graph(0)->layer()->index());
        // The solid fill in the chart's background colour covers the curves behind the text; being
        // on a higher layer alone would leave them visible between the letters.
        QCOMPARE(legend->brush().style(), Qt::SolidPattern);
        QCOMPARE(legend->brush().color(), uiPalette()[UiColour::ChartBackground]);
    }

    // A title wider than its pane ends in "…" and offers the whole text as
    // a tooltip; one that fits is shown whole.
    void titleElides()
    {
        const QString title = QStringLiteral("S11 / S21 · LOGMAG and PHASE of the through line");
        ChartPane pane(0, title);
        pane.resize(900, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        ElidedLabel *label = pane.chartTitleLabel();
        QCOMPARE(label->text(), title);
        // Whether the text fits is known once the layout has run, so the state is polled rather
        // than read right after the resize.
        QTRY_VERIFY(!label->isElided());
        pane.resize(220, 300);
        QTRY_VERIFY(label->isElided());
        QVERIFY(label->shownText().endsWith(QStringLiteral("…")));
        // More than the ellipsis must be left, so the label still shows a few letters of the
        // title.
        QVERIFY(label->shownText().size() > 3);
        // Eliding changes the shown text only; the full title stays stored for the tooltip and for
        // a later, wider size.
        QCOMPARE(label->text(), title);
        // The help event is sent straight to the label, so the test needs no real mouse pointer
        // resting on it.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &help);
        QTRY_COMPARE(QToolTip::text(), title);
        // The tooltip belongs to the application and not to the pane, so it is closed here to keep
        // it out of the following tests.
        QToolTip::hideText();
    }

    void unchangedSettersDoNotRebuild()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        const QList<ChartMarker> markers = {{1, 2, false}, {2, 4, false}};
        pane.setMarkers(markers, 1);
        // The counter is read again before each group of calls, because only the difference
        // matters and the setup has already caused rebuilds.
        int rebuilds = pane.plotRebuilds();
        pane.setMarkers(markers, 1);
        QCOMPARE(pane.plotRebuilds(), rebuilds);
        // One changed flag on one marker is enough to make the list different and must lead to a
        // rebuild.
        pane.setMarkers({{1, 2, false}, {2, 4, true}}, 1);
        QVERIFY(pane.plotRebuilds() > rebuilds);
        QCOMPARE(a.values().size(), 1);

        const LimitLine upper = {{1e6, -3.0}, {2e6, -3.0}};
        pane.setLimitTest(true, 1, upper, {}, true, 0);
        rebuilds = pane.plotRebuilds();
        LimitLine nudged = upper;
        // Shifts the limit of -3 by about 3e-13. The setter has to compare with a tolerance, so
        // that rounding noise in the limits does not cost a rebuild.
        nudged[0].value *= 1.0 + 1e-13;
        pane.setLimitTest(true, 1, nudged, {}, true, 0);
        QCOMPARE(pane.plotRebuilds(), rebuilds);
        pane.setLimitTest(true, 1, nudged, {}, false, 3);
        QVERIFY(pane.plotRebuilds() > rebuilds);

        rebuilds = pane.plotRebuilds();
        // These four calls repeat the state a new pane already has, so none of them may trigger
        // any work.
        pane.setLogX(false);
        pane.setIndexAxis(false);
        pane.setOverlayFormat(0);
        pane.setFastPaint(false);
        QCOMPARE(pane.plotRebuilds(), rebuilds);
    }

    void fastPaintSwitchesAntialiasing()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.setFastPaint(true);
        // The switch acts on the graph's own setting as well as on the plot-wide override, and
        // turning it off must restore both.
        QVERIFY(!a.plot()->graph(0)->antialiased());
        QCOMPARE(a.plot()->notAntialiasedElements(), QCP::aeAll);
        pane.setFastPaint(false);
        QVERIFY(a.plot()->graph(0)->antialiased());
        QCOMPARE(a.plot()->notAntialiasedElements(), QCP::aeNone);
    }

    void wheelDoesNotZoomThePlot()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        pane.resize(800, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setTraces({trace(1, TraceFormat::LogMag)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        a.plot()->replot();
        const QCPRange x = a.plot()->xAxis->range();
        const QCPRange y = a.plot()->yAxis->range();
        const QPointF centre = a.plot()->axisRect()->rect().center();
        // A delta of 120 is one notch of an ordinary wheel. The event is aimed at the centre of
        // the axis rectangle, where QCustomPlot would zoom if range zooming were enabled.
        QWheelEvent wheel(centre, a.plot()->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(a.plot(), &wheel);
        QCOMPARE(a.plot()->xAxis->range(), x);
        QCOMPARE(a.plot()->yAxis->range(), y);
    }

    void toolButtonsAndNumbers()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        QSignalSpy maximize(&pane, &ChartPane::maximizeToggled);
        pane.setMaximized(true);
        QCOMPARE(a.maximize()->text(), QStringLiteral("\u2750"));
        QCOMPARE(a.maximize()->toolTip(), QStringLiteral("Restore layout"));
        QVERIFY(a.maximize()->isChecked());
        pane.setMaximized(false);
        QCOMPARE(a.maximize()->text(), QStringLiteral("\u25A3"));
        QCOMPARE(a.maximize()->toolTip(), QStringLiteral("Fill chart area"));
        // Setting the state from code must stay silent. If it emitted the signal, a receiver that
        // answers by calling the setter could be sent round in a loop; a click on the button does
        // emit it.
        QCOMPARE(maximize.count(), 0);
        a.maximize()->click();
        QCOMPARE(maximize.count(), 1);
        pane.setChartNumber(3);
        QCOMPARE(a.chartNo()->text(), QStringLiteral("C3"));
        // With no traces in the pane there is nothing to scale, which is reported as 0.
        QCOMPARE(pane.scaleTraceNumber(), 0);
        pane.setTraces({trace(4, TraceFormat::LogMag)});
        QCOMPARE(pane.scaleTraceNumber(), 4);
        // The scale tools act on the trace chosen in their combo, which
        // follows the active trace when the pane shows it.
        pane.setActiveTrace(2);
        // Trace 2 is active but not in this pane, so the choice stays on trace 4.
        QCOMPARE(pane.scaleTraceNumber(), 4);
        pane.setTraces({trace(4, TraceFormat::LogMag), trace(2, TraceFormat::LogMag)});
        pane.setActiveTrace(2);
        QCOMPARE(pane.scaleTraceNumber(), 2);
    }

    // The tool buttons draw with glyphs of the program's own font, not with
    // the box of a missing one.
    void toolGlyphsExistInTheFont()
    {
        ChartPane pane(0, QString());
        PaneView a(pane);
        // The maximize button changes its glyph with its state, so both texts are collected along
        // with that of the fullscreen button.
        QStringList texts{a.fullscreen()->text()};
        pane.setMaximized(true);
        texts << a.maximize()->text();
        pane.setMaximized(false);
        texts << a.maximize()->text();
        for (const QString &text : qAsConst(texts)) {
            // The raw font stands for one font file without the fallback fonts that ordinary text
            // drawing would use, so a glyph borrowed from another font does not count.
            const QRawFont font = QRawFont::fromFont(a.fullscreen()->font());
            QVERIFY(font.isValid());
            // Converting to UCS-4 gives whole code points, so a character outside the basic plane
            // is tested once and not as two surrogates.
            for (const uint ucs4 : text.toUcs4())
                QVERIFY2(font.supportsCharacter(ucs4),
                         qPrintable(QStringLiteral("U+%1 is not in %2").arg(ucs4, 4, 16).arg(font.familyName())));
        }
    }

    void smithPaneHasNoPlot()
    {
        ChartPane pane(1, QStringLiteral("S11 SMITH \u00B7 C2"));
        QVERIFY(pane.isSmithPane());
        QVERIFY(!pane.plotWidget());
        // The setters are the same for both kinds of pane, so they must run here although the plot
        // pointer is null.
        pane.setTraces({trace(3, TraceFormat::Smith)});
        pane.setSweep(flatSweep(11, 1e6, 2e6));
        pane.setLimitTest(true, 3, {{1e6, 0.0}}, {}, false, 2);
        QVERIFY(!pane.findChild<QLabel *>(QStringLiteral("limitBadge"))->isVisible());
    }

    void badgeCache()
    {
        const QPixmap &one = markerBadgePixmap(1, Qt::yellow, Qt::black, false, false);
        // Numbers outside 1 to 8 are clamped: 0 yields the picture of 1, and 12 that of 8. Equal
        // cache keys show that the pixmaps share the same image data.
        QCOMPARE(markerBadgePixmap(0, Qt::yellow, Qt::black, false, false).cacheKey(), one.cacheKey());
        // Even the address is the same, so the function returns a reference into its cache. The
        // reference is still used after further badges have been added, so the cache must not move
        // its entries as it grows.
        QCOMPARE(&markerBadgePixmap(1, Qt::yellow, Qt::black, false, false), &one);
        const QPixmap &eight = markerBadgePixmap(8, Qt::yellow, Qt::black, false, false);
        QCOMPARE(markerBadgePixmap(12, Qt::yellow, Qt::black, false, false).cacheKey(), eight.cacheKey());
        QVERIFY(markerBadgePixmap(1, Qt::yellow, Qt::black, true, false).cacheKey() != one.cacheKey());
        QCOMPARE(one.size(), QSize(22, 20));
        // The tip pixel carries the fill colour; the corners stay transparent.
        const QImage image = markerBadgePixmap(3, Qt::red, Qt::black, true, false).toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Column 11 is the middle of the 22 px badge. The check asks for strong red and not full
        // red, which leaves room for blending at the edge of the tip.
        QVERIFY(image.pixelColor(11, 16).red() > 200);
    }
};

// Panes are widgets, so this main creates a full QApplication.
QTEST_MAIN(TestChartPane)
#include "tst_chartpane.moc"
