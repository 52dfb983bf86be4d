// The Display page over a display model: the widgets as built, the trace
// rows refilled from the model after an edit, the scale boxes with every
// format's magnitudes, the memory controls, reference rows, the time-domain
// Y-axis rule, the layout and the chart choices a smaller layout keeps, and
// buttons that never take Enter.
#include "app/pages/displaypage.h"
#include "core/traceformat.h"
#include "tests/support/scriptedprompts.h"
#include "ui/scalespinbox.h"
#include "workflow/models/displaymodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList itemTexts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemText(i));
    return out;
}

QList<int> itemData(const QComboBox *combo)
{
    QList<int> out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemData(i).toInt());
    return out;
}

// Chooses by item data, so a test does not depend on where an item stands. Data of -1, as for "No
// memory", is found like any other; data that is absent gives index -1 and clears the selection.
void choose(QComboBox *combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

// Types into a spin box as the user does and finishes with Enter.
void typeInto(QAbstractSpinBox *spin, const QString &text)
{
    // QAbstractSpinBox keeps its line edit protected, so it is found as a child. Selecting its
    // text makes the first key replace the old value, and Return ends the edit, which boxes
    // without keyboard tracking wait for.
    spin->setFocus();
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

// Points at 1 MHz, 2 MHz and so on, with one fixed S11. The memory test needs a sweep that is not
// empty and does not look at its values.
QList<SweepPoint> sweepOf(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = 1e6 * (i + 1);
        p.s11 = {0.5, 0.1};
        out.append(p);
    }
    return out;
}

} // namespace

// Each test declares its model before its page. The page holds the model's address, and locals are
// destroyed in reverse order, so the model outlives it. Checks written with QTRY allow for changes
// that arrive through the event loop; plain ones expect the result at once.
class TestDisplayPage : public QObject {
    Q_OBJECT

private slots:
    void builtFromTheModel()
    {
        DisplayModel model;
        // Changed before the page is built, so the red button below can only have come from the
        // model, not from a default colour.
        model.traces[1].colour = QColor(255, 0, 0);
        DisplayPage page(&model, 1);
        QCOMPARE(page.layoutCombo()->count(), 8);
        // The item data is the layout's index, and layout 1 has two charts. This is why the chart
        // combos below offer 0 and 1, with -1 besides.
        QCOMPARE(page.layoutCombo()->currentData().toInt(), 1);
        QCOMPARE(page.layoutCombo()->itemText(7), QStringLiteral("Four charts (2x2)"));
        QVERIFY(!page.layoutCombo()->itemIcon(3).isNull());
        QCOMPARE(page.traceButtons().size(), 8);
        QVERIFY(page.traceButtons()[0]->isChecked());
        QVERIFY(!page.traceButtons()[1]->isChecked());
        QCOMPARE(page.traceButtons()[7]->text(), QStringLiteral("TR8"));
        QCOMPARE(itemTexts(page.traceSParamCombos()[0]), (QStringList{"S11", "S21", "S12", "S22"}));
        QCOMPARE(page.traceSParamCombos()[3]->currentData().toInt(), model.traces[3].sParam);
        // The first trace is offered one format fewer than exist, since the list depends on the
        // S-parameter. sParamRowRefills shows it: SWR is missing for S21, while Gain is there.
        QCOMPARE(page.traceFormatCombos()[0]->count(), TraceFormat::Count - 1);
        QCOMPARE(page.traceFormatCombos()[1]->currentData().toInt(), model.traces[1].format);
        QCOMPARE(itemData(page.traceChartCombos()[0]), (QList<int>{-1, 0, 1}));
        QCOMPARE(page.traceColourButtons()[1]->styleSheet(), QStringLiteral("background:#ff0000;"));
        QCOMPARE(page.traceColourButtons()[1]->toolTip(), QStringLiteral("Trace colour"));
        QCOMPARE(page.scaleTitleLabel()->text(), QStringLiteral("Scale \u2014 TR1"));
        QCOMPARE(page.perDivLabel()->text(), QStringLiteral("Scale/div dB"));
        QCOMPARE(page.refValueLabel()->text(), QStringLiteral("Ref value dB"));
        for (QAbstractSpinBox *spin :
             {static_cast<QAbstractSpinBox *>(page.perDivSpin()), static_cast<QAbstractSpinBox *>(page.refValueSpin()),
              static_cast<QAbstractSpinBox *>(page.refPosSpin())})
            QVERIFY(!spin->keyboardTracking());
        // Unlike the three scale boxes, this one reports each valid value while it is being typed.
        QVERIFY(page.tdVelocityFactorSpin()->keyboardTracking());
        QStringList store;
        QStringList clear;
        for (int k = 0; k < 4; ++k) {
            store.append(page.storeMemoryButtons()[k]->text());
            clear.append(page.clearMemoryButtons()[k]->text());
        }
        QCOMPARE(store, (QStringList{"Store A", "Store B", "Store C", "Store D"}));
        QCOMPARE(clear, (QStringList{"Clear A", "Clear B", "Clear C", "Clear D"}));
        QCOMPARE(itemTexts(page.memorySlotCombo()), QStringList{"No memory"});
        // With no sweep stored the slot combo offers "No memory" alone, and the math rests on
        // "Data".
        QCOMPARE(page.memoryMathCombo()->currentText(), QStringLiteral("Data"));
        QCOMPARE(itemData(page.memoryMathCombo()), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(page.memoryMathCombo()->itemText(3), QStringLiteral("Data \u2212 memory"));
        QVERIFY(!page.timeDomainCheck()->isChecked());
        QCOMPARE(page.tdModeCombo()->currentText(), QStringLiteral("Low-pass impulse"));
        QCOMPARE(page.tdWindowCombo()->currentText(), QStringLiteral("Normal (Kaiser 6)"));
        QCOMPARE(page.tdXAxisCombo()->currentText(), QStringLiteral("Distance"));
        QCOMPARE(page.tdYAxisCombo()->currentText(), QStringLiteral("Linear \u03C1"));
        QCOMPARE(page.tdVelocityFactorSpin()->value(), 0.66);
        QCOMPARE(page.tdMaxDistanceSpin()->toolTip(), QStringLiteral("0 = all"));
        QVERIFY(!page.logFreqCheck()->isChecked());
        QCOMPARE(page.chartSummaryLabel()->objectName(), QStringLiteral("dimLabel"));
        for (QPushButton *b : page.findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
    }

    // The eight layouts have the indexes 0 to 7. An index outside them goes to the nearer end: 9
    // becomes 7 and -1 becomes 0.
    void layoutIndexLimited_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("shown");
        QTest::newRow("9") << 9 << QStringLiteral("Four charts (2x2)");
        QTest::newRow("-1") << -1 << QStringLiteral("Single chart");
    }

    void layoutIndexLimited()
    {
        // The names must match the columns of the _data function above, which QtTest pairs with
        // this test by its name.
        QFETCH(int, layout);
        QFETCH(QString, shown);
        DisplayModel model;
        DisplayPage page(&model, layout);
        QCOMPARE(page.layoutCombo()->currentText(), shown);
    }

    // The row refills after the combo's own signal; S11 SWR as S21 loses
    // SWR and shows LOGMAG with its default scale.
    void sParamRowRefills()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        choose(page.traceFormatCombos()[0], TraceFormat::Swr);
        QTRY_COMPARE(model.traces[0].format, int(TraceFormat::Swr));
        // SWR is a plain ratio, so the label drops the unit that "Scale/div dB" carries.
        QCOMPARE(page.perDivLabel()->text(), QStringLiteral("Scale/div"));
        choose(page.traceSParamCombos()[0], 1);
        QTRY_COMPARE(model.traces[0].sParam, 1);
        // Needs no wait of its own: once the new S-parameter is in the model, the format and scale
        // that go with it must be there too.
        QCOMPARE(model.traces[0].format, int(TraceFormat::LogMag));
        QCOMPARE(model.traces[0].perDiv, defaultTraceScale(TraceFormat::LogMag).perDivision);
        QCOMPARE(page.traceFormatCombos()[0]->currentData().toInt(), int(TraceFormat::LogMag));
        // -1 is findData's answer for an item that is not there, so this checks that SWR is no
        // longer offered at all, not merely unselected.
        QCOMPARE(page.traceFormatCombos()[0]->findData(int(TraceFormat::Swr)), -1);
        QVERIFY(page.traceFormatCombos()[0]->findData(int(TraceFormat::Gain)) >= 0);
        QCOMPARE(page.perDivSpin()->value(), defaultTraceScale(TraceFormat::LogMag).perDivision);
    }

    void polarFormatHidesTheScaleEditor()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        // isVisible() is true only when all the parents are shown as well, so without this the
        // editor would count as invisible from the start and the test would prove nothing.
        page.show();
        choose(page.traceFormatCombos()[0], TraceFormat::Smith);
        QTRY_VERIFY(!page.scaleEditor()->isVisible());
        // Index 3 is the trace labelled TR4. It still has a format with a scale, so the editor
        // must return: it follows the active trace, not the last format chosen.
        page.traceButtons()[3]->click();
        QCOMPARE(model.activeTrace(), 3);
        QVERIFY(page.scaleEditor()->isVisible());
        QCOMPARE(page.scaleTitleLabel()->text(), QStringLiteral("Scale \u2014 TR4"));
        QVERIFY(page.traceButtons()[3]->isChecked());
        QVERIFY(!page.traceButtons()[0]->isChecked());
        // A click on the checked button keeps it checked.
        page.traceButtons()[3]->click();
        QVERIFY(page.traceButtons()[3]->isChecked());
    }

    // 2.5 ns per division of a DELAY trace shows and stays through an edit of
    // another box; typed prefixes and exponents are taken; 0 is not.
    void delayScaleSurvivesTheBoxes()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        page.show();
        choose(page.traceFormatCombos()[0], TraceFormat::Delay);
        QTRY_COMPARE(model.traces[0].format, int(TraceFormat::Delay));
        QCOMPARE(page.perDivLabel()->text(), QStringLiteral("Scale/div s"));
        // Sets the scale in the model directly, past the boxes. Two fixed decimals would show
        // 2.5e-9 as 0.00, so the texts below check that the boxes switch to exponents.
        model.setActiveTraceScale(false, 2.5e-9, -1e-9, 6);
        QCOMPARE(page.perDivSpin()->value(), 2.5e-9);
        QCOMPARE(page.perDivSpin()->text(), QStringLiteral("2.5e-09"));
        QCOMPARE(page.refValueSpin()->text(), QStringLiteral("-1e-09"));

        // Only the position is edited here. Had the other boxes rounded what they show, an edit
        // that sends all three values would overwrite 2.5e-9 and -1e-9 with zeros.
        page.refPosSpin()->setValue(5);
        QCOMPARE(model.traces[0].perDiv, 2.5e-9);
        QCOMPARE(model.traces[0].ref, -1e-9);
        QCOMPARE(model.traces[0].refPos, 5.0);

        // 500p is 500e-12, which is the 5e-10 compared below. QCOMPARE judges doubles by relative
        // difference, so values this small are still told apart.
        typeInto(page.perDivSpin(), QStringLiteral("500p"));
        QCOMPARE(model.traces[0].perDiv, 5e-10);
        typeInto(page.refValueSpin(), QStringLiteral("3.3e-9"));
        QCOMPARE(model.traces[0].ref, 3.3e-9);
        // A division of zero size cannot scale an axis. The entry is dropped, the model keeps
        // 5e-10 and the box goes back to a positive value.
        typeInto(page.perDivSpin(), QStringLiteral("0"));
        QCOMPARE(model.traces[0].perDiv, 5e-10);
        QVERIFY(page.perDivSpin()->value() > 0);
        QVERIFY(!model.traces[0].autoScale);
        // Turning automatic scaling on leaves the manual value in the model.
        page.autoScaleCheck()->setChecked(true);
        QVERIFY(model.traces[0].autoScale);
        QCOMPARE(model.traces[0].perDiv, 5e-10);
    }

    void scaleTextParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // The prefixes depend on case: "1M" is 1e6 while "5m" is 5e-3. A blank before the prefix
        // is allowed, so "1.2 p" is 1.2e-12.
        QTest::newRow("plain") << "-40" << true << -40.0;
        QTest::newRow("exponent") << "2.5e-9" << true << 2.5e-9;
        QTest::newRow("nano") << "2.5n" << true << 2.5e-9;
        QTest::newRow("pico with blank") << "1.2 p" << true << 1.2e-12;
        QTest::newRow("micro sign") << "3\u00B5" << true << 3e-6;
        QTest::newRow("mega") << "1M" << true << 1e6;
        QTest::newRow("milli") << "5m" << true << 5e-3;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        // For refused texts the third column only fills the row, as the test compares the value
        // only when parsing succeeds. "2.5e" must be refused, not cut down to 2.5.
        QTest::newRow("word") << "ten" << false << 0.0;
        QTest::newRow("half typed") << "2.5e" << false << 0.0;
    }

    void scaleTextParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double parsed = 0.0;
        QCOMPARE(ScaleSpinBox::parseScaleText(text, &parsed), ok);
        if (ok)
            QCOMPARE(parsed, value);
    }

    void memoryControls()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        QSignalSpy store(&page, &DisplayPage::storeMemoryRequested);
        // The page only asks for this: storing needs a sweep, which it does not hold, so the
        // signal carries the slot, 2 for C. Clearing needs none and goes straight to the model
        // further down.
        page.storeMemoryButtons()[2]->click();
        QCOMPARE(store.size(), 1);
        QCOMPARE(store.first().first().toInt(), 2);

        // Slots 0 and 2 leave a gap at B. The list shows only filled slots, so after A is cleared
        // Memory C moves up a place while its data stays 2.
        model.storeMemory(0, sweepOf(5));
        model.storeMemory(2, sweepOf(5));
        QCOMPARE(itemTexts(page.memorySlotCombo()), (QStringList{"No memory", "Memory A", "Memory C"}));
        choose(page.memorySlotCombo(), 2);
        // The math is chosen after the slot, because without a memory it falls back to "Data", as
        // the next step shows.
        choose(page.memoryMathCombo(), MemoryMath::DividedByMemory);
        QCOMPARE(model.traces[0].memorySlot, 2);
        QCOMPARE(model.traces[0].mathMode, int(MemoryMath::DividedByMemory));
        // "No memory" sets the math back to "Data".
        choose(page.memorySlotCombo(), -1);
        QCOMPARE(model.traces[0].memorySlot, -1);
        QCOMPARE(model.traces[0].mathMode, int(MemoryMath::None));
        QCOMPARE(page.memoryMathCombo()->currentText(), QStringLiteral("Data"));

        page.clearMemoryButtons()[0]->click();
        QVERIFY(model.memories[0].isEmpty());
        QCOMPARE(itemTexts(page.memorySlotCombo()), (QStringList{"No memory", "Memory C"}));
        // The memory controls belong to the active trace, so choosing the trace at index 4 renames
        // them to TR5.
        page.traceButtons()[4]->click();
        QCOMPARE(page.memoryTraceLabel()->text(), QStringLiteral("TR5 shows"));
    }

    void referenceRows()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cable.s2p"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A two-port Touchstone file in MHz with real and imaginary parts at 50 ohms. Each line is
        // a frequency and four pairs in the order S11, S21, S12, S22, so the first reads S11 = 0.5
        // and S21 = 0.1 at 1 MHz.
        file.write("# MHz S RI R 50\n1 0.5 0 0.1 0 0.1 0 0.4 0\n2 0.4 0 0.1 0 0.1 0 0.4 0\n");
        // Closing writes out the buffered text, so the import below finds the whole file.
        file.close();

        DisplayModel model;
        ScriptedPrompts prompts;
        model.setPrompts(&prompts);
        DisplayPage page(&model, 1);
        // Queued before the click, as the import asks for its file name while the click is
        // handled.
        prompts.queueFileName(path);
        page.importReferenceButton()->click();
        QCOMPARE(model.referenceSweeps.size(), 1);
        QWidget *list = page.referenceList();
        QList<QComboBox *> combos = list->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 1);
        QCOMPARE(itemTexts(combos.first()), (QStringList{"Both", "S11", "S21", "Off"}));
        QCOMPARE(combos.first()->currentData().toInt(), int(ReferenceShow::Both));
        QLineEdit *name = list->findChild<QLineEdit *>();
        QCOMPARE(name->text(), QStringLiteral("cable.s2p"));
        QCOMPARE(name->toolTip(), QStringLiteral("cable.s2p"));
        for (QPushButton *b : list->findChildren<QPushButton *>())
            QVERIFY(!b->autoDefault());

        // Created after the import, so it counts only what the choice below sends, which must be a
        // single signal.
        QSignalSpy overlays(&model, &DisplayModel::overlaysChanged);
        choose(combos.first(), ReferenceShow::S21);
        QCOMPARE(model.referenceChoices.first(), int(ReferenceShow::S21));
        QCOMPARE(overlays.size(), 1);
        name->setText(QStringLiteral("through"));
        QCOMPARE(model.referenceNames.first(), QStringLiteral("through"));
        // The same line edit must still be there: rebuilding the row at each change of the name
        // would take the focus and cursor from a user who is typing.
        QCOMPARE(list->findChild<QLineEdit *>(), name);

        QPushButton *colour = list->findChild<QPushButton *>(QStringLiteral("referenceColour"));
        QCOMPARE(colour->styleSheet(), QStringLiteral("background:#9a9a9a;"));
        prompts.queueColour(QColor(0, 0, 255));
        colour->click();
        // The pointer to the button is used again after the pick, so a new colour has to restyle
        // the existing row, not replace it.
        QTRY_COMPARE(colour->styleSheet(), QStringLiteral("background:#0000ff;"));

        // The row has several buttons, so this one is picked out by its text.
        QPushButton *remove = nullptr;
        for (QPushButton *b : list->findChildren<QPushButton *>())
            remove = b->text() == QStringLiteral("Remove") ? b : remove;
        QVERIFY(remove);
        remove->click();
        // The clicked button is itself part of the row that goes, so the row may outlive the
        // click. Waiting runs the event loop until its widgets are really gone.
        QTRY_VERIFY(model.referenceSweeps.isEmpty());
        QTRY_VERIFY(list->findChildren<QComboBox *>().isEmpty());
    }

    void traceColourPicked()
    {
        DisplayModel model;
        ScriptedPrompts prompts;
        model.setPrompts(&prompts);
        DisplayPage page(&model, 1);
        prompts.queueColour(QColor(0, 255, 0));
        page.traceColourButtons()[5]->click();
        QTRY_COMPARE(model.traces[5].colour, QColor(0, 255, 0));
        QCOMPARE(page.traceColourButtons()[5]->styleSheet(), QStringLiteral("background:#00ff00;"));
        // Cancelled: nothing changes.
        page.traceColourButtons()[5]->click();
        // No colour is queued for this second click, so the prompt goes unanswered and counts as
        // cancelled. Waiting for that count shows that the question was asked; an unchanged colour
        // alone would also follow from a dead button.
        QTRY_COMPARE(prompts.unanswered(), 1);
        QCOMPARE(model.traces[5].colour, QColor(0, 255, 0));
    }

    // "Impedance (step)" while the mode is "Band-pass" shows "Low-pass step"
    // and reaches the model once.
    void impedanceAxisNeedsTheStep()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        choose(page.tdModeCombo(), 2);
        QCOMPARE(model.timeDomainSettings().mode, 2);
        page.timeDomainCheck()->setChecked(true);
        // Together with the enabled flag this is a bystander: both must come through the change of
        // mode unharmed.
        page.tdMaxDistanceSpin()->setValue(5);
        // Created after the setup, whose own changes would otherwise be counted.
        QSignalSpy changed(&model, &DisplayModel::timeDomainChanged);
        // Value 2 is the impedance axis and mode 1 the low-pass step. Both must reach the model in
        // one change: a second signal would mean that correcting the mode combo was taken for
        // another edit.
        choose(page.tdYAxisCombo(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(page.tdModeCombo()->currentText(), QStringLiteral("Low-pass step"));
        const TimeDomainSettings &td = model.timeDomainSettings();
        QCOMPARE(td.mode, 1);
        QCOMPARE(td.yAxis, 2);
        QVERIFY(td.enabled);
        QCOMPARE(td.maxDistance, 5.0);
    }

    void logAxisFollowsTheModel()
    {
        DisplayModel model;
        DisplayPage page(&model, 1);
        // Tried in both directions, from the box to the model and back.
        page.logFreqCheck()->setChecked(true);
        QVERIFY(model.logX());
        model.setLogX(false);
        QVERIFY(!page.logFreqCheck()->isChecked());
    }

    // A trace on chart 4 keeps it in a two-chart layout; the layout combo
    // asks the chart grid and follows it.
    void chartChoicesFollowTheLayout()
    {
        DisplayModel model;
        // Starts with four charts, so that chart 3, labelled C4, can be chosen before the layout
        // shrinks.
        DisplayPage page(&model, 7);
        choose(page.traceChartCombos()[6], 3);
        QTRY_COMPARE(model.traces[6].chart, 3);
        QSignalSpy chosen(&page, &DisplayPage::layoutChosen);
        page.layoutCombo()->setCurrentIndex(1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toInt(), 1);
        // Picking a layout only emits layoutChosen. Here the test answers in place of the chart
        // grid, and the chart combos are refilled from this call.
        page.setChartLayout(1);
        // Only the trace that sits on chart 3 keeps the extra entry. Without it the combo could
        // not show where the trace is, and the choice would be lost on the way back to a larger
        // layout.
        QCOMPARE(itemData(page.traceChartCombos()[6]), (QList<int>{-1, 0, 1, 3}));
        QCOMPARE(page.traceChartCombos()[6]->currentText(), QStringLiteral("C4"));
        QCOMPARE(itemData(page.traceChartCombos()[0]), (QList<int>{-1, 0, 1}));
        QCOMPARE(model.traces[6].chart, 3);
        page.setChartLayout(0);
        QCOMPARE(page.layoutCombo()->currentIndex(), 0);
        // Still one signal: setChartLayout moves the combo silently. If it emitted, the page and
        // the grid would answer each other.
        QCOMPARE(chosen.size(), 1);
        page.setChartSummary(QStringLiteral("Chart 1: rectangular"));
        QCOMPARE(page.chartSummaryLabel()->text(), QStringLiteral("Chart 1: rectangular"));
    }

    void oneDirectionDeviceRows()
    {
        DisplayModel model;
        // Parameter 3 is S22, the last of S11, S21, S12 and S22, and thus one that a device
        // measuring in one direction cannot supply.
        model.setTraceSParam(2, 3);
        DisplayPage page(&model, 1);
        // The list shrinks to S11 and S21, and a trace whose choice has gone moves to one still
        // offered: S22 becomes S21, data 1. The second rebuild brings all four back.
        model.rebuildTraceParams(true, false);
        QCOMPARE(itemTexts(page.traceSParamCombos()[2]), (QStringList{"S11", "S21"}));
        QCOMPARE(page.traceSParamCombos()[2]->currentData().toInt(), 1);
        model.rebuildTraceParams(false, false);
        QCOMPARE(page.traceSParamCombos()[2]->count(), 4);
    }
};

// This is a main() of its own, so each of these test sources has to be built as a separate
// executable.
QTEST_MAIN(TestDisplayPage)
#include "tst_displaypage.moc"
