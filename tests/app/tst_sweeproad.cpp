// The road of one sweep in the main window: the simulator connects, its S11
// reaches pane 0's first graph with the x range at start-stop, Run sweeps
// continuously and Stop stops it.
#include "app/chartgrid.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/stimuluspage.h"
#include "charts/chartpane.h"
#include "workflow/windowmodels.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

class TestSweepRoad : public QObject {
    Q_OBJECT

private slots:
    void simulatorTraceOnFirstChart()
    {
        MainWindow window;
        window.show();
        StimulusPage *page = window.stimulusPage();
        SweepControl &sweep = window.models().sweep;
        page->pointsSpin()->setValue(101);
        page->startSpin()->setValue(100);
        page->stopSpin()->setValue(500);
        QMetaObject::invokeMethod(&window, "connectSimulator", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&window, "sweepOnce", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(window.models().connection.connected(), 5000);
        QVERIFY(!window.chartGrid()->chartPanes().isEmpty());
        QCustomPlot *plot = window.chartGrid()->chartPanes().first()->plotWidget();
        QVERIFY(plot);
        QTRY_COMPARE_WITH_TIMEOUT(plot->graph(0)->data()->size(), 101, 5000);
        QVERIFY(plot->graph(0)->visible());
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("TR1 S11"));
        QCOMPARE(plot->xAxis->range().lower, 100.0);
        QCOMPARE(plot->xAxis->range().upper, 500.0);
        QCOMPARE(plot->graph(0)->data()->at(0)->key, 100.0);
        QCOMPARE(plot->graph(0)->data()->at(100)->key, 500.0);
        QTRY_VERIFY(!sweep.sweepInFlight());

        // Run: the trace keeps updating; Stop: no further sweep is requested.
        const qint64 before = sweep.sweepSerial();
        window.headerBar()->runButton()->click();
        QVERIFY(sweep.continuousMode());
        QVERIFY(page->continuousButton()->isChecked());
        QCOMPARE(window.headerBar()->runButton()->text(), QStringLiteral("Stop"));
        QVERIFY(window.chartGrid()->chartPanes().first()->fastPaintOn());
        QTRY_VERIFY_WITH_TIMEOUT(sweep.sweepSerial() >= before + 3, 5000);
        window.headerBar()->runButton()->click();
        QVERIFY(!sweep.continuousMode());
        QCOMPARE(window.headerBar()->runButton()->text(), QStringLiteral("Run"));
        QVERIFY(!page->continuousButton()->isChecked());
        QVERIFY(!window.chartGrid()->chartPanes().first()->fastPaintOn());
        QTRY_VERIFY(!sweep.sweepInFlight());
        const qint64 stopped = sweep.sweepSerial();
        QTest::qWait(150);
        QCOMPARE(sweep.sweepSerial(), stopped);
        QVERIFY(!sweep.sweepTimer()->isActive());
    }
};

QTEST_MAIN(TestSweepRoad)
#include "tst_sweeproad.moc"
