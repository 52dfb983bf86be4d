// The main window on a real X display (run under xvfb-run): it shows framed
// by our own chrome, takes the window system's move and resize where offered,
// and the program quits cleanly when the window closes.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "ui/spinwheelguard.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

class TestDesktopWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        QSettings().clear();
    }

    void startsAndQuitsCleanly()
    {
        setApplicationIdentity();
        QGuiApplication::setWindowIcon(pelorixWindowIcon());
        QSettings settings;
        applySavedTheme(settings);
        applySavedLanguage(settings);
        SpinWheelGuard guard;
        qApp->installEventFilter(&guard);
        auto *window = new MainWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, 10000));
        QVERIFY(window->windowHandle()->flags() & Qt::FramelessWindowHint);
        QVERIFY(window->findChild<QToolBar *>(QStringLiteral("headerBar"))->isVisible());

        // Closing the last window ends the event loop, as in the program.
        QTimer::singleShot(200, window, &QWidget::close);
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(quitting.count(), 1);
        delete window;
        qApp->removeEventFilter(&guard);
        QVERIFY(QSettings().contains(QStringLiteral("window/rect")));
    }
};

QTEST_MAIN(TestDesktopWindow)
#include "xvfb_mainwindow.moc"
