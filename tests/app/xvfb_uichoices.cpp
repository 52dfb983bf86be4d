// Language and theme chosen in the header of a real window on an X server
// (run under xvfb-run): the program's own start-up with "--sim", then
// Japanese and the dark theme from the header's combos. The window and the
// Files page are captured to uichoices-*.png in the working folder for a look.
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/sidepanel.h"
#include "app/startup.h"
#include "i18n/uitr.h"
#include "tests/app/xvfbwindow.h"
#include "ui/theme.h"
#include "workflow/windowmodels.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <QtTest>
#include <qcustomplot.h>

namespace {

bool grab(QWidget *w, const QString &file)
{
    QTest::qWait(300);
    return w->screen()->grabWindow(w->winId()).save(file);
}

// Every header item that is shown lies wholly inside the header bar.
QStringList cutHeaderItems(HeaderBar *header)
{
    QStringList cut;
    for (const auto &item : header->headerFitOrder()) {
        QWidget *w = item.first;
        if (!item.second->isVisible() || !w->isVisible())
            continue;
        const QRect r(w->mapTo(header, QPoint(0, 0)), w->size());
        if (!header->rect().contains(r) || w->width() < w->minimumSizeHint().width())
            cut << QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
    }
    return cut;
}

} // namespace

class TestUiChoicesOnX : public QObject {
    Q_OBJECT

private slots:
    void japaneseAndDarkFromTheHeader()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        // The program's own settings, cleared: a run starts in English and
        // the automatic theme whatever the last run chose.
        setApplicationIdentity();
        QSettings().clear();
        applyStoredChoices();
        MainWindow window;
        window.setGeometry(40, 40, 1400, 860);
        QVERIFY(showWithSimulator(window));
        QCustomPlot *plot = window.findChild<QCustomPlot *>();

        HeaderBar *header = window.headerBar();
        QCOMPARE(header->languageCombo()->currentData().toString(), QStringLiteral("auto"));
        QCOMPARE(header->themeCombo()->currentData().toString(), QStringLiteral("auto"));
        QVERIFY(grab(&window, QStringLiteral("uichoices-start.png")));
        QComboBox *language = header->languageCombo();
        language->setCurrentIndex(language->findData(QStringLiteral("ja")));
        QCOMPARE(uiLanguageCode(uiLanguageId()), QStringLiteral("ja"));
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("ja"));
        QTest::qWait(100);
        QVERIFY2(cutHeaderItems(header).isEmpty(), qPrintable(cutHeaderItems(header).join(QLatin1String(", "))));
        QVERIFY(grab(&window, QStringLiteral("uichoices-ja.png")));
        window.sidePanel()->openPanel(PanelPageId::Files);
        QDialog *files = window.sidePanel()->page(PanelPageId::Files)->window;
        QVERIFY(QTest::qWaitForWindowExposed(files, 5000));
        QVERIFY(grab(files, QStringLiteral("uichoices-files-ja.png")));

        QComboBox *theme = header->themeCombo();
        theme->setCurrentIndex(theme->findData(QStringLiteral("dark")));
        QVERIFY(uiThemeIsDark());
        QTRY_VERIFY_WITH_TIMEOUT((plot = window.findChild<QCustomPlot *>()) && plot->graph(0)->data()->size() > 0,
                                 5000);
        QTest::qWait(100);
        QVERIFY2(cutHeaderItems(header).isEmpty(), qPrintable(cutHeaderItems(header).join(QLatin1String(", "))));
        QVERIFY(grab(&window, QStringLiteral("uichoices-ja-dark.png")));

        QVERIFY(files->isVisible());
        QVERIFY(grab(files, QStringLiteral("uichoices-files-ja-dark.png")));
        window.close();
    }
};

QTEST_MAIN(TestUiChoicesOnX)
#include "xvfb_uichoices.moc"
