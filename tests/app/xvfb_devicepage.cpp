// The Device page in a real window on an X server (run under xvfb-run), as
// the program starts with no analyser attached: the page opens from the rail,
// says plainly that there is no port and what to do, and the simulator is
// one click away. The screen is captured to devicepage.png and
// devicepage-simulator.png in the working folder for a look.
#include "app/mainwindow.h"
#include "app/pages/devicepage.h"
#include "app/sidepanel.h"
#include "app/startup.h"
#include "app/windowpages.h"
#include "ui/tabbutton.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QtTest>

class TestDevicePageOnX : public QObject {
    Q_OBJECT

private slots:
    void usableWithoutAnAnalyser()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        QSettings().clear();
        setApplicationIdentity();
        QSettings settings;
        applySavedTheme(settings);
        applySavedLanguage(settings);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        queueStartupCalls(&window, startupSlotNames({QStringLiteral("pelorix")}, QString()));

        window.sidePanel()->page(PanelPageId::Device)->button->click();
        QDialog *pageWindow = window.sidePanel()->page(PanelPageId::Device)->window;
        QVERIFY(QTest::qWaitForWindowExposed(pageWindow, 10000));
        DevicePage *page = window.pages().devicePage();
        QVERIFY(page->isVisible());
        QVERIFY(page->simulatorButton()->isVisible());
        QVERIFY(page->simulatorButton()->isEnabled());
        QVERIFY(page->connectButton()->isEnabled());
        if (window.models().connection.ports().first().id.isEmpty())
            QCOMPARE(page->portCombo()->currentText(), QStringLiteral("(no ports)"));
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Not connected"));

        // Connect with nothing to connect to says what to do.
        if (window.models().connection.ports().first().id.isEmpty()) {
            page->connectButton()->click();
            QCOMPARE(page->statusLabel()->text(),
                     QStringLiteral("No serial port found - plug the VNA in and try again"));
        }
        QTest::qWait(300);
        QVERIFY(window.screen()->grabWindow(0).save(QStringLiteral("devicepage.png")));

        page->simulatorButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.models().connection.connected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.models().sweep.sweepInFlight(), 10000);
        QVERIFY(page->simDutCombo()->isEnabled());
        QCOMPARE(page->connectButton()->text(), QStringLiteral("Disconnect"));
        QTest::qWait(300);
        QVERIFY(window.screen()->grabWindow(0).save(QStringLiteral("devicepage-simulator.png")));
        window.close();
    }
};

QTEST_MAIN(TestDevicePageOnX)
#include "xvfb_devicepage.moc"
