// Language and theme switched live in the whole window, offscreen: a switch
// reaches every text also when the window was built in another language, the
// choice in force is a no-op, "auto" follows the system, the combos follow
// each other and show the language in force, "Dark" repaints panes and panels;
// the about box's text, and the "Saved to" notice after a save from the page.
#include "app/chartgrid.h"
#include "app/dialogs/aboutbox.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/calibratepage.h"
#include "app/pages/devicepage.h"
#include "app/pages/filespage.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/savednotice.h"
#include "app/sidepanel.h"
#include "app/windowpages.h"
#include "charts/chartpane.h"
#include "core/version.h"
#include "i18n/translations.h"
#include "i18n/uitr.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "ui/panelhost.h"
#include "ui/theme.h"
#include "workflow/windowmodels.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

namespace {

int languageId(const char *code)
{
    return uiLanguageFromCode(QString::fromLatin1(code));
}

// Every text the retranslation walk reaches in the window and its own
// windows (and the field placeholders, which their pages rebuild), each with
// where it was found.
QList<QPair<QString, QString>> shownTexts(MainWindow &w)
{
    QList<QPair<QString, QString>> out;
    QList<QWidget *> roots = {&w};
    // The panels are roots of their own, so they are walked whether or not they are children of
    // the main window. A widget reached both ways is listed once, thanks to the seen set.
    for (PanelHost *panel :
         {w.readoutPanels()->markersPanel(), w.readoutPanels()->analysisPanel(), w.readoutPanels()->logPanel()})
        roots << panel;
    QSet<QObject *> seen;
    auto add = [&](QObject *o, const QString &kind, const QString &text) {
        // Blank texts are dropped here, so callers of add() need not test for them.
        if (!text.trimmed().isEmpty())
            out.append({text, QStringLiteral("%1 %2 %3").arg(kind, o->metaObject()->className(), o->objectName())});
    };
    for (QWidget *root : roots) {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren() returns descendants only, so the root has to be added by hand or its own
        // title and tooltip would be missed.
        widgets.prepend(root);
        for (QWidget *widget : widgets) {
            if (seen.contains(widget))
                continue;
            seen.insert(widget);
            add(widget, QStringLiteral("tooltip of"), widget->toolTip());
            if (widget->isWindow())
                add(widget, QStringLiteral("title of"), widget->windowTitle());
            if (auto *b = qobject_cast<QAbstractButton *>(widget))
                add(b, QStringLiteral("button"), b->text());
            if (auto *l = qobject_cast<QLabel *>(widget))
                add(l, QStringLiteral("label"), l->text());
            if (auto *e = qobject_cast<QLineEdit *>(widget))
                add(e, QStringLiteral("placeholder of"), e->placeholderText());
            // A combo can opt out through its noTranslate property; its items are then not held
            // against any table.
            if (auto *c = qobject_cast<QComboBox *>(widget); c && !c->property("noTranslate").toBool()) {
                for (int i = 0; i < c->count(); ++i)
                    add(c, QStringLiteral("item of"), c->itemText(i));
            }
            if (auto *t = qobject_cast<QTableWidget *>(widget)) {
                for (int i = 0; i < t->columnCount(); ++i) {
                    // A column without a header item gives null here, and the table then shows a
                    // plain number that needs no translation.
                    if (t->horizontalHeaderItem(i))
                        add(t, QStringLiteral("header of"), t->horizontalHeaderItem(i)->text());
                }
            }
            // Mnemonic marks are taken out so that "&File" compares equal to a table's "File".
            for (QAction *a : widget->actions())
                add(a, QStringLiteral("action"), a->text().remove(QLatin1Char('&')));
        }
    }
    return out;
}

// A text built from a table entry: the entry itself, or its "{n}" template
// filled in.
class TableTexts {
public:
    explicit TableTexts(const TranslationTable &table)
    {
        // The tables map an English source to its translation, so the values are the texts a
        // window in that language shows.
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            exact.insert(it.value());
            if (it.value().contains(QLatin1Char('{'))) {
                QString pattern = QRegularExpression::escape(it.value());
                pattern.replace(QRegularExpression(QStringLiteral("\\\\\\{\\d+\\\\\\}")), QStringLiteral(".+"));
                templates.append(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")));
            }
        }
    }
    bool contains(const QString &text) const
    {
        if (exact.contains(text))
            return true;
        // Templates are tried only after the exact lookup has failed, as each one costs a regular
        // expression match.
        for (const QRegularExpression &re : templates) {
            if (re.match(text).hasMatch())
                return true;
        }
        return false;
    }

private:
    QSet<QString> exact;
    QList<QRegularExpression> templates;
};

// Texts of the window still in the language left behind: texts of its table
// that are neither texts of the table now in force nor English sources.
QStringList leftBehind(MainWindow &w, const TranslationTable &before, const TranslationTable &now)
{
    const TableTexts old(before);
    const TableTexts current(now);
    // A word spelt the same in English and in the old language does not tell which of the two it
    // came from. Such words are collected here and never reported.
    QSet<QString> english;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        english.insert(it.key());
    QStringList left;
    for (const auto &shown : shownTexts(w)) {
        const QString &t = shown.first;
        // A text must belong to the old table alone to count. With an empty table for now, as
        // after a switch to English, current matches nothing and the English sources are the only
        // exception.
        if (old.contains(t) && !current.contains(t) && !english.contains(t))
            left << QStringLiteral("%1 (%2)").arg(t, shown.second);
    }
    return left;
}

// English sources the table translates that a window in that language still shows.
QStringList englishLeft(MainWindow &w, const TranslationTable &table)
{
    QStringList left;
    for (const auto &shown : shownTexts(w)) {
        // The lookup is by English source. An entry whose translation equals its source is let
        // through, since the right text and the untranslated one look alike.
        const auto it = table.constFind(shown.first);
        if (it != table.cend() && it.value() != shown.first)
            left << QStringLiteral("%1 (%2)").arg(shown.first, shown.second);
    }
    return left;
}

// A failing QVERIFY returns from this helper only: the test is marked as failed, but the calling
// test function runs on.
void showWindow(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

// Waits up to ten seconds for a first sweep to finish and returns false on timeout. Both
// conditions are needed: before the first request nothing is in flight either, so the serial has
// to have moved as well. Callers wrap the result in QVERIFY to stop the test there.
bool connectSimulator(MainWindow &w)
{
    w.connectSimulator();
    return QTest::qWaitFor([&] { return w.models().sweep.sweepSerial() > 0 && !w.models().sweep.sweepInFlight(); },
                           10000);
}

// Picks the language messages in the order they were logged and cuts the two leading characters,
// so "0 Language: fr" becomes "Language: fr". Lines with another prefix are not counted.
QStringList languageLines(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QLatin1String("0 Language: ")))
            out << line.mid(2);
    }
    return out;
}

} // namespace

class TestUiChoices : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test starts with no stored choice, so a window it builds does not pick up what an
        // earlier test saved.
        QSettings().clear();
        setUiLanguageId(0);
        setUiTheme(Theme::Auto);
    }

    // Runs after a failed test too, so a language or theme left in force by an early return does
    // not leak into the next one.
    void cleanup()
    {
        setUiLanguageId(0);
        setUiTheme(Theme::Auto);
    }

    // The status line is kept as the models said it: a language switch shows
    // it in the new language, and a composite (a device's name and a note)
    // part by part.
    void statusLineFollowsTheLanguage()
    {
        MainWindow w;
        showWindow(w);
        QLabel *status = w.pages().devicePage()->statusLabel();
        QVERIFY(connectSimulator(w));
        QCOMPARE(status->text(), QStringLiteral("Simulator \u00B7 Synthetic DUT"));
        // Only the first part has a table entry here; the name after the dot must come through
        // unchanged.
        w.models().choices.setLanguage(QStringLiteral("fr"));
        QCOMPARE(status->text(),
                 translationsFr().value(QStringLiteral("Simulator")) + QStringLiteral(" \u00B7 Synthetic DUT"));

        // While connected, the same button disconnects. The state is checked straight after the
        // click, without waiting.
        w.pages().devicePage()->connectButton()->click();
        QVERIFY(!w.models().connection.connected());
        QCOMPARE(status->text(), translationsFr().value(QStringLiteral("Disconnected")));
        // Going from French to German directly works only if the source text was kept: the French
        // text on the label is no key in the German table.
        w.models().choices.setLanguage(QStringLiteral("de"));
        QCOMPARE(status->text(), translationsDe().value(QStringLiteral("Disconnected")));
        w.models().choices.setLanguage(QStringLiteral("en"));
        QCOMPARE(status->text(), QStringLiteral("Disconnected"));
    }

    // Built in German, switched to French: no German text is left behind,
    // also where the window translated a text while building it.
    void builtInGermanSwitchedToFrench()
    {
        // The stored choice and the language in force are both set before the window exists, so
        // that texts translated during construction come out in German.
        QSettings().setValue(QStringLiteral("ui/lang"), QStringLiteral("de"));
        setUiLanguageId(languageId("de"));
        MainWindow w;
        showWindow(w);
        // A finished sweep fills the read-outs, so the walk below also meets texts that depend on
        // data.
        QVERIFY(connectSimulator(w));
        w.sidePanel()->openPanel(PanelPageId::Files);
        QCOMPARE(w.headerBar()->languageCombo()->currentData().toString(), QStringLiteral("de"));
        // A measured standard carries its mark on the German text.
        QPushButton *open = w.pages().calibratePage()->openButton();
        open->click();
        // The standard is measured after the click returns, so the mark has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(open->text().endsWith(QStringLiteral(" \u2713")), 10000);
        QCOMPARE(open->text(), translationsDe().value(QStringLiteral("Open")) + QStringLiteral(" \u2713"));
        QCOMPARE(w.readoutPanels()->markersPanel()->findChild<QLabel *>(QStringLiteral("panelBarTitle"))->text(),
                 uiTr(QStringLiteral("Markers")));

        w.models().choices.setLanguage(QStringLiteral("fr"));
        QCOMPARE(uiLanguageId(), languageId("fr"));
        // The two walks complement each other: the first finds German that was not replaced, the
        // second finds texts that fell back to their English source instead of becoming French.
        const QStringList german = leftBehind(w, translationsDe(), translationsFr());
        QVERIFY2(german.isEmpty(), qPrintable(german.join(QLatin1Char('\n'))));
        const QStringList english = englishLeft(w, translationsFr());
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));

        // Texts the window built while in German, by name.
        QCOMPARE(w.readoutPanels()->logPanel()->findChild<QLabel *>(QStringLiteral("panelBarTitle"))->text(),
                 QStringLiteral("Journal"));
        // Records that a full-range preset was met; without it the loop would pass when no preset
        // has usableMax set.
        bool fullRange = false;
        for (const BandPreset &p : w.pages().stimulusPage()->bandPresets()) {
            if (p.usableMax) {
                QCOMPARE(qobject_cast<QAbstractButton *>(p.button)->text(),
                         translationsFr().value(QStringLiteral("Full range")));
                fullRange = true;
            }
        }
        QVERIFY(fullRange);
        // The switch has to translate the word and keep the mark, which is added to the text and
        // is not part of the table entry.
        QCOMPARE(open->text(), translationsFr().value(QStringLiteral("Open")) + QStringLiteral(" \u2713"));
        QVERIFY2(w.headerBar()->infoLabel()->text().contains(translationsFr().value(QStringLiteral("records"))),
                 qPrintable(w.headerBar()->infoLabel()->text()));
        QCOMPARE(w.pages().calibratePage()->calSlotNameEdit()->placeholderText(), uiTr(QStringLiteral("Name")));
        QComboBox *presets = w.pages().stimulusPage()->pointsPresetCombo();
        // The custom entry is expected last in the list, whatever the number of presets before it.
        QCOMPARE(presets->itemText(presets->count() - 1), translationsFr().value(QStringLiteral("Custom\u2026")));
        QCOMPARE(w.pages().stimulusPage()->stimulusHintLabel()->text(), uiTrText(w.models().stimulus.hintText()));
        // After a sweep the Analysis panel holds the analysis, built again in French.
        QCOMPARE(w.readoutPanels()->measureView()->toPlainText(), uiTrText(w.models().analysis.text()));
        // Positions matter here: item 0 is the automatic choice and is translated, while items 1
        // and 9 are languages. Reordering the list means changing these indexes.
        for (QComboBox *combo : {w.headerBar()->languageCombo(), w.pages().filesPage()->filesLanguageCombo()}) {
            QCOMPARE(combo->itemText(0), QStringLiteral("Automatique"));
            QCOMPARE(combo->currentData().toString(), QStringLiteral("fr"));
            QCOMPARE(combo->itemText(9), QStringLiteral("Deutsch")); // native names stay
            QCOMPARE(combo->itemText(1), QStringLiteral("English"));
        }

        // And back to English: every text the tables know is English again.
        w.models().choices.setLanguage(QStringLiteral("en"));
        // English has no table of its own, since the sources are the English texts, so an empty
        // one stands for it.
        const QStringList french = leftBehind(w, translationsFr(), TranslationTable());
        QVERIFY2(french.isEmpty(), qPrintable(french.join(QLatin1Char('\n'))));
        QCOMPARE(w.headerBar()->languageCombo()->itemText(0), QStringLiteral("Auto"));
        QCOMPARE(w.pages().filesPage()->saveS1pButton()->text(), QStringLiteral("Save S1P"));
        QCOMPARE(open->text(), QStringLiteral("Open \u2713"));
    }

    void sameCodeTwiceDoesNothing()
    {
        MainWindow w;
        // Created after the window, so that the lines counted below come from the switches and not
        // from building it.
        LogCapture log;
        w.models().choices.setLanguage(QStringLiteral("fr"));
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("fr"));
        // One switch stores the code under two keys, the general one and the profile's, and both
        // must agree.
        QCOMPARE(QSettings().value(QStringLiteral("profiles/orvane/lang")).toString(), QStringLiteral("fr"));
        QCOMPARE(languageLines(log), QStringList{QStringLiteral("Language: fr")});
        // A marker value that no switch would write: if the repeated or the empty code stored
        // anything, it would be overwritten.
        QSettings().setValue(QStringLiteral("ui/lang"), QStringLiteral("untouched"));
        w.models().choices.setLanguage(QStringLiteral("fr"));
        w.models().choices.setLanguage(QString());
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("untouched"));
        QCOMPARE(languageLines(log).size(), 1);
    }

    // Run with a German system by tst_uichoices_german.
    void autoFollowsTheSystem()
    {
        if (uiLanguageCode(systemUiLanguage()) != QLatin1String("de"))
            QSKIP("needs a German system language (tst_uichoices_german)");
        // Starting from French makes the change to German visible; a window already in German
        // would prove nothing.
        QSettings().setValue(QStringLiteral("ui/lang"), QStringLiteral("fr"));
        setUiLanguageId(languageId("fr"));
        MainWindow w;
        LogCapture log;
        QComboBox *header = w.headerBar()->languageCombo();
        header->setCurrentIndex(header->findData(QStringLiteral("auto")));
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("auto"));
        // The setting keeps the choice "auto", while the log names the language it was resolved
        // to. Both combos must keep showing the choice, not German.
        QCOMPARE(languageLines(log), QStringList{QStringLiteral("Language: de")});
        QCOMPARE(uiLanguageId(), languageId("de"));
        QCOMPARE(header->currentData().toString(), QStringLiteral("auto"));
        QCOMPARE(w.pages().filesPage()->filesLanguageCombo()->currentData().toString(), QStringLiteral("auto"));
        QCOMPARE(header->itemText(0), QStringLiteral("Automatisch"));
    }

    void combosFollowEachOther()
    {
        MainWindow w;
        LogCapture log;
        QComboBox *header = w.headerBar()->languageCombo();
        QComboBox *files = w.pages().filesPage()->filesLanguageCombo();
        QCOMPARE(header->currentData().toString(), QStringLiteral("auto"));
        QCOMPARE(files->currentData().toString(), QStringLiteral("auto"));
        // The spies start after the window has set its combos, so only changes from here on are
        // counted.
        QSignalSpy headerChanged(header, &QComboBox::currentIndexChanged);
        QSignalSpy filesChanged(files, &QComboBox::currentIndexChanged);

        files->setCurrentIndex(files->findData(QStringLiteral("de")));
        QCOMPARE(header->currentData().toString(), QStringLiteral("de"));
        // The header combo has moved to "de" without emitting its signal. A signal here would look
        // like a second choice by the user and ask for the switch again.
        QCOMPARE(headerChanged.count(), 0);
        header->setCurrentIndex(header->findData(QStringLiteral("ja")));
        QCOMPARE(files->currentData().toString(), QStringLiteral("ja"));
        QCOMPARE(filesChanged.count(), 1); // the user's own choice only
        // Two choices give exactly two log lines, so neither combo has passed the change back to
        // the other.
        QCOMPARE(languageLines(log), (QStringList{QStringLiteral("Language: de"), QStringLiteral("Language: ja")}));

        // The theme combo follows a switch made elsewhere, without a second one.
        QComboBox *theme = w.headerBar()->themeCombo();
        QSignalSpy themeChanged(theme, &QComboBox::currentIndexChanged);
        w.models().choices.setTheme(QStringLiteral("light"));
        QCOMPARE(theme->currentData().toString(), QStringLiteral("light"));
        QCOMPARE(themeChanged.count(), 0);
    }

    // The combos show the language in force; codes match in any case.
    void combosShowTheLanguageInForce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A code without a table falls back to English; it does not fall back to the system's
        // language.
        QTest::newRow("unknown code") << "xx"
                                      << "en";
        QTest::newRow("upper case") << "DE"
                                    << "de";
        QTest::newRow("locale name") << "pt_BR"
                                     << "pt";
        // Codes ignore case but the word "auto" does not: written "Auto" it is looked up as a
        // code, is not found and ends in English.
        QTest::newRow("Auto is no auto") << "Auto"
                                         << "en";
    }

    void combosShowTheLanguageInForce()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QSettings().setValue(QStringLiteral("ui/lang"), stored);
        // The choice goes through uiLanguageForChoice(), so the language in force matches the
        // stored text before the window reads either.
        setUiLanguageId(uiLanguageForChoice(stored));
        MainWindow w;
        for (QComboBox *combo : {w.headerBar()->languageCombo(), w.pages().filesPage()->filesLanguageCombo()})
            QCOMPARE(combo->currentData().toString(), shown);

        // Switching to a code no table knows while in German shows English,
        // not the German that was chosen before.
        w.models().choices.setLanguage(QStringLiteral("de"));
        QCOMPARE(w.headerBar()->languageCombo()->currentData().toString(), QStringLiteral("de"));
        w.models().choices.setLanguage(QStringLiteral("zz"));
        QCOMPARE(uiLanguageId(), 0);
        for (QComboBox *combo : {w.headerBar()->languageCombo(), w.pages().filesPage()->filesLanguageCombo()})
            QCOMPARE(combo->currentData().toString(), QStringLiteral("en"));
        // The stored choice stays as it was given, even though the window shows English for it.
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("zz"));
    }

    void darkRepaintsPanesAndPanels()
    {
        // Light is set explicitly, because Auto could already be dark and the switch below would
        // then change nothing.
        setUiTheme(Theme::Light);
        MainWindow w;
        showWindow(w);
        QVERIFY(connectSimulator(w));
        const QList<ChartPane *> before = w.chartGrid()->chartPanes();
        QVERIFY(!before.isEmpty());
        QCustomPlot *plot = before.first()->plotWidget();
        QVERIFY(plot);
        const QColor lightText = plot->xAxis->tickLabelColor();
        QCOMPARE(lightText, lightUiPalette()[UiColour::ChartText]);

        QComboBox *theme = w.headerBar()->themeCombo();
        // The switch is made through the combo, as a user would, so the path from the header to
        // the stored setting is covered too.
        theme->setCurrentIndex(theme->findData(QStringLiteral("dark")));
        QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), QStringLiteral("dark"));
        QVERIFY(uiThemeIsDark());
        const UiPalette dark = darkUiPalette();
        // The panes are fetched again after the switch and the old list is used for its size only,
        // so the test does not rely on the same pane objects surviving.
        const QList<ChartPane *> panes = w.chartGrid()->chartPanes();
        QCOMPARE(panes.size(), before.size());
        for (ChartPane *pane : panes) {
            QCustomPlot *p = pane->plotWidget();
            if (!p)
                continue; // a Smith pane draws from the palette as it paints
            QCOMPARE(p->xAxis->tickLabelColor(), dark[UiColour::ChartText]);
            QVERIFY(p->graph(0)->data()->size() > 0); // the sweep is drawn again
        }
        // The header takes its colour from a style sheet, so the test looks for the colour's
        // "#rrggbb" name in that text; the analysis view below is checked through its palette
        // instead.
        QVERIFY(w.readoutPanels()->markerTable()->horizontalHeader()->styleSheet().contains(
            dark[UiColour::PanelBg].name()));
        QCOMPARE(w.readoutPanels()->measureView()->palette().color(QPalette::Base), dark[UiColour::WindowBg]);
        QCOMPARE(qApp->styleSheet(), renderUiStyleSheet(dark));
        // The side panel's page windows carry a style sheet of their own, which has to equal the
        // application's after the switch.
        for (const SidePanel::Page &page : w.sidePanel()->pages())
            QCOMPARE(page.window->styleSheet(), qApp->styleSheet());
        QCOMPARE(theme->currentData().toString(), QStringLiteral("dark"));
    }

    void aboutBoxText()
    {
        const QString html = aboutHtml();
        QVERIFY(html.startsWith(QStringLiteral("<b>Pelorix 1.2.2</b><br>")));
        // The version is pinned twice, in the title above and in the macro here; a new version
        // number needs both lines changed.
        QCOMPARE(QStringLiteral(PELORIX_VERSION), QStringLiteral("1.2.2"));
        // The build time differs from build to build, so only its form is checked, as in
        // "2000-01-31 12:00:00".
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(buildTimestamp())
                    .hasMatch());
        QVERIFY(html.endsWith(QStringLiteral("Build ") + buildTimestamp()));
        // The exact count means that an entry added to the list needs this number changed as well.
        QCOMPARE(html.count(QStringLiteral("<li>")), 4);
        QVERIFY(html.contains(QStringLiteral("<b>Firmware update</b><br>STM32 DFU (Tamsel)")));
        // The text is built anew on each call in the language in force, so no window is needed to
        // see it change.
        setUiLanguageId(languageId("de"));
        QVERIFY(aboutHtml().contains(translationsDe().value(QStringLiteral("Calibration"))));
    }

    void savedNotice()
    {
        MainWindow w;
        showWindow(w);
        QVERIFY(connectSimulator(w));
        ScriptedPrompts prompts;
        // Scripted answers take the place of the file dialogs, which would otherwise wait for a
        // user. Each file name must be queued before the click or command that asks for it.
        w.models().exports.setPrompts(&prompts);
        QTemporaryDir dir;
        const QString first = QDir(dir.path()).filePath(QStringLiteral("a.s1p"));
        const QString second = QDir(dir.path()).filePath(QStringLiteral("b.csv"));
        LogCapture log;
        // The notice does not exist until the first save, so this is null and not merely hidden.
        QVERIFY(!w.savedToast());
        prompts.queueFileName(first);
        w.pages().filesPage()->saveS1pButton()->click();
        QVERIFY(QFile::exists(first));
        QLabel *toast = w.savedToast();
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->objectName(), QStringLiteral("savedToast"));
        QCOMPARE(toast->text(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(first));
        // A window of its own above the page windows, at the main window's
        // bottom right corner.
        QVERIFY(toast->isWindow());
        QVERIFY(toast->windowFlags().testFlag(Qt::ToolTip));
        // The notice is a top-level window, so its geometry is in screen coordinates and is mapped
        // into the main window before the comparison.
        const QRect onWindow(w.mapFromGlobal(toast->geometry().topLeft()), toast->size());
        // QRect::right() is left + width - 1, hence the + 1. In a window 1000 wide the notice must
        // end at 980, leaving 20 pixels; below it 28 are left.
        QCOMPARE(onWindow.right() + 1, w.width() - 20);
        QCOMPARE(onWindow.bottom() + 1, w.height() - 28);
        // It goes with the window.
        w.move(w.pos() + QPoint(40, 30));
        // Retried, because the window system may report the move only after move() has returned.
        QTRY_COMPARE(QRect(w.mapFromGlobal(toast->geometry().topLeft()), toast->size()), onWindow);
        // Clicks pass through the notice to what lies beneath it.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(w.savedToast()->timer()->isActive());
        QCOMPARE(w.savedToast()->timer()->interval(), 3500);

        // The File menu's command saves the same way; the second notice
        // replaces the first and runs its full time.
        prompts.queueFileName(second);
        QAction *saveCsv = nullptr;
        // The command is found by its English text with three plain dots, which works because
        // init() has set English.
        for (QAction *a : w.findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("Save CSV..."))
                saveCsv = a;
        }
        QVERIFY(saveCsv && saveCsv->isEnabled());
        saveCsv->trigger();
        QVERIFY(QFile::exists(second));
        // The label is reused: the pointer is the same and only its text has changed.
        QCOMPARE(w.savedToast(), toast);
        QCOMPARE(toast->text(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(second));
        // More than 3000 of the 3500 ms must remain, which shows that the second notice does not
        // run on the rest of the first one's time.
        QVERIFY(w.savedToast()->timer()->remainingTime() > 3000);
        QVERIFY(log.lines().contains(QStringLiteral("0 Saved to ") + QDir::toNativeSeparators(first)));
        QVERIFY(log.lines().contains(QStringLiteral("0 Saved to ") + QDir::toNativeSeparators(second)));
        // Fires the timer by hand instead of waiting 3.5 seconds. The signal is invoked by name
        // because QTimer keeps timeout() private, and the cast is needed because the notice hands
        // out a const timer.
        QMetaObject::invokeMethod(const_cast<QTimer *>(w.savedToast()->timer()), "timeout");
        QVERIFY(!toast->isVisible());

        // A failed save shows its warning and no notice.
        prompts.queueFileName(QDir(dir.path()).filePath(QStringLiteral("missing/c.s2p")));
        w.pages().filesPage()->saveS2pButton()->click();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        // The label still exists from the earlier saves, so visibility is tested here and not the
        // pointer.
        QVERIFY(!toast->isVisible());
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestUiChoices)
#include "tst_uichoices.moc"
