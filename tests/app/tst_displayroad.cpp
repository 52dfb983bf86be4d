// Display edits on their way to the charts: the simulator's S11 on the Smith
// chart of the main window, "Store A" keeping the raw sweep, memory math that
// stays flat under a port correction, Smith memories across a rebuild, a
// trace that keeps its chart through a smaller layout, format edits turning a
// chart into a Smith chart, and the pane scale tools editing the trace.
#include "app/chartgrid.h"
#include "app/mainwindow.h"
#include "app/pages/displaypage.h"
#include "app/windowpages.h"
#include "charts/chartpane.h"
#include "charts/smithchart.h"
#include "core/traceformat.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedservice.h"
#include "workflow/windowmodels.h"

#include <QPushButton>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

QList<SweepPoint> sweepOf(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = 100e6 + i * 10e6;
        p.s11 = std::polar(0.6 - 0.002 * i, -0.05 * i);
        p.s21 = std::polar(0.3, 0.02 * i);
        out.append(p);
    }
    return out;
}

QList<double> graphValues(QCPGraph *graph)
{
    QList<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        out.append(it->value);
    return out;
}

// The models over a scripted device and the grid over the models.
struct Rig {
    ScriptedService scripted;
    FakeClock clock;
    WindowModels models{scripted.service.get(), &clock};
    ChartGrid grid{&models.display, &models.sweep, &models.stimulus, &models.measured};
    DisplayModel &display = models.display;

    Rig()
    {
        grid.resize(1000, 700);
        grid.rebuildCharts();
        grid.show();
    }
    bool open()
    {
        SweepControl &sweep = models.sweep;
        if (!scripted.connectDevice()
            || !QTest::qWaitFor([&] { return models.connection.connected() && !sweep.sweepInFlight(); }, 5000))
            return false;
        // Sweeps from here on are finished by the test.
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
        return true;
    }
    // A sweep finished with these points becomes the last raw sweep.
    void finish(const QList<SweepPoint> &points)
    {
        SweepControl &sweep = models.sweep;
        if (!sweep.sweepInFlight())
            sweep.startSweep();
        sweep.onSweepFinishedSignal(sweep.expectedSweepId(), points, QString());
    }
    ChartPane *paneOfSlot(int slot) const
    {
        for (ChartPane *pane : grid.chartPanes()) {
            if (pane->chartSlot == slot)
                return pane;
        }
        return nullptr;
    }
};

} // namespace

class TestDisplayRoad : public QObject {
    Q_OBJECT

private slots:
    // The default layout's second chart is a Smith chart with TR3 (S11).
    void simulatorOnTheSmithChart()
    {
        MainWindow window;
        window.show();
        QMetaObject::invokeMethod(&window, "connectSimulator", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&window, "sweepOnce", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(window.models().connection.connected(), 5000);
        SweepControl &sweep = window.models().sweep;
        QTRY_VERIFY_WITH_TIMEOUT(!sweep.lastRawSweep().isEmpty() && !sweep.sweepInFlight(), 5000);
        ChartPane *smithPane = window.chartGrid()->chartPanes().value(1);
        QVERIFY(smithPane && smithPane->isSmithPane());
        SmithChart *chart = smithPane->smithChartWidget();
        QTRY_COMPARE(chart->traceCurves().size(), 1);
        const QList<SweepPoint> raw = sweep.lastRawSweep();
        const QList<QPointF> &points = chart->traceCurves().first().points;
        QCOMPARE(points.size(), raw.size());
        QCOMPARE(points[3], QPointF(raw[3].s11.real(), raw[3].s11.imag()));
        QVERIFY(!chart->isPolar());

        // "Store A" keeps the sweep as received, also under a port correction.
        PortCorrection correction;
        correction.s11Delay = 1e-9;
        window.models().calibration.portExtension().setCorrection(correction);
        window.pages().displayPage()->storeMemoryButtons()[0]->click();
        const QList<SweepPoint> memory = window.models().display.memories[0];
        QCOMPARE(memory.size(), raw.size());
        QCOMPARE(memory[5].s11, raw[5].s11);
    }

    // The memory goes through the same correction as the live sweep, so the
    // quotient of an unchanged device stays at 0 dB and 0°.
    void memoryMathUnderAPortCorrection()
    {
        Rig rig;
        QVERIFY(rig.open());
        const QList<SweepPoint> raw = sweepOf(41);
        rig.finish(raw);
        rig.display.storeMemory(0, raw);
        rig.display.setActiveTrace(1);
        rig.display.setMemorySlot(0);
        rig.display.setMemoryMath(MemoryMath::DividedByMemory);
        rig.display.setTraceFormat(3, TraceFormat::Phase);
        rig.display.setTraceSParam(3, 0);
        rig.display.setActiveTrace(4);
        rig.display.setMemorySlot(0);
        rig.display.setMemoryMath(MemoryMath::DividedByMemory);
        PortCorrection correction;
        correction.s11Delay = 0.7e-9;
        correction.s11DcLossDb = 1.0;
        rig.models.calibration.portExtension().setCorrection(correction);
        rig.finish(raw);

        QCustomPlot *plot = rig.paneOfSlot(0)->plotWidget();
        for (int graph : {0, 1}) {
            const QList<double> values = graphValues(plot->graph(graph));
            QCOMPARE(values.size(), raw.size());
            for (double v : values)
                QVERIFY2(std::abs(v) < 1e-9, qPrintable(QStringLiteral("graph %1: %2").arg(graph).arg(v)));
        }
    }

    // Smith panes draw the memory curve, also after the grid is rebuilt.
    void smithMemoryAcrossRebuilds()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.finish(sweepOf(21));
        rig.display.storeMemory(1, sweepOf(21));
        rig.display.setActiveTrace(3);
        rig.display.setMemorySlot(1);
        auto curvesOfSmithPane = [&rig] {
            ChartPane *pane = rig.paneOfSlot(1);
            return pane && pane->isSmithPane() ? pane->smithChartWidget()->traceCurves() : QList<SmithCurve>();
        };
        QCOMPARE(curvesOfSmithPane().size(), 2);
        QVERIFY(curvesOfSmithPane()[1].memory);
        rig.grid.onLayoutChosen(0);
        rig.grid.onLayoutChosen(1);
        QCOMPARE(curvesOfSmithPane().size(), 2);
        QVERIFY(curvesOfSmithPane()[1].memory);
        rig.display.clearMemory(1);
        QCOMPARE(curvesOfSmithPane().size(), 1);
    }

    // A trace on chart 4 stays there through a two-chart layout.
    void traceKeepsItsChart()
    {
        Rig rig;
        // Opened first: an open loads the analyser's settings profile.
        QVERIFY(rig.open());
        rig.grid.onLayoutChosen(7);
        rig.display.setTraceChart(6, 3);
        QVERIFY(rig.paneOfSlot(3));
        QCOMPARE(rig.paneOfSlot(3)->isSmithPane(), false);
        rig.grid.onLayoutChosen(1);
        QCOMPARE(rig.display.traces[6].chart, 3);
        QVERIFY(!rig.paneOfSlot(3));
        rig.grid.onLayoutChosen(7);
        QVERIFY(rig.paneOfSlot(3));
        rig.finish(sweepOf(21));
        QCOMPARE(rig.paneOfSlot(3)->plotWidget()->graph(0)->name(), QStringLiteral("TR7 S21"));
    }

    // A format edit reaches the panes and the slot kinds.
    void formatTurnsTheChart()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.grid.chartSlotKinds()[0], 1);
        rig.display.setTraceFormat(3, TraceFormat::Smith);
        QCOMPARE(rig.grid.chartSlotKinds()[0], 3);
        QVERIFY(rig.paneOfSlot(0)->smithOverlayLayer());
        QVERIFY(rig.grid.chartSummary().contains(QStringLiteral("rectangular + Smith")));
        rig.display.setTraceFormat(0, TraceFormat::Polar);
        rig.display.setTraceFormat(3, TraceFormat::Polar);
        QCOMPARE(rig.grid.chartSlotKinds()[0], 2);
        QVERIFY(rig.paneOfSlot(0)->isSmithPane());
        rig.finish(sweepOf(21));
        QVERIFY(rig.paneOfSlot(0)->smithChartWidget()->isPolar());
    }

    // A pane's scale tools edit the model, which hands the traces back.
    void paneScaleToolsEditTheTrace()
    {
        Rig rig;
        QVERIFY(rig.open());
        ChartPane *pane = rig.paneOfSlot(0);
        emit pane->scaleChanged(4, false, 2.0, -30.0);
        QCOMPARE(rig.display.activeTrace(), 3);
        QCOMPARE(rig.display.traces[3].perDiv, 2.0);
        QCOMPARE(rig.display.traces[3].ref, -30.0);
        QVERIFY(!rig.display.traces[3].autoScale);
        rig.finish(sweepOf(21));
        QCustomPlot *plot = pane->plotWidget();
        QCOMPARE(plot->graph(1)->valueAxis()->range().lower, -30.0 - 2.0 * rig.display.traces[3].refPos);
    }
};

QTEST_MAIN(TestDisplayRoad)
#include "tst_displayroad.moc"
