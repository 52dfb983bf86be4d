// The Markers page over the markers model, and the marker table of the
// Markers panel: the widgets as built, the marker buttons' press and double
// click, the step buttons, tracking and search choices, the typed frequency,
// the delta reference, the operations and the summary; the table's rows,
// colours and title. Sweeps come from a scripted device.
#include "app/pages/markerspage.h"
#include "app/readoutpanels.h"
#include "core/markersearch.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "tests/support/contrast.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedservice.h"
#include "ui/panelhost.h"
#include "ui/theme.h"
#include "ui/traceheader.h"
#include "workflow/models/analysis.h"
#include "workflow/rules/markertable.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <cmath>

namespace {

// Checks the markers page and the marker table against a ramp whose answers follow by arithmetic:
// point i lies at 100 + i MHz with S11 at -40 + i dB, so 11 points end at 110 MHz and -30 dB, with
// the minimum first, the maximum last and no peak between. Page tests build a Rig; those that need
// a sweep call open(), then feed(), work the widgets and compare the page with the model. Table
// tests need no device and hand a MarkerTable straight to ReadoutPanels. Language and theme are
// shared by the whole process, so they are reset after use.
QList<SweepPoint> rampSweep(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = 100e6 + i * 1e6;
        p.s11 = {std::pow(10.0, (-40.0 + i) / 20.0), 0.0};
        p.s21 = {0.5, 0.0};
        out.append(p);
    }
    return out;
}

// The order of the members matters: models takes pointers into scripted and clock, and page takes
// one into models. Members are destroyed in reverse, so the page goes before the models it shows,
// and the models before the service and clock.
struct Rig {
    ScriptedService scripted;
    FakeClock clock;
    WindowModels models{scripted.service.get(), &clock};
    Markers &markers = models.markers;
    MarkersPage page{&models.markers};

    Rig()
    {
        page.resize(320, 600);
        page.show();
    }
    // Connects, then waits up to 5 seconds until the connection stands and no sweep is in flight.
    // Returns false on either failure, so callers wrap it in QVERIFY.
    bool open()
    {
        if (!scripted.connectDevice()
            || !QTest::qWaitFor([this] { return models.connection.connected() && !models.sweep.sweepInFlight(); },
                                5000))
            return false;
        // The threshold is the number of calls made so far, so connecting and the sweeps up to
        // here are untouched and the Block failure applies from the next call. It is set after the
        // wait; set earlier, it would hit the connection itself.
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
        return true;
    }
    // Plays the device's part: starts a sweep and then delivers its result by hand, with an empty
    // error text. Tests call open() first, so that no sweep of the connection is still running
    // when this one starts.
    void feed(const QList<SweepPoint> &points)
    {
        models.sweep.startSweep();
        // The id is read after startSweep(), so the result carries the one the model expects at
        // this moment.
        models.sweep.onSweepFinishedSignal(models.sweep.expectedSweepId(), points, QString());
        // Places the markers on the new points; the tests read marker positions right after feed()
        // returns.
        markers.updateTraceMarkers(points);
    }
    QToolButton *markerButton(int i) const { return page.markerButtons()[i]; }
    // As a mouse does it: the first press and release, then the double click.
    void doubleClick(int i) const
    {
        QTest::mouseClick(markerButton(i), Qt::LeftButton);
        QTest::mouseDClick(markerButton(i), Qt::LeftButton);
    }
    // Turns a marker's frequency into an index of the last sweep, which on the ramp is its
    // distance from 100 MHz: 104 MHz gives 4. Tests can then compare point numbers instead of
    // frequencies.
    int pointOf(int i) const
    {
        return nearestPointIndex(models.sweep.lastRawSweep(), markers.markers()[i].frequencyHz);
    }
};

} // namespace

// Qt Test runs the private slots as tests, with initTestCase() once before them and cleanup()
// after each. Every test builds its own Rig or ReadoutPanels, so no marker state passes from one
// to the next.
class TestMarkersPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyUiTheme(); }
    // A failed check returns from the test at once, before any line that would switch the language
    // back. Resetting it here keeps a German leftover from failing the English texts of later
    // tests.
    void cleanup() { setUiLanguageId(0); }

    void asBuilt()
    {
        Rig rig;
        MarkersPage &p = rig.page;
        QCOMPARE(p.markerButtons().size(), 8);
        for (int i = 0; i < 8; ++i) {
            QToolButton *b = rig.markerButton(i);
            QCOMPARE(b->text(), QStringLiteral("M%1").arg(i + 1));
            QCOMPARE(b->toolTip(), QStringLiteral("Marker %1").arg(i + 1));
            QCOMPARE(b->objectName(), QStringLiteral("panelTool"));
            QVERIFY(b->isCheckable());
            // M1 is on and selected from the start; the others are dimmed.
            QCOMPARE(b->isChecked(), i == 0);
            QCOMPARE(b->styleSheet(), i == 0 ? QString() : QStringLiteral("color:#707078;"));
        }
        QCOMPARE(p.markerEnabledBox()->text(), QStringLiteral("Enabled"));
        QVERIFY(p.markerEnabledBox()->isChecked());
        QCOMPARE(p.markerFrequencyEdit()->placeholderText(), QStringLiteral("433M / 100MHz"));
        QCOMPARE(p.markerFrequencyEdit()->text(), QStringLiteral("0 Hz"));
        // No marker has been placed by a sweep yet, hence 0 Hz above and the tracking entry whose
        // data is -1.
        QCOMPARE(p.markerTrackingCombo()->currentText(), QStringLiteral("No tracking"));
        QStringList tracking;
        QList<int> trackingData;
        for (int i = 0; i < p.markerTrackingCombo()->count(); ++i) {
            tracking << p.markerTrackingCombo()->itemText(i);
            trackingData << p.markerTrackingCombo()->itemData(i).toInt();
        }
        QCOMPARE(
            tracking,
            (QStringList{"No tracking", "Max", "Min", "Peak \u25C0", "Peak \u25B6", "Valley \u25C0", "Valley \u25B6"}));
        QCOMPARE(trackingData, (QList<int>{-1, 0, 1, 2, 3, 4, 5}));
        QCOMPARE(p.markerSearchCombo()->currentText(), QStringLiteral("Max"));
        QCOMPARE(p.markerSearchCombo()->count(), 6);
        QCOMPARE(p.markerSearchCombo()->itemText(5), QStringLiteral("Valley right"));
        QCOMPARE(p.markerSearchCombo()->itemData(5).toInt(), 5);
        // The traces on a chart: TR1, TR3 and TR4 of the defaults.
        QCOMPARE(p.markerTraceCombo()->count(), 3);
        QCOMPARE(p.markerTraceCombo()->itemText(1), QStringLiteral("TR3 S11 SMITH"));
        // The data is the zero-based trace number, not the position in the combo: the third entry
        // is TR4, so it holds 3.
        QCOMPARE(p.markerTraceCombo()->itemData(2).toInt(), 3);
        QVERIFY(p.deltaRefButton()->isCheckable());
        QCOMPARE(p.deltaRefButton()->text(), QStringLiteral("\u0394 ref"));
        QCOMPARE(p.markerSummaryLabel()->objectName(), QStringLiteral("markerSummary"));
        QVERIFY(p.markerSummaryLabel()->wordWrap());
        // In a dialog, Return presses an autoDefault button. The frequency field is confirmed with
        // Return, so no push button of the page may claim that key.
        for (QPushButton *b : p.findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
        QStringList operations;
        for (QToolButton *b : p.operationButtons())
            operations << b->text();
        QCOMPARE(operations, (QStringList{"To start", "To stop", "To centre", "To span", "To delay"}));
        // "To delay" spans both columns of the last row.
        QGridLayout *grid = nullptr;
        // The page has several layouts, and indexOf() gives -1 for a grid that does not hold the
        // button, so those are passed over.
        for (QGridLayout *g : p.findChildren<QGridLayout *>()) {
            const int index = g->indexOf(p.operationButtons()[4]);
            if (index < 0)
                continue;
            int row, column, rowSpan, columnSpan;
            g->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, 2);
            QCOMPARE(column, 0);
            QCOMPARE(columnSpan, 2);
            grid = g;
        }
        // If no grid held the button, the loop would have compared nothing and passed; this check
        // catches that.
        QVERIFY(grid);
    }

    void pressAndDoubleClick()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(rampSweep(11));
        // Pressing a button whose marker is off selects it and switches it on.
        QTest::mouseClick(rig.markerButton(2), Qt::LeftButton);
        QVERIFY(rig.markers.markers()[2].on);
        QCOMPARE(rig.markers.selectedMarker(), 2);
        QVERIFY(rig.markerButton(2)->isChecked());
        QVERIFY(!rig.markerButton(0)->isChecked());
        // Index 5 of 0 to 10 is 105 MHz, the middle of the ramp, where the newly switched on
        // marker lands.
        QCOMPARE(rig.pointOf(2), 5);
        // A double click on a marker that was off leaves it on.
        QTest::mouseClick(rig.markerButton(4), Qt::LeftButton);
        // Switches M5 off through the model rather than the page, so that the double click below
        // starts from a marker that is off.
        rig.markers.setMarkerEnabled(4, false);
        rig.doubleClick(4);
        QVERIFY(rig.markers.markers()[4].on);
        // One on a marker that was on switches it off.
        rig.doubleClick(4);
        QVERIFY(!rig.markers.markers()[4].on);
        QCOMPARE(rig.markerButton(4)->styleSheet(), QStringLiteral("color:#707078;"));
        // The box shows the selected marker's state, here M5's; M3, switched on above, does not
        // keep it checked.
        QVERIFY(!rig.page.markerEnabledBox()->isChecked());
    }

    void stepTrackAndSearch()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(rampSweep(11));
        QCOMPARE(rig.pointOf(0), 5);
        // A step moves the marker by one sweep point: 5 goes to 6, and two steps down then give 4,
        // which is 104 MHz on the ramp.
        rig.page.stepUpButton()->click();
        QCOMPARE(rig.pointOf(0), 6);
        rig.page.stepDownButton()->click();
        rig.page.stepDownButton()->click();
        QCOMPARE(rig.pointOf(0), 4);
        QCOMPARE(rig.page.markerFrequencyEdit()->text(), QStringLiteral("104.000000 MHz"));

        QComboBox *tracking = rig.page.markerTrackingCombo();
        // Entries are found by their text, so this checks the mapping from label to mode and not
        // just a position in the list.
        tracking->setCurrentIndex(tracking->findText(QStringLiteral("Peak \u25B6")));
        QCOMPARE(rig.markers.markers()[0].tracking, 3);
        tracking->setCurrentIndex(tracking->findText(QStringLiteral("Max")));
        QCOMPARE(rig.markers.markers()[0].tracking, 0);
        // Index 10 is the ramp's last point, at -30 dB. No feed() comes between the choice and
        // this check, so choosing the mode must itself move the marker.
        QCOMPARE(rig.pointOf(0), 10); // the ramp's maximum at once
        tracking->setCurrentIndex(0);
        QCOMPARE(rig.markers.markers()[0].tracking, -1);

        // Tracking is off by now, so the move to index 0, at -40 dB, comes from the search alone.
        // The button takes its mode from the combo.
        rig.page.markerSearchCombo()->setCurrentIndex(1); // Min
        rig.page.searchButton()->click();
        QCOMPARE(rig.pointOf(0), 0);
        // "Search on" takes the trace the combo names.
        rig.page.markerTraceCombo()->setCurrentIndex(2);
        // Entry 2 of the combo is TR4; the marker stores its zero-based number, 3, and not the
        // entry's index.
        QCOMPARE(rig.markers.markers()[0].trace, 3);
    }

    // Runs without open() or feed(), so typing a frequency must work with no sweep at all. Each
    // entry is confirmed with Return, after which the field shows the value in its own format.
    void typedFrequency()
    {
        Rig rig;
        QLineEdit *edit = rig.page.markerFrequencyEdit();
        edit->setText(QStringLiteral("433"));
        QTest::keyClick(edit, Qt::Key_Return);
        // A number without a unit is read as MHz, so "433" becomes 433e6 Hz.
        QCOMPARE(rig.markers.markers()[0].frequencyHz, 433e6);
        QCOMPARE(edit->text(), QStringLiteral("433.000000 MHz"));
        edit->setText(QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Unreadable text leaves the marker as it was, and the field goes back to the marker's
        // frequency instead of keeping "abc".
        QCOMPARE(rig.markers.markers()[0].frequencyHz, 433e6);
        QCOMPARE(edit->text(), QStringLiteral("433.000000 MHz"));
        edit->setText(QStringLiteral("100k"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Below 1 MHz the field changes to kHz with three decimals: "100k" is 100000 Hz and shows
        // as 100.000 kHz.
        QCOMPARE(edit->text(), QStringLiteral("100.000 kHz"));
    }

    void deltaOperationsAndSummary()
    {
        Rig rig;
        QVERIFY(rig.open());
        // The stimulus range is the ramp's own, 100 to 110 MHz. The start is thus 100 before "To
        // start" is pressed, and the 106 checked below can only come from the marker.
        rig.models.stimulus.setSweepRange(100, 110);
        rig.feed(rampSweep(11));
        rig.page.deltaRefButton()->click();
        QCOMPARE(rig.markers.deltaReference(), 0);
        QCOMPARE(rig.markerButton(0)->text(), QStringLiteral("\u03941"));
        QVERIFY(rig.page.deltaRefButton()->isChecked());
        QTest::mouseClick(rig.markerButton(1), Qt::LeftButton);
        // The button is checked only while the selected marker is the reference. M2 is selected
        // now and M1 remains the reference, so it shows unchecked.
        QVERIFY(!rig.page.deltaRefButton()->isChecked());
        // M2 comes on at index 5, the same point as M1. One step up puts it at 106 MHz, which
        // gives the 1.000 MHz difference in the summary.
        rig.page.stepUpButton()->click();
        // The summary: the selected marker's row, a line per trace column.
        const QString summary = rig.page.markerSummaryLabel()->text();
        QVERIFY2(summary.startsWith(QStringLiteral("<span style=\"font-weight:600\">M2</span>&nbsp;&nbsp;\u0394 1.000 "
                                                   "MHz<br><span style=\"color:")),
                 qPrintable(summary));
        // One break comes before each trace line, and three traces are on the charts by default.
        QCOMPARE(summary.count(QStringLiteral("<br>")), 3);
        // "To start" on M2 at 106 MHz.
        rig.page.operationButtons()[0]->click();
        QCOMPARE(rig.models.stimulus.startMHz(), 106.0);
        // With every marker off there is nothing to refer to: the summary empties, the reference
        // goes back to -1 and M1's button drops its delta label.
        rig.page.allOffButton()->click();
        QVERIFY(rig.page.markerSummaryLabel()->text().isEmpty());
        QCOMPARE(rig.markers.deltaReference(), -1);
        QCOMPARE(rig.markerButton(0)->text(), QStringLiteral("M1"));
    }

    // The selected marker's row is readable in the dark theme: its label and
    // every value in its trace's colour stand out from the row's background.
    void selectedRowReadableInDark()
    {
        setUiTheme(Theme::Dark);
        QWidget column;
        QWidget anchor;
        ReadoutPanels panels(&column, &anchor);
        QList<TraceSettings> traces;
        // Gives each palette colour a trace of its own, so one table row puts them all on the
        // selected background.
        for (const QString &colour : defaultTracePalette()) {
            TraceSettings t;
            t.chart = 0;
            t.colour = QColor(colour);
            traces.append(t);
        }
        QList<MarkerState> markers(8);
        markers[0].on = true;
        markers[0].frequencyHz = 103e6;
        panels.showMarkerTable(buildMarkerTable(rampSweep(11), markers, 0, 0, traces, {}, 0));
        QTableWidget *view = panels.markerTable();
        QCOMPARE(view->rowCount(), 1);
        // The number and frequency columns come first, then one column per trace.
        QCOMPARE(view->columnCount(), 2 + traces.size());
        const QColor background = view->item(0, 0)->background().color();
        // The contrast is computed from the row's colour alone. That holds only if the row is
        // opaque, since a translucent one would blend with what lies beneath.
        QCOMPARE(background.alpha(), 255);
        QVERIFY(contrastRatio(background, uiPalette()[UiColour::FieldBg]) > 1.2);
        for (int c = 0; c < view->columnCount(); ++c) {
            const QColor text = view->item(0, c)->foreground().color();
            QVERIFY2(contrastRatio(text, background) >= 3.0,
                     qPrintable(QString::number(c) + QLatin1Char(' ') + text.name()));
        }
        // The theme outlives the test and cleanup() resets only the language, so Auto is put back
        // here for the tests that follow.
        setUiTheme(Theme::Auto);
    }

    void markerTablePanel()
    {
        QWidget column;
        QWidget anchor;
        ReadoutPanels panels(&column, &anchor);
        QSignalSpy clicked(&panels, &ReadoutPanels::markerRowClicked);
        const QColor yellow(232, 197, 71);
        TraceSettings t1;
        t1.chart = 0;
        t1.colour = yellow;
        // The second trace differs in parameter and format, 1 and 1, which the header's tooltip
        // below names as S21 and PHASE.
        TraceSettings t2 = t1;
        t2.sParam = 1;
        t2.format = 1;
        QList<MarkerState> markers(8);
        markers[0].on = true;
        markers[0].frequencyHz = 103e6;
        markers[2].on = true;
        markers[2].frequencyHz = 105e6;
        // M3 is selected (index 2) and M1 is the delta reference (index 0).
        const MarkerTable table = buildMarkerTable(rampSweep(11), markers, 2, 0, {t1, t2}, {}, 0);
        panels.showMarkerTable(table);
        QTableWidget *view = panels.markerTable();
        QCOMPARE(view->columnCount(), 4);
        // Only the two markers that are on get a row, so M3 is in row 1 although its index is 2.
        QCOMPARE(view->rowCount(), 2);
        QCOMPARE(view->horizontalHeaderItem(0)->text(), QStringLiteral("#"));
        QCOMPARE(view->horizontalHeaderItem(2)->text(), QStringLiteral("TR1 S11"));
        QCOMPARE(view->horizontalHeaderItem(3)->toolTip(), QStringLiteral("TR2 S21 PHASE"));
        QCOMPARE(view->item(1, 0)->text(), QStringLiteral("M3"));
        // The reference is at 103 MHz and M3 at 105 MHz, so the frequency cell shows the
        // difference of 2.000 MHz.
        QCOMPARE(view->item(1, 1)->text(), QStringLiteral("\u0394 2.000 MHz"));
        QCOMPARE(view->item(1, 2)->foreground().color(), themedTraceColor(yellow));
        // The selected marker's row stands out; the others are transparent.
        QCOMPARE(view->item(1, 0)->background().color(), uiThemeIsDark() ? QColor(44, 54, 92) : QColor(216, 228, 255));
        QCOMPARE(view->item(0, 3)->background().color().alpha(), 0);
        auto *header = static_cast<TraceHeader *>(view->horizontalHeader());
        // The colours are keyed by table column, so TR1 is under 2; the frequency column belongs
        // to no trace and has none.
        QCOMPARE(header->sectionColours.value(2), themedTraceColor(yellow));
        QVERIFY(!header->sectionColours.contains(1));
        bool titled = false;
        for (QLabel *l : panels.markersPanel()->findChildren<QLabel *>())
            titled = titled || l->text() == QStringLiteral("Markers \u00B7 \u0394 M1");
        QVERIFY(titled);
        // An item view takes its mouse events on the viewport, and visualItemRect() is in viewport
        // coordinates, so the click goes there and not to the table itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1, 1)).center());
        QCOMPARE(clicked.count(), 1);
        // The signal carries the table row, 1, and not the marker's index, which is 2 for M3.
        QCOMPARE(clicked.at(0).at(0).toInt(), 1);

        // An empty sweep keeps the header and drops the rows and the title's delta.
        panels.showMarkerTable(buildMarkerTable({}, markers, 2, 0, {t1, t2}, {}, 0));
        QCOMPARE(view->rowCount(), 0);
        QCOMPARE(view->columnCount(), 4);
        // The flag is still true from the first title check and would let this one pass unseen.
        titled = false;
        for (QLabel *l : panels.markersPanel()->findChildren<QLabel *>())
            titled = titled || l->text() == QStringLiteral("Markers");
        QVERIFY(titled);
    }

    // The table's headers and its "nothing found" note, and the Analysis
    // text, are kept as the models said them: a language switch (the walk,
    // then LanguageChange, as the window does it) shows them in the new
    // language and back again, without a new sweep.
    void readoutsFollowTheLanguage()
    {
        QWidget column;
        QWidget anchor;
        ReadoutPanels panels(&column, &anchor);
        TraceSettings t1;
        t1.chart = 0;
        QList<MarkerState> markers(8);
        markers[0].on = true;
        markers[0].frequencyHz = 103e6;
        markers[0].tracking = MarkerSearchMode::PeakRight;
        // The miss is set by hand, since buildMarkerTable() is given finished marker states and
        // the panel only has to show the note. The marker keeps its 103 MHz.
        markers[0].searchMissed = true;
        const QList<SweepPoint> sweep = rampSweep(11);
        panels.showMarkerTable(buildMarkerTable(sweep, markers, 0, -1, {t1}, {}, 0));
        panels.setMeasureText(analysisText(sweep, AnalysisMode::Off, 0.66, std::nan("")));
        QTableWidget *view = panels.markerTable();
        QPlainTextEdit *analysis = panels.measureView();
        const QString english = analysis->toPlainText();
        QVERIFY2(english.startsWith(QStringLiteral("Best match: ")), qPrintable(english));
        QCOMPARE(view->horizontalHeaderItem(1)->text(), QStringLiteral("Frequency"));
        QCOMPARE(view->item(0, 1)->text(), QStringLiteral("103.000000 MHz \u00B7 nothing found"));

        // sendEvent() delivers at once, so the checks after each switch already see the result,
        // and the event may live on the stack; a posted one would have to be allocated.
        const auto switchTo = [&column](int language) {
            setUiLanguageId(language);
            retranslateWidgets(&column);
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(&column, &change);
        };
        switchTo(uiLanguageFromCode(QStringLiteral("de")));
        QCOMPARE(view->horizontalHeaderItem(0)->text(), QStringLiteral("#"));
        QCOMPARE(view->horizontalHeaderItem(1)->text(), QStringLiteral("Frequenz"));
        QCOMPARE(view->horizontalHeaderItem(2)->text(), QStringLiteral("TR1 S11"));
        QCOMPARE(view->item(0, 1)->text(), QStringLiteral("103.000000 MHz \u00B7 nichts gefunden"));
        QVERIFY2(analysis->toPlainText().startsWith(QStringLiteral("Beste Anpassung: ")),
                 qPrintable(analysis->toPlainText()));
        // Comparing the number of line breaks shows that the translation neither dropped nor added
        // a line, without fixing every German text.
        QCOMPARE(analysis->toPlainText().count(QLatin1Char('\n')), english.count(QLatin1Char('\n')));
        switchTo(0);
        QCOMPARE(view->horizontalHeaderItem(1)->text(), QStringLiteral("Frequency"));
        QCOMPARE(view->item(0, 1)->text(), QStringLiteral("103.000000 MHz \u00B7 nothing found"));
        QCOMPARE(analysis->toPlainText(), english);
    }

    // The summary of a marker whose search found nothing carries the note in
    // the language of the moment.
    void summaryFollowsTheLanguage()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.models.stimulus.setSweepRange(100, 110);
        rig.feed(rampSweep(11));
        QTest::mouseClick(rig.markerButton(0), Qt::LeftButton);
        // The ramp rises to its very end, so there is no peak to the right of M1 and the search
        // must miss. The second feed() lets the tracking run on a new sweep.
        rig.markers.setSelectedTracking(MarkerSearchMode::PeakRight);
        rig.feed(rampSweep(11));
        QVERIFY(rig.markers.markers()[0].searchMissed);
        QLabel *summary = rig.page.markerSummaryLabel();
        QVERIFY2(summary->text().contains(QStringLiteral(" \u00B7 nothing found")), qPrintable(summary->text()));
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("de")));
        QEvent change(QEvent::LanguageChange);
        // Only the event is sent here, without the walk over the widgets, so the page must rebuild
        // its composed summary when the event arrives.
        QCoreApplication::sendEvent(&rig.page, &change);
        QVERIFY2(summary->text().contains(QStringLiteral(" \u00B7 nichts gefunden")), qPrintable(summary->text()));
        setUiLanguageId(0);
        QCoreApplication::sendEvent(&rig.page, &change);
        QVERIFY2(summary->text().contains(QStringLiteral(" \u00B7 nothing found")), qPrintable(summary->text()));
    }

    // A table of the same shape is written into the cells it has: the texts
    // and the selected row's colours follow every update, and the columns
    // widen for longer texts and narrow again for shorter ones, once the
    // view has laid out. A row more gets cells of its own.
    void markerTableUpdatedInPlace()
    {
        QWidget column;
        QWidget anchor;
        ReadoutPanels panels(&column, &anchor);
        column.resize(900, 300);
        column.show();
        // Builds the table by hand instead of from a sweep, so each test step sets the exact cell
        // texts, and with them the column's width. Row r is marker r + 1 at 100 + r MHz.
        auto tableOf = [](const QStringList &values, int selected) {
            MarkerTable table;
            table.headers = {QStringLiteral("#"), QStringLiteral("Frequency"), QStringLiteral("TR1 S11")};
            table.traceColumns = {MarkerTableColumn{0, QStringLiteral("TR1 S11 LOGMAG"), QColor(232, 197, 71)}};
            for (int r = 0; r < values.size(); ++r) {
                MarkerTableRow row;
                row.marker = r;
                row.selected = r == selected;
                row.cells = {QStringLiteral("M%1").arg(r + 1), QStringLiteral("%1.000 MHz").arg(100 + r), values[r]};
                table.rows.append(row);
            }
            return table;
        };
        QTableWidget *view = panels.markerTable();
        const QColor selectedColour = uiThemeIsDark() ? QColor(44, 54, 92) : QColor(216, 228, 255);
        panels.showMarkerTable(tableOf({QStringLiteral("-3.0 dB"), QStringLiteral("-4.0 dB")}, 0));
        // Column widths are settled when the view lays out, after showMarkerTable() has returned,
        // so this check and the later width checks poll instead of looking once.
        QTRY_VERIFY(view->columnWidth(2) > 0);
        const int shortWidth = view->columnWidth(2);
        QTableWidgetItem *const cell = view->item(1, 2);

        const QString longText = QStringLiteral("-123456.789012 dB");
        panels.showMarkerTable(tableOf({QStringLiteral("-3.5 dB"), longText}, 1));
        QCOMPARE(view->rowCount(), 2);
        // The same item pointer as before the update proves that the cell was rewritten and not
        // replaced.
        QCOMPARE(view->item(1, 2), cell);
        QCOMPARE(view->item(0, 2)->text(), QStringLiteral("-3.5 dB"));
        QCOMPARE(view->item(1, 2)->text(), longText);
        QCOMPARE(view->item(1, 0)->background().color(), selectedColour);
        // Row 0 was the selected one in the first table, so its background must be cleared and not
        // merely set on the new row.
        QCOMPARE(view->item(0, 0)->background().color().alpha(), 0);
        QTRY_VERIFY(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(longText));
        QVERIFY(view->columnWidth(2) > shortWidth);

        panels.showMarkerTable(
            tableOf({QStringLiteral("-3.0 dB"), QStringLiteral("-4.0 dB"), QStringLiteral("-5.0 dB")}, 2));
        QCOMPARE(view->rowCount(), 3);
        QCOMPARE(view->item(1, 2)->text(), QStringLiteral("-4.0 dB"));
        QCOMPARE(view->item(2, 0)->text(), QStringLiteral("M3"));
        QCOMPARE(view->item(2, 2)->text(), QStringLiteral("-5.0 dB"));
        QCOMPARE(view->item(2, 2)->foreground().color(), themedTraceColor(QColor(232, 197, 71)));
        QCOMPARE(view->item(2, 1)->background().color(), selectedColour);
        QCOMPARE(view->item(1, 1)->background().color().alpha(), 0);
        // The texts are again as short as in the first table, so the width must return to the one
        // measured then. A column that could only grow would stay at the long text's width.
        QTRY_COMPARE(view->columnWidth(2), shortWidth);
    }
};

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMarkersPage)
#include "tst_markerspage.moc"
