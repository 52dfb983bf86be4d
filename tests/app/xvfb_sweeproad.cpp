// The simulator's trace in a real window on an X server (run under xvfb-run):
// the program's own start-up with "--sim", then the window is captured to
// sweeproad.png in the working folder for a look.
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "tests/app/xvfbwindow.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <qcustomplot.h>

class TestSweepRoadOnX : public QObject {
    Q_OBJECT

private slots:
    void simulatorTraceIsDrawn()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        setApplicationIdentity();
        QSettings().clear();
        applyStoredChoices();
        MainWindow window;
        QVERIFY(showWithSimulator(window));
        QCustomPlot *plot = window.findChild<QCustomPlot *>();
        QTest::qWait(300);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QStringLiteral("sweeproad.png")));

        // Run: the trace keeps changing (the simulator adds noise); Stop ends it.
        SweepControl &sweep = window.models().sweep;
        QTRY_VERIFY(!sweep.sweepInFlight());
        const double before = plot->graph(0)->data()->at(50)->value;
        window.headerBar()->runButton()->click();
        QVERIFY(sweep.continuousMode());
        const qint64 serial = sweep.sweepSerial();
        QTRY_VERIFY_WITH_TIMEOUT(sweep.sweepSerial() > serial + 5, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(plot->graph(0)->data()->at(50)->value != before, 5000);
        QVERIFY(window.screen()->grabWindow(window.winId()).save(QStringLiteral("sweeproad-running.png")));
        window.headerBar()->runButton()->click();
        QVERIFY(!sweep.continuousMode());
        QCOMPARE(window.headerBar()->runButton()->text(), QStringLiteral("Run"));
        QTRY_VERIFY(!sweep.sweepInFlight());
        const qint64 stopped = sweep.sweepSerial();
        QTest::qWait(200);
        QCOMPARE(sweep.sweepSerial(), stopped);
        window.close();
    }
};

QTEST_MAIN(TestSweepRoadOnX)
#include "xvfb_sweeproad.moc"
