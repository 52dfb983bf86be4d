// The road of one sweep in the main window: the simulator connects, its S11
// reaches pane 0's first graph with the x range at start-stop, Run sweeps
// continuously and Stop stops it.
#include "app/mainwindow.h"
#include "charts/chartpane.h"
#include "devices/deviceservice.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &w) : w(w) {}
    MainWindow &w;
    QList<ChartPane *> panes() const { return w.chartPanes; }
    bool connected() const { return w.connected; }
    bool continuous() const { return w.continuousMode; }
    bool inFlight() const { return w.sweepInFlight; }
    qint64 serial() const { return w.sweepSerial; }
    QDoubleSpinBox *start() const { return w.startSpin; }
    QDoubleSpinBox *stop() const { return w.stopSpin; }
    QSpinBox *points() const { return w.pointsSpin; }
    QPushButton *run() const { return w.headerRunButton; }
    QPushButton *continuousButton() const { return w.continuousButton; }
    QTimer *sweepTimer() const { return w.sweepTimer; }
};

class TestSweepRoad : public QObject {
    Q_OBJECT

private slots:
    void simulatorTraceOnFirstChart()
    {
        MainWindow window;
        window.show();
        MainWindowTestAccess a(window);
        a.points()->setValue(101);
        a.start()->setValue(100);
        a.stop()->setValue(500);
        QMetaObject::invokeMethod(&window, "connectSimulator", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&window, "sweepOnce", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(a.connected(), 5000);
        QVERIFY(!a.panes().isEmpty());
        QCustomPlot *plot = a.panes().first()->plotWidget();
        QVERIFY(plot);
        QTRY_COMPARE_WITH_TIMEOUT(plot->graph(0)->data()->size(), 101, 5000);
        QVERIFY(plot->graph(0)->visible());
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("TR1 S11"));
        QCOMPARE(plot->xAxis->range().lower, 100.0);
        QCOMPARE(plot->xAxis->range().upper, 500.0);
        QCOMPARE(plot->graph(0)->data()->at(0)->key, 100.0);
        QCOMPARE(plot->graph(0)->data()->at(100)->key, 500.0);
        QTRY_VERIFY(!a.inFlight());

        // Run: the trace keeps updating; Stop: no further sweep is requested.
        const qint64 before = a.serial();
        a.run()->click();
        QVERIFY(a.continuous());
        QVERIFY(a.continuousButton()->isChecked());
        QCOMPARE(a.run()->text(), QStringLiteral("Stop"));
        QVERIFY(a.panes().first()->fastPaintOn());
        QTRY_VERIFY_WITH_TIMEOUT(a.serial() >= before + 3, 5000);
        a.run()->click();
        QVERIFY(!a.continuous());
        QCOMPARE(a.run()->text(), QStringLiteral("Run"));
        QVERIFY(!a.continuousButton()->isChecked());
        QVERIFY(!a.panes().first()->fastPaintOn());
        QTRY_VERIFY(!a.inFlight());
        const qint64 stopped = a.serial();
        QTest::qWait(150);
        QCOMPARE(a.serial(), stopped);
        QVERIFY(!a.sweepTimer()->isActive());
    }
};

QTEST_MAIN(TestSweepRoad)
#include "tst_sweeproad.moc"
