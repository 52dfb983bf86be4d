// The window under a real window manager (openbox, started here when it is
// installed) on an X server run by xvfb-run, in English, German and
// Japanese and in both themes: page windows open clear of the read-out
// panels and go with the main window, a page opened again knows its true
// position once the pointer is on it (so that its combo lists open under
// their fields), and the saved
// notice is a window above the pages. Each case leaves shows-*.png in the
// working folder for a look.
#include "app/mainwindow.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/savednotice.h"
#include "app/sidepanel.h"
#include "app/startup.h"
#include "app/windowpages.h"
#include "i18n/uitr.h"
#include "tests/app/xvfbwindow.h"
#include "ui/panelhost.h"
#include "ui/tabbutton.h"
#include "ui/theme.h"
#include "workflow/windowmodels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <qcustomplot.h>

namespace {

bool grabScreen(const QString &file)
{
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Where the X server has the window, whatever Qt believes.
QPoint serverPosition(QWidget *w)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    if (!info.waitForFinished(5000))
        return QPoint(-1, -1);
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    const auto mx = x.match(text);
    const auto my = y.match(text);
    if (!mx.hasMatch() || !my.hasMatch())
        return QPoint(-1, -1);
    return QPoint(mx.captured(1).toInt(), my.captured(1).toInt());
}

QRect globalRect(QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A window manager is running once the root window names one.
bool managerRunning()
{
    QProcess prop;
    prop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return prop.waitForFinished(2000) && prop.readAllStandardOutput().contains("window id");
}

} // namespace

class TestWindowShowsOnX : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("openbox and x11-utils are needed (scripts/packages)");
        m_manager.start(openbox, {});
        QVERIFY(m_manager.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(managerRunning(), 10000);
        setApplicationIdentity();
    }

    void cleanupTestCase()
    {
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.terminate();
            if (!m_manager.waitForFinished(3000))
                m_manager.kill();
        }
    }

    void pagesNoticeAndPopups_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        for (const char *language : {"en", "de", "ja"}) {
            QTest::addRow("%s light", language) << QString::fromLatin1(language) << int(Theme::Light);
            QTest::addRow("%s dark", language) << QString::fromLatin1(language) << int(Theme::Dark);
        }
    }

    void pagesNoticeAndPopups()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        const QString tag = QStringLiteral("shows-%1-%2").arg(language, theme == int(Theme::Dark) ? "dark" : "light");
        QSettings().clear();
        QSettings().setValue(QStringLiteral("ui/lang"), language);
        QSettings().setValue(QStringLiteral("ui/theme"), uiThemeKey(Theme(theme)));
        applyStoredChoices();
        MainWindow window;
        window.setGeometry(60, 60, 1400, 860);
        QVERIFY(showWithSimulator(window));
        SidePanel *side = window.sidePanel();

        // The Measure page keeps clear of the Analysis panel its results go to.
        side->page(PanelPageId::Measure)->button->click();
        QDialog *measure = side->page(PanelPageId::Measure)->window;
        QVERIFY(QTest::qWaitForWindowExposed(measure, 10000));
        QTRY_COMPARE(serverPosition(measure), measure->pos());
        QVERIFY(
            !QRect(measure->pos(), measure->size()).intersects(globalRect(window.readoutPanels()->analysisPanel())));
        QVERIFY(grabScreen(tag + QStringLiteral("-measure.png")));

        // It goes with the main window.
        const QPoint before = measure->pos();
        window.move(window.pos() + QPoint(40, 30));
        QTRY_COMPARE(measure->pos(), before + QPoint(40, 30));
        QTRY_COMPARE(serverPosition(measure), measure->pos());

        // A page opened again: its position as the server has it, and a
        // combo's list opens under its field.
        // Each page is on screen before the next is asked for, as under a
        // user's hand: the window manager may still be mapping one that is
        // hidden again at once.
        side->page(PanelPageId::Stimulus)->button->click();
        QVERIFY(QTest::qWaitForWindowExposed(side->page(PanelPageId::Stimulus)->window, 10000));
        side->page(PanelPageId::Display)->button->click();
        QVERIFY(QTest::qWaitForWindowExposed(side->page(PanelPageId::Display)->window, 10000));
        side->page(PanelPageId::Stimulus)->button->click();
        QDialog *stimulus = side->page(PanelPageId::Stimulus)->window;
        QVERIFY2(QTest::qWaitForWindowExposed(stimulus, 10000),
                 qPrintable(QStringLiteral("Stimulus page not exposed (visible: %1)").arg(stimulus->isVisible())));
        // The pointer comes to the page before it opens a list.
        // (where the server has it: what Qt believes is what is checked).
        const QPoint onPage = serverPosition(stimulus) + QPoint(60, 60);
        QCursor::setPos(onPage);
        QTest::qWait(50);
        QCursor::setPos(onPage + QPoint(5, 5));
        QTRY_COMPARE(serverPosition(stimulus), stimulus->pos());
        QComboBox *points = window.pages().stimulusPage()->pointsPresetCombo();
        points->showPopup();
        QWidget *list = points->view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(list, 10000));
        const QRect field = globalRect(points);
        QTRY_VERIFY2(QRect(serverPosition(list), list->size()).intersects(field.adjusted(-4, -400, 4, 400))
                         && qAbs(serverPosition(list).x() - field.x()) < 8,
                     qPrintable(QStringLiteral("list at %1,%2, field at %3,%4")
                                    .arg(serverPosition(list).x())
                                    .arg(serverPosition(list).y())
                                    .arg(field.x())
                                    .arg(field.y())));
        QVERIFY(grabScreen(tag + QStringLiteral("-combo.png")));
        points->hidePopup();

        // The saved notice shows above the Files page.
        side->page(PanelPageId::Files)->button->click();
        QVERIFY(QTest::qWaitForWindowExposed(side->page(PanelPageId::Files)->window, 10000));
        emit window.models().exports.saved(QStringLiteral("/tmp/sweep.s1p"));
        QLabel *toast = window.savedToast();
        QVERIFY(toast && toast->isWindow());
        QVERIFY(QTest::qWaitForWindowExposed(toast, 10000));
        QVERIFY(grabScreen(tag + QStringLiteral("-files.png")));
        side->page(PanelPageId::Files)->button->click();
    }

private:
    QProcess m_manager;
};

QTEST_MAIN(TestWindowShowsOnX)
#include "xvfb_windowshows.moc"
