// Settings profiles in the whole window, offscreen: a profile applied through
// the profile model shows on every page (one table row per field, widgets
// hidden for the family included) and is collected back unchanged; "Reset all
// settings" from the Files page; a settings file exported and imported through
// the Files page's buttons.
#include "app/chartgrid.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/calibratepage.h"
#include "app/pages/devicepage.h"
#include "app/pages/displaypage.h"
#include "app/pages/filespage.h"
#include "app/pages/markerspage.h"
#include "app/pages/measurepage.h"
#include "app/pages/stimuluspage.h"
#include "app/readoutpanels.h"
#include "app/savednotice.h"
#include "app/windowpages.h"
#include "calibration/calslotjson.h"
#include "charts/chartlayouts.h"
#include "charts/chartpane.h"
#include "charts/smithchart.h"
#include "core/traceformat.h"
#include "core/valuetext.h"
#include "i18n/uitr.h"
#include "tests/app/profilewindowtesting.h"
#include "tests/support/scriptedprompts.h"
#include "ui/panelhost.h"
#include "ui/scalespinbox.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/storage/settingsstore.h"
#include "workflow/windowmodels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

namespace {

using namespace profiletesting;

// Returns the first pane that is a Smith chart outright, or null if the layout shows none, so
// callers test the result before using it. A rectangular chart with a Smith overlay does not
// count: once the "slotArr" row has turned chart 1 into one, the pane found has to come from
// another slot.
ChartPane *smithPane(MainWindow &w)
{
    for (ChartPane *pane : w.chartGrid()->chartPanes()) {
        if (pane->isSmithPane())
            return pane;
    }
    return nullptr;
}

// Finds a control by its exact tooltip. The search goes through all levels below the parent and
// takes the first match of type T, so a widget of another class with the same tip does not get in
// the way. Null means no match.
template <typename T>
T *childWithTip(QWidget *parent, const QString &tip)
{
    for (T *child : parent->findChildren<T *>()) {
        if (child->toolTip() == tip)
            return child;
    }
    return nullptr;
}

// The points an editor of the Measure page shows: (MHz, value) per row.
QList<QPair<double, double>> editorPoints(QVBoxLayout *rows)
{
    QList<QPair<double, double>> points;
    for (int i = 0; i < rows->count(); ++i) {
        // A layout item that holds a spacer or a nested layout has no widget, hence the null test
        // on the next line.
        QWidget *row = rows->itemAt(i)->widget();
        const QList<QDoubleSpinBox *> spins = row ? row->findChildren<QDoubleSpinBox *>() : QList<QDoubleSpinBox *>();
        // A limit point is a row with exactly two spin boxes, the frequency first and the value
        // second in child order. Rows of another make-up are skipped, so an empty editor gives an
        // empty list.
        if (spins.size() == 2)
            points.append({spins[0]->value(), spins[1]->value()});
    }
    return points;
}

// Brings a profile's limit line into the form editorPoints() returns, so the two lists can be
// compared directly. Profiles hold limit frequencies in Hz and the editor shows MHz: {200e6, -6.5}
// becomes (200, -6.5). The table's frequencies are whole megahertz, so the division leaves no
// rounding error to upset the comparison.
QList<QPair<double, double>> linePoints(const LimitLine &line)
{
    QList<QPair<double, double>> points;
    for (const LimitPoint &p : line)
        points.append({p.frequencyHz / 1e6, p.value});
    return points;
}

using Edit = std::function<void(SettingsProfile &)>;
// Checks that the window's widgets show the profile's field.
using Check = std::function<void(MainWindow &, const SettingsProfile &)>;

// Ties one change of a profile to the proof that the window shows it. The edit touches only the
// profile and the check only reads the window, so several edits can be stacked on one profile
// before it is applied once and all their checks run.
struct FieldRow {
    // Serves as the Qt Test row tag and as the failure message when the row's check fails inside a
    // combined run.
    const char *name;
    // May run on a profile that earlier rows have already changed, so rows with withAll set must
    // not undo each other's values.
    Edit edit;
    Check check;
    // Part of the row that changes every field at once.
    bool withAll = true;
};

// One row per field of the profile; `dir` is a writable folder for auto-save.
QList<FieldRow> fieldRows(const QString &dir)
{
    // The position in this list is the row's identity: the test data hold indexes into it. The
    // values differ from those of a freshly loaded profile, which applyThenCollect() verifies
    // before it applies them.
    return {
        {"startMHz", [](SettingsProfile &p) { p.startMHz = 123.5; },
         [](MainWindow &w, const SettingsProfile &p) {
             // For doubles QCOMPARE allows a tiny relative error. On failure it returns from this
             // lambda only, not from the test function, so the caller has to ask afterwards
             // whether the check failed. The same holds for every check below.
             QCOMPARE(w.pages().stimulusPage()->startSpin()->value(), p.startMHz);
         }},
        {"stopMHz", [](SettingsProfile &p) { p.stopMHz = 2500.0; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().stimulusPage()->stopSpin()->value(), p.stopMHz);
         }},
        {"points", [](SettingsProfile &p) { p.points = 401; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().stimulusPage()->pointsSpin()->value(), p.points);
         }},
        {"mode", [](SettingsProfile &p) { p.mode = 1; },
         [](MainWindow &w, const SettingsProfile &p) {
             // The choice is read from the item's data rather than its index or text, so the check
             // does not depend on the order of the items or on the language.
             QCOMPARE(w.pages().stimulusPage()->sweepModeCombo()->currentData().toInt(), p.mode);
         }},
        {"avg", [](SettingsProfile &p) { p.avg = 4; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().stimulusPage()->averagingCombo()->currentData().toInt(), p.avg);
         }},
        {"cwMHz", [](SettingsProfile &p) { p.cwMHz = 250.0; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().stimulusPage()->cwSpin()->value(), p.cwMHz);
         }},
        // A CW sweep starts and stops at its frequency.
        {"mode CW",
         [](SettingsProfile &p) {
             // Would overwrite the mode 1, 123.5 MHz, 2500 MHz and 250 MHz set by the rows above,
             // so this row is kept out of the combined run by the false at its end.
             p.mode = 2;
             p.cwMHz = p.startMHz = p.stopMHz = 1250.0;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().stimulusPage()->sweepModeCombo()->currentData().toInt(), p.mode);
             QCOMPARE(w.pages().stimulusPage()->cwSpin()->value(), p.cwMHz);
             // isHidden() tells whether the field itself was hidden, while isVisible() would also
             // be false when another page is in front.
             QVERIFY(!w.pages().stimulusPage()->cwSpin()->isHidden());
             QCOMPARE(w.pages().stimulusPage()->startSpin()->value(), p.cwMHz);
         },
         false},
        {"tamsPower", [](SettingsProfile &p) { p.tamsPower = 2; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->tamsPowerCombo()->currentData().toInt(), p.tamsPower);
         }},
        // No Tamsel has offered a bandwidth yet: the profile's becomes an item.
        {"tamsIfBandwidthHz", [](SettingsProfile &p) { p.tamsIfBandwidthHz = 5000; },
         [](MainWindow &w, const SettingsProfile &p) {
             QComboBox *combo = w.pages().devicePage()->tamsIfBandwidthCombo();
             // The added item needs both parts: the number in its data, which is what the choice
             // is read from, and a label written like any other frequency.
             QCOMPARE(combo->currentData().toInt(), p.tamsIfBandwidthHz);
             QCOMPARE(combo->currentText(), formatFrequency(p.tamsIfBandwidthHz, 6));
         }},
        {"orvaPowerLf", [](SettingsProfile &p) { p.orvaPowerLf = 2; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->orvaPowerLfCombo()->currentData().toInt(), p.orvaPowerLf);
         }},
        {"orvaPowerHf", [](SettingsProfile &p) { p.orvaPowerHf = 0; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->orvaPowerHfCombo()->currentData().toInt(), p.orvaPowerHf);
         }},
        {"orvaChannels", [](SettingsProfile &p) { p.orvaChannels = 2; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->orvaChannelsCombo()->currentData().toInt(), p.orvaChannels);
         }},
        {"orvaIfAverage", [](SettingsProfile &p) { p.orvaIfAverage = 16; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->ifAverageCombo()->currentData().toInt(), p.orvaIfAverage);
         }},
        {"keldPowerDbm", [](SettingsProfile &p) { p.keldPowerDbm = -23.5; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().devicePage()->keldPowerSpin()->value(), p.keldPowerDbm);
         }},
        {"keldIfBandwidthHz", [](SettingsProfile &p) { p.keldIfBandwidthHz = 300; },
         [](MainWindow &w, const SettingsProfile &p) {
             QComboBox *combo = w.pages().devicePage()->keldIfBandwidthCombo();
             QCOMPARE(combo->currentData().toInt(), p.keldIfBandwidthHz);
             QCOMPARE(combo->currentText(), formatFrequency(p.keldIfBandwidthHz, 6));
         }},
        // TR6, S11 Smith, joins chart 1: a rectangular chart with a Smith overlay.
        {"slotArr",
         [](SettingsProfile &p) {
             // Indexes count from zero: traces[5] is TR6 and chart 0 is chart 1. The slot's kind
             // is changed along with the trace, so the profile describes the mixed chart that
             // results.
             p.traces[5].chart = 0;
             p.slotArr[0] = ChartKind::RectangularSmith;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.chartGrid()->chartSlotKinds(), p.slotArr);
             // Walks the slots the layout can use, including those left empty. A slot without a
             // pane is right only if its kind is None, and the test for that comes before the pane
             // is used.
             for (int slot = 0; slot < chartLayoutSlotLimit(p.layout); ++slot) {
                 ChartPane *pane = paneOfSlot(w, slot);
                 QCOMPARE(pane != nullptr, p.slotArr[slot] != ChartKind::None);
                 if (!pane)
                     continue;
                 // Together with the next line this separates three kinds: Smith is a Smith pane
                 // without an overlay, RectangularSmith is an ordinary pane with one, and
                 // Rectangular is neither.
                 QCOMPARE(pane->isSmithPane(), p.slotArr[slot] == ChartKind::Smith);
                 QCOMPARE(pane->smithOverlayLayer() != nullptr, p.slotArr[slot] == ChartKind::RectangularSmith);
             }
         }},
        {"layout",
         [](SettingsProfile &p) {
             // The third slot is given a chart together with the layout, so the number of panes
             // can match what the layout table states for layout 3.
             p.layout = 3;
             p.slotArr[2] = ChartKind::Rectangular;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().displayPage()->layoutCombo()->currentData().toInt(), p.layout);
             QCOMPARE(w.chartGrid()->chartPanes().size(), ::chartLayout(p.layout).charts);
         }},
        // TR2 moves to S21 log magnitude on chart 1 in its own colour.
        {"traces",
         [](SettingsProfile &p) {
             ProfileTraceEntry &e = p.traces[1];
             e.sParam = 1;
             e.format = TraceFormat::LogMag;
             e.chart = 0;
             e.colour = QStringLiteral("#123456");
         },
         [](MainWindow &w, const SettingsProfile &p) {
             DisplayPage *page = w.pages().displayPage();
             // All eight traces are compared, not just the edited TR2, so a change that spills
             // over to a neighbouring row is caught too. The colour is compared as style sheet
             // text, "background:#123456;" for TR2, so its spelling has to survive as well.
             for (int i = 0; i < 8; ++i) {
                 const ProfileTraceEntry &e = p.traces[i];
                 QCOMPARE(page->traceSParamCombos()[i]->currentData().toInt(), e.sParam);
                 QCOMPARE(page->traceFormatCombos()[i]->currentData().toInt(), e.format);
                 QCOMPARE(page->traceChartCombos()[i]->currentData().toInt(), e.chart);
                 QCOMPARE(page->traceColourButtons()[i]->styleSheet(), QStringLiteral("background:%1;").arg(e.colour));
             }
         }},
        // The scale editor shows TR1, the trace being edited.
        {"trace scale",
         [](SettingsProfile &p) {
             ProfileTraceEntry &e = p.traces[0];
             e.perDiv = 5.0;
             e.ref = -20.0;
             e.refPos = 8.0;
             e.autoScale = false;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             DisplayPage *page = w.pages().displayPage();
             QCOMPARE(page->autoScaleCheck()->isChecked(), p.traces[0].autoScale);
             QCOMPARE(page->perDivSpin()->value(), p.traces[0].perDiv);
             QCOMPARE(page->refValueSpin()->value(), p.traces[0].ref);
             QCOMPARE(page->refPosSpin()->value(), p.traces[0].refPos);
         }},
        {"logX", [](SettingsProfile &p) { p.logX = true; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().displayPage()->logFreqCheck()->isChecked(), p.logX);
         }},
        {"smithReadout", [](SettingsProfile &p) { p.smithReadout = SmithReadoutMode::ParallelRPlusJX; },
         [](MainWindow &w, const SettingsProfile &p) {
             // The readout choice and the admittance button sit on the chart, not on a page, so
             // these two rows first need a Smith pane.
             ChartPane *pane = smithPane(w);
             QVERIFY(pane);
             auto *combo = childWithTip<QComboBox>(pane, QStringLiteral("Smith marker readout"));
             QVERIFY(combo);
             QCOMPARE(combo->currentData().toInt(), p.smithReadout);
         }},
        {"smithAdmittance", [](SettingsProfile &p) { p.smithAdmittance = true; },
         [](MainWindow &w, const SettingsProfile &p) {
             ChartPane *pane = smithPane(w);
             QVERIFY(pane);
             auto *button = childWithTip<QToolButton>(pane, QStringLiteral("Show admittance grid"));
             QVERIFY(button);
             // The button's state and the chart's grid are checked separately, since a button can
             // be down without the chart having followed.
             QCOMPARE(button->isChecked(), p.smithAdmittance);
             QCOMPARE(pane->smithChartWidget()->showsAdmittance(), p.smithAdmittance);
         }},
        // M1 (the selected marker) follows TR3 with peak tracking; M3 is on.
        {"markers",
         [](SettingsProfile &p) {
             // Marker frequencies are in Hz, unlike the sweep's MHz. Trace 2 is TR3, and
             // markerOn[2] is M3.
             p.markerHz[0] = 300e6;
             p.markerTrace[0] = 2;
             p.markerTracking[0] = 0;
             p.markerOn[2] = true;
             p.markerHz[2] = 500e6;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             MarkersPage *page = w.pages().markersPage();
             // The page's fields edit the selected marker alone, so only M1's values can be read
             // here. M3 shows through its button.
             QCOMPARE(page->markerEnabledBox()->isChecked(), p.markerOn[0]);
             QCOMPARE(page->markerFrequencyEdit()->text(), formatFrequency(p.markerHz[0], 6));
             QCOMPARE(page->markerTraceCombo()->currentData().toInt(), p.markerTrace[0]);
             QCOMPARE(page->markerTrackingCombo()->currentData().toInt(), p.markerTracking[0]);
             // An off marker's button is dimmed.
             for (int i = 0; i < 8; ++i)
                 QCOMPARE(page->markerButtons()[i]->styleSheet().isEmpty(), p.markerOn[i]);
         }},
        {"deltaRef",
         [](SettingsProfile &p) {
             p.markerOn[1] = true;
             p.markerHz[1] = 200e6;
             p.deltaRef = 0;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             // deltaRef is a marker index, and the button speaks for the selected marker, M1. It
             // is therefore down exactly when the index is 0; with M2 as the reference it would
             // have to be up.
             QCOMPARE(w.pages().markersPage()->deltaRefButton()->isChecked(), p.deltaRef == 0);
         }},
        {"measureMode", [](SettingsProfile &p) { p.measureMode = 3; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().measurePage()->analysisCombo()->currentData().toInt(), p.measureMode);
         }},
        {"vf", [](SettingsProfile &p) { p.vf = 0.8; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().measurePage()->analysisVelocityFactorSpin()->value(), p.vf);
         }},
        {"tsFormat", [](SettingsProfile &p) { p.tsFormat = 2; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().filesPage()->touchstoneFormatCombo()->currentData().toInt(), p.tsFormat);
         }},
        {"prefix", [](SettingsProfile &p) { p.prefix = QStringLiteral("Bench"); },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().filesPage()->filePrefixEdit()->text(), p.prefix);
         }},
        {"limitEnabled", [](SettingsProfile &p) { p.limitEnabled = true; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().measurePage()->limitTestBox()->isChecked(), p.limitEnabled);
         }},
        // TR4, S21 log magnitude on chart 1.
        {"limitTrace", [](SettingsProfile &p) { p.limitTrace = 3; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().measurePage()->limitTraceCombo()->currentData().toInt(), p.limitTrace);
         }},
        {"limitUpper",
         [](SettingsProfile &p) {
             // Both limit lines share one unit. This row and the next both set dB, so they can be
             // applied together.
             p.limitUpper = {{100e6, -3.0}, {200e6, -6.5}};
             p.limitUnit = QStringLiteral("dB");
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(editorPoints(w.pages().measurePage()->upperLimitRows()), linePoints(p.limitUpper));
         }},
        {"limitLower",
         [](SettingsProfile &p) {
             p.limitLower = {{150e6, -40.0}};
             p.limitUnit = QStringLiteral("dB");
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(editorPoints(w.pages().measurePage()->lowerLimitRows()), linePoints(p.limitLower));
         }},
        // Lines entered in degrees stay in degrees over a LOGMAG test trace,
        // and their editor says so.
        {"limitUnit",
         [](SettingsProfile &p) {
             // Replaces the upper line and the shared unit of the two rows above, so it cannot
             // take part in the combined run.
             p.limitUpper = {{100e6, 45.0}};
             p.limitUnit = QStringLiteral("\u00B0");
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.models().limits.linesUnit(), p.limitUnit);
             // The profile has one upper point, so row 0 exists. The size is checked before the
             // second spin box is read.
             const QList<QDoubleSpinBox *> spins =
                 w.pages().measurePage()->upperLimitRows()->itemAt(0)->widget()->findChildren<QDoubleSpinBox *>();
             QCOMPARE(spins.size(), 2);
             // Compares the text, not the value, because the unit appears only there. It also
             // fixes the number's form: 45.0 is shown as 45, without decimals.
             QCOMPARE(spins[1]->text(), QStringLiteral("45 \u00B0"));
         },
         false},
        {"autoSaveDir", [dir](SettingsProfile &p) { p.autoSaveDir = dir; },
         [](MainWindow &w, const SettingsProfile &p) {
             // The label has room for the folder's own name only; the full path is in its tooltip.
             QCOMPARE(w.pages().filesPage()->autoSaveFolderLabel()->text(), QDir(p.autoSaveDir).dirName());
             QCOMPARE(w.pages().filesPage()->autoSaveFolderLabel()->toolTip(), p.autoSaveDir);
         }},
        {"autoSaveOn",
         [dir](SettingsProfile &p) {
             p.autoSaveOn = true;
             // The folder is captured by value. The lambdas outlive the call to fieldRows(), and
             // the callers pass a temporary string, so a captured reference would dangle by the
             // time the edit runs.
             p.autoSaveDir = dir;
         },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().filesPage()->autoSaveBox()->isChecked(), p.autoSaveOn);
         }},
        {"calApply", [](SettingsProfile &p) { p.calApply = false; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().calibratePage()->applyCalibrationBox()->isChecked(), p.calApply);
         }},
        {"calEnhanced", [](SettingsProfile &p) { p.calEnhanced = true; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().calibratePage()->enhancedResponseBox()->isChecked(), p.calEnhanced);
         }},
        // Without an analyser that reports its own calibration the switch
        // holds only until the device controls are refreshed (as a language
        // change does): not with every field.
        {"calDevice", [](SettingsProfile &p) { p.calDevice = true; },
         [](MainWindow &w, const SettingsProfile &p) {
             QCOMPARE(w.pages().calibratePage()->deviceCalibrationBox()->isChecked(), p.calDevice);
         },
         false},
        {"lang", [](SettingsProfile &p) { p.lang = QStringLiteral("de"); },
         [](MainWindow &w, const SettingsProfile &p) {
             // The language can be chosen in two places, on the Files page and in the header bar,
             // and both have to agree with the language actually in force.
             QCOMPARE(w.pages().filesPage()->filesLanguageCombo()->currentData().toString(), p.lang);
             QCOMPARE(w.headerBar()->languageCombo()->currentData().toString(), p.lang);
             QCOMPARE(uiLanguageCode(uiLanguageId()), p.lang);
             // The window's own texts follow, not only the choice.
             QCOMPARE(w.headerBar()->runButton()->text(), QStringLiteral("Ausf\u00FChren"));
         }},
    };
}

} // namespace

// Each test builds its own window, so what one leaves behind can reach the next only through
// QSettings and the process-wide language. The temporary folder is shared by all tests and is
// removed with the object at the end of the run.
class TestProfileWindow : public QObject {
    Q_OBJECT

    QTemporaryDir autoSaveDir;

private slots:
    // Qt Test calls this before every test function and before every data row, so each window
    // starts without stored profiles and in English, whatever the previous row did.
    void init()
    {
        QSettings().clear();
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("en")));
    }

    // Also runs after a failed row, so German set by a test does not outlast it.
    void cleanup() { setUiLanguageId(uiLanguageFromCode(QStringLiteral("en"))); }

    // Each row changes one field of the family's profile as loaded (all rows
    // at once in the last) and applies it to the window with every page
    // built: the page shows the field, and collecting gives the profile back.
    void applyThenCollect_data()
    {
        // The data carry row numbers rather than the edits and checks themselves. The test
        // function builds the table again and looks the rows up, which works because fieldRows()
        // gives the same order each time.
        QTest::addColumn<QList<int>>("rows");
        const QList<FieldRow> rows = fieldRows(autoSaveDir.path());
        QList<int> all;
        for (int i = 0; i < rows.size(); ++i) {
            QTest::newRow(rows[i].name) << QList<int>{i};
            if (rows[i].withAll)
                all << i;
        }
        // Applying the fields together shows up those that disturb each other, which the single
        // rows cannot.
        QTest::newRow("every field") << all;
    }

    void applyThenCollect()
    {
        QFETCH(QList<int>, rows);
        const QList<FieldRow> table = fieldRows(autoSaveDir.path());
        MainWindow w;
        showWindow(w);
        ProfileModel &profiles = w.models().profiles;
        // The starting point is what this window itself collects, so the applied profile differs
        // from it by the row's edits and nothing else.
        const SettingsProfile loaded = profiles.collectSettingsProfile();
        SettingsProfile p = loaded;
        for (int row : rows)
            table[row].edit(p);
        // Guards the table: if an edit set the value already loaded, the page would show it
        // without the profile having been applied, and the row would prove nothing.
        QVERIFY(!profileDiff(p, loaded).isEmpty());

        profiles.applySettingsProfile(p);
        // Gives posted events a turn before the widgets are read, so that updates left to the
        // event loop are not missed.
        QCoreApplication::processEvents();
        for (int row : rows) {
            table[row].check(w, p);
            // Stops at the first failing check and names its row. Without this the loop would
            // carry on, and in the combined run the message would not say which field was wrong.
            if (QTest::currentTestFailed())
                QFAIL(table[row].name);
        }
        // Compares the whole profile, so a field that the row did not touch but that applying it
        // altered fails here.
        COMPARE_PROFILES(profiles.collectSettingsProfile(), p);
    }

    // A swept profile applied while the window sweeps CW gets its own range,
    // not a span around its CW frequency.
    void sweptProfileOverCw()
    {
        MainWindow w;
        ProfileModel &profiles = w.models().profiles;
        const SettingsProfile swept = profiles.collectSettingsProfile();
        SettingsProfile cw = swept;
        cw.mode = 2;
        cw.cwMHz = cw.startMHz = cw.stopMHz = 1250.0;
        profiles.applySettingsProfile(cw);
        // Makes sure the window really is in CW before the swept profile follows. Otherwise the
        // second step would start from the range it is meant to restore.
        COMPARE_PROFILES(profiles.collectSettingsProfile(), cw);
        profiles.applySettingsProfile(swept);
        COMPARE_PROFILES(profiles.collectSettingsProfile(), swept);
        // Had the CW setting held on, the range would lie at or around 1250 MHz instead.
        QCOMPARE(w.pages().stimulusPage()->startSpin()->value(), swept.startMHz);
        QCOMPARE(w.pages().stimulusPage()->stopSpin()->value(), swept.stopMHz);
    }

    // "Reset all settings" with Yes: the family's defaults, but the language,
    // the file prefix and the auto-save folder stay; floating panels dock,
    // the Log hides, continuous sweeping stops, no chart stays maximised and
    // the stored calibration goes. No changes nothing.
    void resetFromFilesPage()
    {
        MainWindow w;
        showWindow(w);
        ScriptedPrompts prompts;
        WindowModels &m = w.models();
        // Must be in place before the first button that asks something, because a real dialog
        // would wait for a user.
        m.setPrompts(&prompts);
        w.connectSimulator();
        // Connecting and sweeping go on in the event loop. The wait ends once the simulator is
        // connected and no sweep is under way, or fails after ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m.connection.connected() && !m.sweep.sweepInFlight(), 10000);
        // Read once the simulator is connected, then used for the calibration key, the expected
        // defaults and the stored profile, so all three concern the same family.
        const int family = StoredFamily::number(m.profiles.activeFamily());
        const QString calibrationKey = QStringLiteral("profiles/activeCalibration/%1").arg(family);

        // The three settings that have to survive get recognisable values first. The language is
        // changed before the prompts, so the expected texts further down go through uiTr() as
        // well.
        w.models().choices.setLanguage(QStringLiteral("de"));
        w.pages().filesPage()->filePrefixEdit()->setText(QStringLiteral("Bench"));
        // The answer is queued before the click, because the button asks for the folder while the
        // click is being handled.
        prompts.queueFileName(autoSaveDir.path());
        w.pages().filesPage()->folderButton()->click();
        // Stands for the settings that have to go back to their defaults: 401 must outlast the
        // refused reset and vanish with the accepted one.
        w.pages().stimulusPage()->pointsSpin()->setValue(401);
        UiText error;
        QVERIFY2(m.calibration.applySlotObject(solvableSlotObject(), StoredFamily::fromNumber(family), &error),
                 qPrintable(uiTrText(error)));
        // Writes the state out now, so the calibration key is known to exist. Its absence at the
        // end then means that the reset removed it.
        m.profiles.saveProfileState();
        QVERIFY(QSettings().contains(calibrationKey));
        ReadoutPanels *panels = w.readoutPanels();
        // The Log is shown before it is made to float, so its panel is visible on its own when the
        // reset has to dock and hide it.
        w.showLogAction()->setChecked(true);
        panels->markersPanel()->setFloating(true);
        panels->logPanel()->setFloating(true);
        QVERIFY(panels->logPanel()->isVisible());
        w.chartGrid()->chartPanes().first()->maximizeTool()->click();
        // Slots count from zero, so the first pane maximised reads 0. After the reset -1 stands
        // for none.
        QCOMPARE(w.chartGrid()->maximizedSlot(), 0);
        w.headerBar()->runButton()->click();
        QVERIFY(m.sweep.continuousMode());

        // No answer is a No.
        w.pages().filesPage()->resetSettingsButton()->click();
        // Shows that the question was really asked and found no queued answer, so the unchanged
        // settings below are due to the refusal and not to a button that did nothing.
        QCOMPARE(prompts.unanswered(), 1);
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Question);
        QCOMPARE(prompts.asked().last().title, uiTr(QStringLiteral("Reset all settings")));
        QCOMPARE(prompts.asked().last().text, uiTr(QStringLiteral("Reset settings for this VNA profile?")));
        QCOMPARE(m.stimulus.points(), 401);
        QVERIFY(m.sweep.continuousMode());
        QVERIFY(panels->markersPanel()->isFloating());

        prompts.queueAnswer(true);
        w.pages().filesPage()->resetSettingsButton()->click();
        // The queued Yes has been used up, so the button asked again this time.
        QCOMPARE(prompts.pendingAnswers(), 0);
        // The model and the spin box are checked one after the other, as either could keep 401 on
        // its own.
        QCOMPARE(m.stimulus.points(), settingsProfileDefaults(StoredFamily::fromNumber(family)).points);
        QCOMPARE(w.pages().stimulusPage()->pointsSpin()->value(),
                 settingsProfileDefaults(StoredFamily::fromNumber(family)).points);
        QCOMPARE(m.session.uiLanguage, QStringLiteral("de"));
        QCOMPARE(w.pages().filesPage()->filesLanguageCombo()->currentData().toString(), QStringLiteral("de"));
        QCOMPARE(w.pages().filesPage()->filePrefixEdit()->text(), QStringLiteral("Bench"));
        QCOMPARE(w.pages().filesPage()->autoSaveFolderLabel()->toolTip(), autoSaveDir.path());
        QVERIFY(!panels->markersPanel()->isFloating());
        QVERIFY(!panels->logPanel()->isFloating());
        // The Log's state appears in three places, the panel, the menu action and the Device
        // page's box, and all of them have to follow.
        QVERIFY(panels->logPanel()->isHidden());
        QVERIFY(!w.showLogAction()->isChecked());
        QVERIFY(!w.pages().devicePage()->showLogCheck()->isChecked());
        QVERIFY(!m.sweep.continuousMode());
        QVERIFY(!w.headerBar()->runButton()->isChecked());
        QCOMPARE(w.chartGrid()->maximizedSlot(), -1);
        // Clearing the maximised slot is not enough; the panes have to be shown again as well.
        for (ChartPane *pane : w.chartGrid()->chartPanes())
            QVERIFY(!pane->isHidden());
        // The calibration has to go both from the running session and from the settings, or it
        // could return with the next start.
        QVERIFY(!m.calibration.applied().calApplied());
        QVERIFY(!QSettings().contains(calibrationKey));
        // Reads the stored bytes directly instead of asking the model, so this shows what a later
        // start would find: the default number of points beside the kept prefix.
        const SettingsProfile stored =
            readSettingsStore(QSettings().value("profiles/store").toByteArray(), defaultSettingsProfile())
                .profiles.value(StoredFamily::fromNumber(family));
        QCOMPARE(stored.points, settingsProfileDefaults(StoredFamily::fromNumber(family)).points);
        QCOMPARE(stored.prefix, QStringLiteral("Bench"));
    }

    // "Export settings..." writes the profile the window shows and says where;
    // "Import settings..." of that file brings it back; a file that cannot be
    // read warns and changes nothing.
    void exportThenImport()
    {
        MainWindow w;
        showWindow(w);
        ScriptedPrompts prompts;
        ProfileModel &profiles = w.models().profiles;
        w.models().setPrompts(&prompts);
        const SettingsProfile loaded = profiles.collectSettingsProfile();
        // Carries the same combined edits as the "every field" row, so the file has to hold each
        // of those fields for the import to give them back.
        SettingsProfile p = loaded;
        for (const FieldRow &row : fieldRows(autoSaveDir.path())) {
            if (row.withAll)
                row.edit(p);
        }
        profiles.applySettingsProfile(p);

        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("bench.json"));
        prompts.queueFileName(path);
        w.pages().filesPage()->exportSettingsButton()->click();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::SaveFile);
        // For a save prompt this is the suggested file name; the path queued above is the answer
        // to it.
        QCOMPARE(prompts.asked().last().path, QStringLiteral("Pelorix-settings.json"));
        QCOMPARE(prompts.asked().last().filter, QStringLiteral("JSON (*.json)"));
        QVERIFY(QFile::exists(path));
        QLabel *toast = w.savedToast();
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->text(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(path));

        // Another window, as on another computer.
        QSettings().clear();
        MainWindow other;
        showWindow(other);
        other.models().setPrompts(&prompts);
        ProfileModel &otherProfiles = other.models().profiles;
        // The new window is back at the profile the first one began with, so whatever differs
        // after the import can only have come from the file.
        COMPARE_PROFILES(otherProfiles.collectSettingsProfile(), loaded);
        // This file is never created in the temporary folder, so opening it has to fail.
        prompts.queueFileName(QDir(dir.path()).filePath(QStringLiteral("missing.json")));
        other.pages().filesPage()->importSettingsButton()->click();
        // The prompts object keeps one history for both windows, and last() is the newest entry.
        // Here the warning came after the file question.
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QVERIFY(!prompts.asked().last().text.isEmpty());
        COMPARE_PROFILES(otherProfiles.collectSettingsProfile(), loaded);

        prompts.queueFileName(path);
        other.pages().filesPage()->importSettingsButton()->click();
        // The file question is the newest entry this time, so no warning followed it and the file
        // was accepted.
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::OpenFile);
        COMPARE_PROFILES(otherProfiles.collectSettingsProfile(), p);
        // Two fields are also read from the pages, to show that the import reached the widgets and
        // not just the model.
        QCOMPARE(other.pages().stimulusPage()->pointsSpin()->value(), p.points);
        QCOMPARE(other.pages().filesPage()->filePrefixEdit()->text(), p.prefix);
    }
};

// Creates the application object that widgets need and runs the private slots. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file rather than a
// header.
QTEST_MAIN(TestProfileWindow)
#include "tst_profilewindow.moc"
