// The parts a chart pane is built over, each on its own: the axes and scales
// (stimulus range, point axis), the trace graphs (drawn values, reference
// curves that follow the format and the x axis), the marker badges and
// legend, the limit layer's stored result, and the tool strip's trace choice.
#include "charts/chartaxiscontroller.h"
#include "charts/charttoolstrip.h"
#include "charts/limitlayer.h"
#include "charts/markerbadgelayer.h"
#include "charts/tracegraphbuilder.h"
#include "core/traceformat.h"
#include "ui/theme.h"
#include "tests/support/flatsweep.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

TraceSettings trace(int number, int format)
{
    TraceSettings t;
    t.traceNumber = number;
    t.format = format;
    t.colour = QColor(232, 197, 71);
    t.chart = 0;
    return t;
}

QList<double> graphValues(QCPGraph *graph)
{
    QList<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        out.append(it->value);
    return out;
}

// A plot with the layers a pane gives it, and its graphs and axes.
struct Plot {
    QCustomPlot plot;
    TraceGraphBuilder graphs{&plot};
    ChartAxisController axes{&plot};

    Plot()
    {
        plot.addLayer(QStringLiteral("markerBadges"), plot.layer(QStringLiteral("main")), QCustomPlot::limAbove);
        plot.addLayer(QStringLiteral("limitLines"), plot.layer(QStringLiteral("markerBadges")), QCustomPlot::limAbove);
    }
    void draw(const QList<SweepPoint> &sweep, const QList<TraceSettings> &traces)
    {
        axes.followSweep(sweep);
        graphs.draw({sweep, {}, traces, axes.valueAxes(), axes.pointAxis(), false}, 0);
    }
};

} // namespace

Q_DECLARE_METATYPE(LimitLine)

class TestChartParts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyUiTheme(); }

    void xRangeGuards_data()
    {
        QTest::addColumn<bool>("withPlot");
        QTest::newRow("plot pane") << true;
        QTest::newRow("Smith-chart pane: the range is kept all the same") << false;
    }
    void xRangeGuards()
    {
        QFETCH(bool, withPlot);
        QCustomPlot plot;
        ChartAxisController axes(withPlot ? &plot : nullptr);
        axes.setXRange(100, 100);
        QVERIFY(!axes.hasXRange());
        axes.setXRange(200, 100);
        QVERIFY(!axes.hasXRange());
        axes.setXRange(100, 200);
        QVERIFY(axes.hasXRange());
        if (withPlot)
            QCOMPARE(plot.xAxis->range().upper, 200.0);
    }

    // Point numbers on the x axis for a CW sweep or on request, else MHz.
    void pointAxis_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("stopHz");
        QTest::addColumn<bool>("indexAxis");
        QTest::addColumn<bool>("pointAxis");
        QTest::addColumn<double>("secondX");
        QTest::newRow("a span") << 11 << 2e6 << false << false << 1.1;
        QTest::newRow("CW: one frequency") << 11 << 1e6 << false << true << 2.0;
        QTest::newRow("under 1 Hz of span") << 11 << 1e6 + 0.5 << false << true << 2.0;
        QTest::newRow("asked for") << 11 << 2e6 << true << true << 2.0;
        QTest::newRow("one point is no CW sweep") << 1 << 1e6 << false << false << 0.0;
    }
    void pointAxis()
    {
        QFETCH(int, points);
        QFETCH(double, stopHz);
        QFETCH(bool, indexAxis);
        QFETCH(bool, pointAxis);
        QFETCH(double, secondX);
        ChartAxisController axes(nullptr);
        QVERIFY(axes.setIndexAxis(indexAxis) == indexAxis);
        QVERIFY(!axes.setIndexAxis(indexAxis));
        const QList<SweepPoint> sweep = flatSweep(points, 1e6, stopHz);
        axes.followSweep(sweep);
        QCOMPARE(axes.pointAxis(), pointAxis);
        QCOMPARE(axes.xValueAt(sweep, 1), secondX);
    }

    void drawnValues()
    {
        Plot p;
        QList<SweepPoint> sweep = flatSweep(5, 1e6, 2e6);
        sweep[2].s11 = {std::nan(""), 0.0};
        sweep[3].s11 = {INFINITY, 0.0};
        p.draw(sweep, {trace(1, TraceFormat::LogMag), trace(2, TraceFormat::Smith)});
        QCOMPARE(p.graphs.values().size(), 2);
        QCOMPARE(p.graphs.valueAt(0, 0), -20.0);
        QVERIFY(std::isnan(p.graphs.valueAt(0, 2)));
        QVERIFY(std::isnan(p.graphs.valueAt(0, 3)));
        QVERIFY(std::isnan(p.graphs.valueAt(0, 5)));
        QVERIFY(std::isnan(p.graphs.valueAt(2, 0)));
        // The polar trace stands in the complex plane, not on a value axis.
        QVERIFY(p.plot.graph(0)->visible());
        QVERIFY(!p.plot.graph(1)->visible());
        QVERIFY(p.graphs.values()[1].isEmpty());
        QCOMPARE(p.plot.graph(0)->valueAxis(), p.axes.valueAxis(0));
        // Before the first sweep nothing is drawn, but the value axes are set.
        Plot empty;
        empty.draw({}, {trace(1, TraceFormat::LogMag)});
        QVERIFY(!empty.plot.graph(0)->visible());
        QCOMPARE(empty.plot.graph(0)->valueAxis(), empty.axes.valueAxis(0));
        // The time-domain response keeps no trace values.
        p.graphs.drawTimeDomain(sweep, TimeDomainSettings());
        QVERIFY(p.graphs.values().isEmpty());
        QCOMPARE(p.plot.graph(0)->valueAxis(), p.plot.yAxis);
    }

    void referencesFollowFormatAndAxis()
    {
        Plot p;
        p.graphs.setReferences({flatSweep(21, 5e6, 6e6, -3.0)}, {QColor(Qt::red)}, {1});
        p.draw(flatSweep(11, 5e6, 6e6), {trace(1, TraceFormat::LogMag)});
        QCOMPARE(graphValues(p.plot.graph(16)).first(), -3.0);
        QCOMPARE(p.plot.graph(16)->data()->constBegin()->key, 5.0);
        QVERIFY(!p.plot.graph(17)->visible());
        // TR1 turns to phase: the reference is drawn in degrees, not left in dB.
        p.draw(flatSweep(11, 5e6, 6e6), {trace(1, TraceFormat::Phase)});
        QCOMPARE(graphValues(p.plot.graph(16)).first(), 0.0);
        // A point-number axis counts the reference's points too.
        p.axes.setIndexAxis(true);
        p.draw(flatSweep(11, 5e6, 6e6), {trace(1, TraceFormat::Phase)});
        QCOMPARE(p.plot.graph(16)->data()->constBegin()->key, 1.0);
        QCOMPARE((p.plot.graph(16)->data()->constEnd() - 1)->key, 21.0);
        // No traces, no references.
        p.draw(flatSweep(11, 5e6, 6e6), {});
        QVERIFY(!p.plot.graph(16)->visible());
    }

    void badgesAndLegend()
    {
        Plot p;
        MarkerBadgeLayer layer(&p.plot);
        const QList<SweepPoint> sweep = flatSweep(11, 1e6, 2e6);
        QList<TraceSettings> traces{trace(1, TraceFormat::LogMag), trace(2, TraceFormat::LogMag)};
        for (TraceSettings &t : traces)
            t.autoScale = false;
        p.draw(sweep, traces);
        const TraceScales scales = p.axes.fitScales(traces, p.graphs.values(), int(sweep.size()));
        // Made only when first shown, up to the highest index, in order.
        QVERIFY(!layer.badge(0));
        const QList<ChartMarker> markers{{1, 3, false}, {2, 40, false}};
        layer.placeBadges(traces, p.graphs.values(), markers, 1, sweep, p.axes);
        QVERIFY(layer.badge(0)->visible());
        QVERIFY(layer.badge(1)->visible());
        QVERIFY(!layer.badge(8)); // marker 2 stands outside the sweep
        layer.placeBadges(traces.mid(0, 1), p.graphs.values(), markers, 1, sweep, p.axes);
        QVERIFY(layer.badge(0)->visible());
        QVERIFY(!layer.badge(1)->visible());

        // The active trace's line is bold, and only the active marker's value is read out.
        layer.updateLegend(traces, scales, p.graphs.values(), markers, 2, 2);
        QCOMPARE(layer.legendText(0)->text(), QStringLiteral("TR1 S11 LOGMAG 10dB/ref0dB"));
        QCOMPARE(layer.legendText(1)->font().weight(), QFont::Bold);
        QCOMPARE(layer.legendText(0)->font().weight(), QFont::Normal);
        QVERIFY(!layer.legendText(2)->visible());
        layer.updateLegend(traces, scales, p.graphs.values(), markers, 1, 2);
        QVERIFY(layer.legendText(0)->text().endsWith(QStringLiteral("  M1 -20.00 dB")));

        layer.hideAll();
        QVERIFY(!layer.legendText(0)->visible());
        QVERIFY(!layer.badge(0)->visible());
    }

    // Only a different result redraws the limits; a line nudged within the
    // floating-point noise of its round trip is the same line.
    void limitResultChanges_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("traceNumber");
        QTest::addColumn<LimitLine>("upper");
        QTest::addColumn<bool>("pass");
        QTest::addColumn<int>("failCount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("changed");
        const LimitLine upper{{1e6, -3.0}, {2e6, -3.0}};
        LimitLine nudged = upper;
        nudged[0].value *= 1.0 + 1e-13;
        LimitLine moved = upper;
        moved[1].frequencyHz = 3e6;
        QTest::newRow("the same") << true << 1 << upper << true << 0 << QString() << false;
        QTest::newRow("nudged") << true << 1 << nudged << true << 0 << QString() << false;
        QTest::newRow("a point moved") << true << 1 << moved << true << 0 << QString() << true;
        QTest::newRow("a point fewer") << true << 1 << upper.mid(0, 1) << true << 0 << QString() << true;
        QTest::newRow("off") << false << 1 << upper << true << 0 << QString() << true;
        QTest::newRow("another trace") << true << 2 << upper << true << 0 << QString() << true;
        QTest::newRow("failed") << true << 1 << upper << false << 3 << QString() << true;
        QTest::newRow("a note") << true << 1 << upper << true << 0 << QStringLiteral("why") << true;
    }
    void limitResultChanges()
    {
        QFETCH(bool, enabled);
        QFETCH(int, traceNumber);
        QFETCH(LimitLine, upper);
        QFETCH(bool, pass);
        QFETCH(int, failCount);
        QFETCH(QString, note);
        QFETCH(bool, changed);
        QWidget pane;
        LimitLayer limits(&pane, nullptr);
        QVERIFY(limits.setResult({true, 1, {{1e6, -3.0}, {2e6, -3.0}}, {}, true, 0, QString()}));
        QCOMPARE(limits.setResult({enabled, traceNumber, upper, {}, pass, failCount, note}), changed);
        QCOMPARE(limits.result().pass, pass);
        // A Smith-chart pane has no plot to draw the lines on.
        limits.update({trace(1, TraceFormat::LogMag)}, {}, false, false);
        QVERIFY(!limits.badgeShown());
    }

    void limitLinesOnThePlot()
    {
        QWidget pane;
        auto *plot = new QCustomPlot(&pane);
        plot->addLayer(QStringLiteral("limitLines"));
        LimitLayer limits(&pane, plot);
        QCOMPARE(plot->graphCount(), 2);
        QCPAxis *axis = plot->yAxis2;
        limits.setResult({true, 1, {{1e6, -3.0}, {2e6, -3.0}}, {{1e6, -9.0}}, false, 2, QString()});
        limits.update({trace(1, TraceFormat::LogMag)}, {axis}, false, false);
        QVERIFY(plot->graph(0)->visible());
        QVERIFY(plot->graph(1)->visible());
        QCOMPARE(plot->graph(0)->valueAxis(), axis);
        QCOMPARE(limits.badge()->text(), QStringLiteral("FAIL \u00B7 2"));
        // A theme change restyles the verdict.
        limits.badge()->setStyleSheet(QString());
        limits.applyTheme();
        QCOMPARE(limits.badge()->styleSheet(), limitBadgeStyleSheet(false));
    }

    // The trace the scale tools act on survives a new trace list; else the
    // active trace, else the first listed, is chosen, and only the user's
    // pick is told.
    void toolStripTraceChoice_data()
    {
        QTest::addColumn<int>("chosenBefore");
        QTest::addColumn<int>("activeTrace");
        QTest::addColumn<int>("chosen");
        QTest::newRow("the choice stays") << 5 << 2 << 5;
        QTest::newRow("else the active trace") << 0 << 2 << 2;
        QTest::newRow("else the first") << 0 << 0 << 1;
        QTest::newRow("a polar active trace is not listed") << 0 << 3 << 1;
    }
    void toolStripTraceChoice()
    {
        QFETCH(int, chosenBefore);
        QFETCH(int, activeTrace);
        QFETCH(int, chosen);
        QWidget pane;
        ChartToolStrip tools(&pane, false, 0, false);
        QSignalSpy told(&tools, &ChartToolStrip::traceChosen);
        QCOMPARE(tools.chosenTrace(), 0);
        const QList<TraceSettings> traces{trace(1, TraceFormat::LogMag), trace(2, TraceFormat::Phase),
                                          trace(3, TraceFormat::Smith), trace(0, TraceFormat::LogMag),
                                          trace(5, TraceFormat::Swr)};
        if (chosenBefore > 0) {
            tools.setTraces(traces, 0);
            tools.chooseTrace(chosenBefore);
        }
        tools.setTraces(traces, activeTrace);
        QCOMPARE(tools.chosenTrace(), chosen);
        tools.chooseTrace(9);
        QCOMPARE(tools.chosenTrace(), chosen);
        QCOMPARE(told.count(), 0);
        auto *combo = pane.findChild<QComboBox *>(QStringLiteral("chartScale"));
        QCOMPARE(combo->count(), 3); // numbered rectangular traces only
        combo->setCurrentIndex(combo->findData(2) == combo->currentIndex() ? 0 : combo->findData(2));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toInt(), tools.chosenTrace());
    }
};

QTEST_MAIN(TestChartParts)
#include "tst_chartparts.moc"
