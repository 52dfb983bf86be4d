// The road of one sweep in the main window: the simulator connects, its S11
// reaches pane 0's first graph with the x range at start-stop, Run sweeps
// continuously and Stop stops it.
#include "tests/workflow/mainwindowaccess.h"
#include "charts/chartpane.h"
#include "devices/deviceservice.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

// Drives a real main window through its spin boxes and header button, and reads the outcome from
// the plot and the sweep serial. Connecting and sweeping run through the event loop, so the test
// polls with time limits instead of expecting results at once. The continuous part begins when the
// first sweep is done.
class TestSweepRoad : public QObject {
    Q_OBJECT

private slots:
    void simulatorTraceOnFirstChart()
    {
        MainWindow window;
        window.show();
        MainWindowTestAccess a(window);
        a.pointsSpin()->setValue(101);
        a.startSpin()->setValue(100);
        a.stopSpin()->setValue(500);
        // Both calls are queued and run in this order once the event loop turns, after the three
        // settings above are in place.
        QMetaObject::invokeMethod(&window, "connectSimulator", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&window, "sweepOnce", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(a.connected(), 5000);
        QVERIFY(!a.chartPanes().isEmpty());
        QCustomPlot *plot = a.chartPanes().first()->plotWidget();
        QVERIFY(plot);
        QTRY_COMPARE_WITH_TIMEOUT(plot->graph(0)->data()->size(), 101, 5000);
        QVERIFY(plot->graph(0)->visible());
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("TR1 S11"));
        QCOMPARE(plot->xAxis->range().lower, 100.0);
        QCOMPARE(plot->xAxis->range().upper, 500.0);
        QCOMPARE(plot->graph(0)->data()->at(0)->key, 100.0);
        QCOMPARE(plot->graph(0)->data()->at(100)->key, 500.0);
        QTRY_VERIFY(!a.sweepInFlight());

        // Run: the trace keeps updating; Stop: no further sweep is requested.
        const qint64 before = a.sweepSerial();
        a.headerRunButton()->click();
        QVERIFY(a.continuousMode());
        QVERIFY(a.continuousButton()->isChecked());
        QCOMPARE(a.headerRunButton()->text(), QStringLiteral("Stop"));
        QVERIFY(a.chartPanes().first()->fastPaintOn());
        QTRY_VERIFY_WITH_TIMEOUT(a.sweepSerial() >= before + 3, 5000);
        a.headerRunButton()->click();
        QVERIFY(!a.continuousMode());
        QCOMPARE(a.headerRunButton()->text(), QStringLiteral("Run"));
        QVERIFY(!a.continuousButton()->isChecked());
        QVERIFY(!a.chartPanes().first()->fastPaintOn());
        // A sweep under way at Stop may still finish and raise the serial, so the count to compare
        // with is taken after it.
        QTRY_VERIFY(!a.sweepInFlight());
        const qint64 stopped = a.sweepSerial();
        // Long enough for several of the simulator's 30 ms sweep delays, had the loop gone on.
        QTest::qWait(150);
        QCOMPARE(a.sweepSerial(), stopped);
        QVERIFY(!a.sweepTimer()->isActive());
    }
};

QTEST_MAIN(TestSweepRoad)
#include "tst_sweeproad.moc"
