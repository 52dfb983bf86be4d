// The simulator's trace in a real window on an X server (run under xvfb-run):
// the program's own start-up with "--sim", then the window is captured to
// sweeproad.png in the working folder for a look.
#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>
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
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 qPrintable(QGuiApplication::platformName()));
        QSettings().clear();
        setApplicationIdentity();
        QSettings settings;
        applySavedTheme(settings);
        applySavedLanguage(settings);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        queueStartupCalls(&window, startupSlotNames({QStringLiteral("pelorix"), QStringLiteral("--sim")}, QString()));
        QCustomPlot *plot = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((plot = window.findChild<QCustomPlot *>()) && plot->graph(0)->data()->size() > 0,
                                 10000);
        QTest::qWait(300);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QStringLiteral("sweeproad.png")));
        window.close();
    }
};

QTEST_MAIN(TestSweepRoadOnX)
#include "xvfb_sweeproad.moc"
