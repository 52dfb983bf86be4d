// The session of the whole window, offscreen: what the 30 s autosave writes
// (once for an idle window, again after a change of the profile alone), the
// session log's restore and save lines and its size bound, and a restart that
// brings back the family, stimulus, traces, markers, limit line, floating
// panel, maximised chart and applied calibration the window was closed with.
#include "app/chartgrid.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/calibratepage.h"
#include "app/pages/displaypage.h"
#include "app/pages/markerspage.h"
#include "app/pages/measurepage.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/windowpages.h"
#include "calibration/calslotjson.h"
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "core/valuetext.h"
#include "tests/app/profilewindowtesting.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedprompts.h"
#include "ui/panelhost.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/storage/settingsstore.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using namespace profiletesting;

// Built from the same standard location each time, which depends on the organisation and
// application names of the running process. init() deletes the file at this path.
QString sessionLogPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("session.log"));
}

// A log that does not exist yet reads as an empty list, just like an empty file, so callers need
// no check of their own.
QStringList sessionLog()
{
    QFile file(sessionLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The texts of the session log's lines, each after its time stamp.
QStringList sessionLogTexts()
{
    // Compiled once and kept. The first capture is the text after the stamp and the one blank that
    // follows it.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d (.*)$"));
    QStringList texts;
    for (const QString &line : sessionLog()) {
        const QRegularExpressionMatch match = stamp.match(line);
        // A line without a proper stamp is kept and marked rather than dropped. It then breaks a
        // comparison with a readable message, and since it no longer begins with "save: " it is
        // not counted as a save.
        texts << (match.hasMatch() ? match.captured(1) : QStringLiteral("no time stamp: ") + line);
    }
    return texts;
}

// The caret matters: filter() keeps a text when the pattern matches anywhere in it, so without the
// anchor a line merely mentioning a save would count too.
int sessionSaves()
{
    return int(sessionLogTexts().filter(QRegularExpression(QStringLiteral("^save: "))).size());
}

// Reads the store from the settings on each call and never asks the window, so it shows what has
// really been saved and not what is on screen.
SettingsProfile storedProfile(int family)
{
    return readSettingsStore(QSettings().value(QStringLiteral("profiles/store")).toByteArray(),
                             defaultSettingsProfile())
        .profiles.value(StoredFamily::fromNumber(family));
}

} // namespace

// The tests share the process's settings and log file, which is why init() empties both before
// each one.
class TestSessionRestore : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Without stored profiles the next window starts like a first run. The log has to go too,
        // because the tests count its lines or compare it whole.
        QSettings().clear();
        QFile::remove(sessionLogPath());
    }

    void firstRunLogsTheRestore()
    {
        MainWindow w;
        QCOMPARE(StoredFamily::number(w.models().profiles.activeFamily()), 1);
        // The whole log is compared, so a second line, such as a save on start-up, would fail as
        // well.
        QCOMPARE(sessionLogTexts(), QStringList{QStringLiteral("restore: VNA profile 1, display layout 1")});
    }

    // The first tick saves (nothing was saved yet), an idle one does not; a
    // start frequency changed alone changes only the profile's field of the
    // session text, and the next tick saves it.
    void autosaveSavesChangesOnly()
    {
        FakeClock clock;
        // The window's timing comes from the fake clock, so the autosave comes due when the test
        // says so and no real half minute passes.
        MainWindow w(DeviceServiceSetup::standard(), &clock);
        // Moves the clock by exactly one autosave interval, so each call gives the autosave one
        // chance to run.
        const auto tick = [&clock] { clock.advance(SessionState::autosaveIntervalMs); };
        tick();
        QCOMPARE(sessionSaves(), 1);
        tick();
        QCOMPARE(sessionSaves(), 1);

        // Field 0 is the profile's JSON; the other fields follow it, separated by bars. Splitting
        // this way relies on no bar occurring inside a field.
        const QList<QByteArray> before = w.serializeSession().split('|');
        w.pages().stimulusPage()->startSpin()->setValue(50.0);
        const QList<QByteArray> after = w.serializeSession().split('|');
        // Equal counts come first, so that the comparison of the remaining fields lines up field
        // by field.
        QCOMPARE(after.size(), before.size());
        QVERIFY(after[0] != before[0]);
        QCOMPARE(after.mid(1), before.mid(1));
        tick();
        QCOMPARE(sessionSaves(), 2);
        const SettingsProfile shown = w.models().profiles.collectSettingsProfile();
        QCOMPARE(storedProfile(1).startMHz, 50.0);
        // The diff covers the whole profile: a save that stored the new start frequency but
        // dropped another value would be listed here.
        QVERIFY(profileDiff(storedProfile(1), shown).isEmpty());
        const QString json =
            QString::fromUtf8(QJsonDocument(settingsProfileToJson(shown)).toJson(QJsonDocument::Compact));
        QCOMPARE(QString::fromUtf8(after[0]), json);
        const QRect r = w.geometry();
        // The byte count is that of the JSON in UTF-8, not of the whole session text, which also
        // holds the other fields. The 50 is the start frequency set above; the rest is taken from
        // the profile and the window, so the test does not depend on the screen.
        QCOMPARE(sessionLogTexts().last(),
                 QStringLiteral("save: %1 bytes, %2 pts, 50-%3 MHz, geometry %4,%5 %6x%7")
                     .arg(json.toUtf8().size())
                     .arg(shown.points)
                     .arg(shown.stopMHz, 0, 'g', -1)
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height()));
        // The save just made becomes the new reference, so an unchanged window is idle again.
        tick();
        QCOMPARE(sessionSaves(), 2);
    }

    // A line that takes the log past 200 000 bytes removes it; the next line
    // starts a new file.
    void sessionLogStartsAfresh()
    {
        MainWindow w;
        {
            QFile file(sessionLogPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 199989 filler bytes and a line break make 199990, ten short of the bound. A stamp
            // with its blank and "save: " alone takes 26 bytes, so whatever the save line says, it
            // passes the bound.
            file.write(QByteArray(199989, 'x') + '\n');
        }
        QCOMPARE(QFileInfo(sessionLogPath()).size(), 199990);
        w.saveSession();
        QVERIFY(!QFile::exists(sessionLogPath()));
        // A direct call writes its line although nothing has changed since the one before, unlike
        // an idle autosave tick.
        w.saveSession();
        const QStringList texts = sessionLogTexts();
        // Exactly one line: neither the filler nor the line that went past the bound survives.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("save: ")), qPrintable(texts[0]));
    }

    // Closed with a non-default state, the window comes back with all of it.
    void wholeWindowRestart()
    {
        const QColor colour(QStringLiteral("#2468ac"));
        // Declared outside the block so that the snapshot outlives the first window and can be
        // held against the second.
        SettingsProfile shown;
        {
            // The block ends this window's life before the next one is built, so state can pass
            // between them only through what was stored.
            MainWindow w;
            showWindow(w);
            ScriptedPrompts prompts;
            WindowModels &m = w.models();
            m.setPrompts(&prompts);
            // The family is switched before any value is set, so that the edits below land in the
            // Keldor's profile.
            m.profiles.switchProfile(DeviceKind::Keldor);
            QCOMPARE(int(m.profiles.activeFamily()), int(DeviceKind::Keldor));

            StimulusPage *stimulus = w.pages().stimulusPage();
            stimulus->startSpin()->setValue(20.0);
            stimulus->stopSpin()->setValue(3000.0);
            stimulus->pointsSpin()->setValue(301);

            DisplayPage *display = w.pages().displayPage();
            QComboBox *format = display->traceFormatCombos()[1];
            // The entry is looked up by its data, not by its row or text, so reordering or
            // translating the list does no harm.
            format->setCurrentIndex(format->findData(TraceFormat::Phase));
            QTRY_COMPARE(m.display.traces[1].format, int(TraceFormat::Phase));
            // Queued before the click, because the colour prompt is answered from the queue
            // instead of opening a dialog.
            prompts.queueColour(colour);
            display->traceColourButtons()[1]->click();
            QTRY_COMPARE(m.display.traces[1].colour, colour);

            // applyMarkerFrequency() names no marker, so the selection decides which one it
            // changes. The "1500" is taken as MHz and is expected as 1500e6 Hz after the restart.
            m.markers.selectMarker(1);
            QVERIFY(m.markers.applyMarkerFrequency(QStringLiteral("1500")));
            QVERIFY(m.markers.markers()[1].on);

            w.pages().measurePage()->limitTestBox()->setChecked(true);
            m.limits.onAddLimitPoint(true);
            // The true picks the upper limit line and 0 the point just added. The 1000 is in MHz;
            // the model gives it back as 1000e6 Hz further down.
            m.limits.onLimitPointFrequencyEdited(true, 0, 1000.0);
            m.limits.onLimitPointValueEdited(true, 0, -3.0);

            w.readoutPanels()->markersPanel()->setFloating(true);
            paneOfSlot(w, 1)->maximizeTool()->click();
            QCOMPARE(w.chartGrid()->maximizedSlot(), 1);

            UiText error;
            QVERIFY2(m.calibration.applySlotObject(solvableSlotObject(), DeviceKind::Keldor, &error),
                     qPrintable(uiTrText(error)));
            QVERIFY(m.calibration.applied().calApplied());

            // Taken after the last change and before the close, so it holds everything the next
            // window must bring back.
            shown = m.profiles.collectSettingsProfile();
            // The test does not call saveSession() here: closing the window has to be enough to
            // store its state.
            w.close();
        }

        MainWindow w;
        showWindow(w);
        WindowModels &m = w.models();
        QCOMPARE(int(m.profiles.activeFamily()), int(DeviceKind::Keldor));
        // The diff names what differs, and the next line prints it when the test fails.
        const QStringList diff = profileDiff(m.profiles.collectSettingsProfile(), shown);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
        // The log also holds lines of the first window, so just the last one is compared. Profile
        // 2 is the Keldor's number, against 1 on a first run.
        QCOMPARE(sessionLogTexts().last(),
                 QStringLiteral("restore: VNA profile 2, display layout %1").arg(shown.layout));

        QCOMPARE(w.pages().stimulusPage()->startSpin()->value(), 20.0);
        QCOMPARE(w.pages().stimulusPage()->stopSpin()->value(), 3000.0);
        QCOMPARE(w.pages().stimulusPage()->pointsSpin()->value(), 301);
        // The Keldor's range holds without an analyser.
        QCOMPARE(m.stimulus.stimulusLimits().maxMHz(),
                 stimulusLimitsFor(false, DeviceInfo(), DeviceKind::Keldor).maxMHz());

        QCOMPARE(w.pages().displayPage()->traceFormatCombos()[1]->currentData().toInt(), int(TraceFormat::Phase));
        // The button shows its colour through its style sheet, so the text to expect is built from
        // the colour's name, here #2468ac.
        QCOMPARE(w.pages().displayPage()->traceColourButtons()[1]->styleSheet(),
                 QStringLiteral("background:%1;").arg(colour.name()));

        // The page shows the selected marker, so marker 1 has to be selected before its box and
        // field are read.
        m.markers.selectMarker(1);
        QVERIFY(w.pages().markersPage()->markerEnabledBox()->isChecked());
        QCOMPARE(w.pages().markersPage()->markerFrequencyEdit()->text(), formatFrequency(1500e6, 6));

        QVERIFY(w.pages().measurePage()->limitTestBox()->isChecked());
        QCOMPARE(m.limits.upperLimit().size(), 1);
        QCOMPARE(m.limits.upperLimit()[0].frequencyHz, 1000e6);
        QCOMPARE(m.limits.upperLimit()[0].value, -3.0);
        // The model's point needs its row on the page as well, which the checks before this one
        // would not notice.
        QCOMPARE(w.pages().measurePage()->upperLimitRows()->count(), 1);

        QVERIFY(w.readoutPanels()->markersPanel()->isFloating());
        QVERIFY(w.readoutPanels()->markersPanel()->isVisible());
        QCOMPARE(w.chartGrid()->maximizedSlot(), 1);
        // The slot number alone could be restored without the layout following it, so each pane is
        // checked: slot 1 shown, the others hidden.
        for (ChartPane *pane : w.chartGrid()->chartPanes())
            QCOMPARE(pane->isHidden(), pane->chartSlot != 1);

        QVERIFY(m.calibration.applied().calApplied());
        // The three frequencies belong to the slot applied before the close, so the calibration's
        // data came back and not just its applied flag.
        QCOMPARE(m.calibration.capture().calSlot().freqs, (QList<double>{1e8, 2e8, 3e8}));
        QVERIFY(w.headerBar()->calBadge()->text() != QStringLiteral("Not calibrated"));
    }
};

QTEST_MAIN(TestSessionRestore)
#include "tst_sessionrestore.moc"
