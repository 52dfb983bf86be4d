// The road of one sweep in the main window: the simulator connects, its S11
// reaches pane 0's first graph with the x range at start-stop, Run sweeps
// continuously and Stop stops it (the window's timers on a test clock); the
// read-outs of a sweep: the marker table, the Analysis text, the badges and
// the limit test on the charts.
#include "app/chartgrid.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/markerspage.h"
#include "app/pages/measurepage.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/windowpages.h"
#include "charts/chartpane.h"
#include "devices/deviceservice.h"
#include "tests/support/fakeclock.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <qcustomplot.h>

class TestSweepRoad : public QObject {
    Q_OBJECT

private slots:
    void simulatorTraceOnFirstChart()
    {
        FakeClock clock;
        MainWindow window(DeviceServiceSetup::standard(), &clock);
        window.show();
        StimulusPage *page = window.pages().stimulusPage();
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
        QVERIFY(clock.advanceUntil([&] { return sweep.sweepSerial() >= before + 3; }));
        window.headerBar()->runButton()->click();
        QVERIFY(!sweep.continuousMode());
        QCOMPARE(window.headerBar()->runButton()->text(), QStringLiteral("Run"));
        QVERIFY(!page->continuousButton()->isChecked());
        QVERIFY(!window.chartGrid()->chartPanes().first()->fastPaintOn());
        QTRY_VERIFY(!sweep.sweepInFlight());
        // However long the clock runs after Stop, no sweep is asked for: once
        // the device has run all it was asked, nothing is in flight or new.
        const qint64 stopped = sweep.sweepSerial();
        clock.advance(10000);
        QCoreApplication::processEvents();
        window.models().service->waitForRequests();
        QCoreApplication::processEvents();
        QVERIFY(!sweep.sweepInFlight());
        QCOMPARE(sweep.sweepSerial(), stopped);
    }

    void readoutsOfASweep()
    {
        MainWindow window;
        window.show();
        WindowModels &m = window.models();
        window.pages().stimulusPage()->pointsSpin()->setValue(101);
        window.pages().stimulusPage()->startSpin()->setValue(100);
        window.pages().stimulusPage()->stopSpin()->setValue(500);
        QMetaObject::invokeMethod(&window, "connectSimulator", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(m.connection.connected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m.sweep.lastRawSweep().size(), 101, 5000);
        QTRY_VERIFY(!m.sweep.sweepInFlight());

        // M1 of the family's defaults (455 MHz) lands on the sweep's nearest
        // point: its row, its badges, its frequency on the Markers page.
        QTableWidget *table = window.readoutPanels()->markerTable();
        QTRY_COMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("M1"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("456.000000 MHz"));
        QCOMPARE(window.pages().markersPage()->markerFrequencyEdit()->text(), QStringLiteral("455.000000 MHz"));
        QVERIFY(!window.pages().markersPage()->markerSummaryLabel()->text().isEmpty());
        QCOMPARE(window.readoutPanels()->measureView()->toPlainText().left(11), QStringLiteral("Best match:"));

        // The limit test from the Measure page: an upper line far below the
        // trace fails on every point.
        MeasurePage *measure = window.pages().measurePage();
        measure->limitTestBox()->setChecked(true);
        m.limits.onAddLimitPoint(true);
        m.limits.onLimitPointValueEdited(true, 0, -500.0);
        ChartPane *pane = window.chartGrid()->chartPanes().first();
        auto *badge = pane->findChild<QLabel *>(QStringLiteral("limitBadge"));
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("FAIL \u00B7 101"));
        m.limits.onLimitPointValueEdited(true, 0, 500.0);
        QCOMPARE(badge->text(), QStringLiteral("PASS"));

        // The analysis choice rewrites the text at once.
        measure->analysisCombo()->setCurrentIndex(measure->analysisCombo()->findData(2));
        QVERIFY(window.readoutPanels()->measureView()->toPlainText().startsWith(QStringLiteral("Resonances"))
                || window.readoutPanels()->measureView()->toPlainText().startsWith(QStringLiteral("No S11")));

        // "To centre" moves the range and sweeps again.
        const qint64 serial = m.sweep.sweepSerial();
        m.markers.applyMarkerFrequency(QStringLiteral("320"));
        window.pages().markersPage()->operationButtons()[2]->click();
        QCOMPARE(m.stimulus.startMHz(), 120.0);
        QCOMPARE(m.stimulus.stopMHz(), 520.0);
        QTRY_VERIFY_WITH_TIMEOUT(m.sweep.sweepSerial() > serial, 5000);
        QTRY_COMPARE(table->item(0, 1)->text(), QStringLiteral("320.000000 MHz"));
    }
};

QTEST_MAIN(TestSweepRoad)
#include "tst_sweeproad.moc"
