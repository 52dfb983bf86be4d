// The Stimulus page over its model: what the fields, combos and presets show,
// edits in the fields reaching the model, rows shown per sweep mode, and the
// band presets of a profile's limits.
#include "app/pages/stimuluspage.h"
#include "workflow/models/stimulusmodel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Looks presets up by name, since a button's text need not match it. An unknown name gives null,
// which the callers use without a check, so the names here have to match the page's.
QPushButton *presetButton(const StimulusPage &page, const QString &name)
{
    for (const BandPreset &p : page.bandPresets()) {
        if (p.name == name)
            return qobject_cast<QPushButton *>(p.button);
    }
    return nullptr;
}

// Searches the children at every depth and returns the first match, so the text must be unique on
// the page.
QPushButton *buttonWithText(const QWidget &page, const QString &text)
{
    for (QPushButton *b : page.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Types the keys into the field as a user would and finishes with Enter.
void typeInto(QAbstractSpinBox *field, const QString &keys)
{
    // Selecting everything first makes the typed keys replace the old number instead of being
    // inserted into it.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, keys);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Every test gets a fresh model and page from init(), so none sees the range or mode that another
// one left.
class TestStimulusPage : public QObject {
    Q_OBJECT

    std::unique_ptr<StimulusModel> model;
    // Declared after the model it points to, so it is destroyed first; cleanup() keeps the same
    // order.
    std::unique_ptr<StimulusPage> page;

private slots:
    void initTestCase()
    {
        // The German run must really have the comma as the system's separator.
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de")))
            QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    void init()
    {
        model = std::make_unique<StimulusModel>();
        page = std::make_unique<StimulusPage>(model.get());
        page->show();
    }

    void cleanup()
    {
        page.reset();
        model.reset();
    }

    void showsTheModel()
    {
        QCOMPARE(page->startSpin()->value(), 10.0);
        QCOMPARE(page->stopSpin()->value(), 6300.0);
        // Centre and span follow from the ends: (10 + 6300) / 2 = 3155 and 6300 - 10 = 6290.
        QCOMPARE(page->centerSpin()->value(), 3155.0);
        QCOMPARE(page->spanSpin()->value(), 6290.0);
        QCOMPARE(page->pointsSpin()->value(), 201);
        QCOMPARE(page->stopSpin()->maximum(), 6300.0);
        model->setSweepRange(100, 200);
        QCOMPARE(page->startSpin()->value(), 100.0);
        QCOMPARE(page->centerSpin()->value(), 150.0);
        // In a dialog, Enter pressed in a field would click an auto-default button, so finishing a
        // number could start a sweep or apply a preset.
        for (QPushButton *b : page->findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
    }

    void averagingChoices()
    {
        QComboBox *combo = page->averagingCombo();
        const QStringList texts = {"Off", "2", "4", "8", "16", "32"};
        // "Off" carries 1 and not 0, because the data is the averaging count itself. The lookup
        // below goes by this data, not by the text.
        const QList<int> data = {1, 2, 4, 8, 16, 32};
        QCOMPARE(combo->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(combo->itemText(i), texts[i]);
            QCOMPARE(combo->itemData(i).toInt(), data[i]);
        }
        combo->setCurrentIndex(combo->findData(8));
        QCOMPARE(model->averaging(), 8);
    }

    void fieldEditsReachTheModel()
    {
        model->setSweepRange(100, 200);
        // From here on every step builds on the range the one before it left, so a step put in
        // between shifts all the numbers after it.
        page->startSpin()->setValue(300); // start above stop drags stop along
        QCOMPARE(model->stopMHz(), 300.0);
        QCOMPARE(page->stopSpin()->value(), 300.0);
        QCOMPARE(page->sweepModeCombo()->currentData().toInt(), int(SweepCw)); // zero span
        QCOMPARE(page->cwSpin()->value(), 300.0);
        // Once the ends differ again, 300 to 400, the mode returns to linear without being asked.
        page->stopSpin()->setValue(400);
        QCOMPARE(page->sweepModeCombo()->currentData().toInt(), int(SweepLinear));
        // The span of 100 is kept around the new centre, giving 950 to 1050.
        page->centerSpin()->setValue(1000);
        QCOMPARE(page->startSpin()->value(), 950.0);
        // Now the centre of 1000 is kept: 20 around it gives 990 to 1010.
        page->spanSpin()->setValue(20);
        QCOMPARE(page->stopSpin()->value(), 1010.0);
        // Doubles the span around the centre, from 20 to 40, so the range becomes 980 to 1020.
        buttonWithText(*page, QStringLiteral("Span \u00D72"))->click();
        QCOMPARE(page->startSpin()->value(), 980.0);
        // Shifts the range upwards by a quarter of its span: 40 / 4 = 10, so the start goes from
        // 980 to 990.
        buttonWithText(*page, QStringLiteral("\u25B6"))->click();
        QCOMPARE(page->startSpin()->value(), 990.0);
        // A preset sets both ends itself, so nothing of the range stepped through above remains.
        presetButton(*page, QStringLiteral("2 m"))->click();
        QCOMPARE(page->startSpin()->value(), 143.6);
        QCOMPARE(page->stopSpin()->value(), 148.4);
    }

    void rowsPerMode()
    {
        model->setSweepRange(400, 440);
        // Entered while the sweep is still linear: the value waits in the field and takes effect
        // when the mode changes.
        page->cwSpin()->setValue(433);
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepCw));
        QCOMPARE(page->startSpin()->value(), 433.0);
        // isVisibleTo() tells whether the row is shown within the page, whatever the state of the
        // window around it.
        QVERIFY(page->cwSpin()->isVisibleTo(page.get()));
        QVERIFY(page->cwLabel()->isVisibleTo(page.get()));
        QVERIFY(!page->logSweepNoteLabel()->isVisibleTo(page.get()));
        QCOMPARE(page->stimulusHintLabel()->text(),
                 QStringLiteral("Zero span (CW): all points are measured at the same frequency."));
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepLinear));
        // The span of 40 from before the CW mode comes back around the CW frequency: 433 - 40 / 2
        // = 413.
        QCOMPARE(page->startSpin()->value(), 413.0);
        QVERIFY(!page->cwSpin()->isVisibleTo(page.get()));
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepLogarithmic));
        QVERIFY(page->logSweepNoteLabel()->isVisibleTo(page.get()));
        // Only the beginning is compared, because the text goes on with the step.
        QVERIFY(page->stimulusHintLabel()->text().startsWith(QStringLiteral("Type MHz values (e.g. 435). Step ")));
    }

    void pointsPresets()
    {
        QComboBox *combo = page->pointsPresetCombo();
        QCOMPARE(combo->count(), 14); // 13 presets (Orvane: up to 65535) and "Custom…"
        // The last entry is the custom one, marked by -1, a value no real point count can have.
        QCOMPARE(combo->itemData(combo->count() - 1).toInt(), -1);
        QCOMPARE(combo->currentData().toInt(), 201);
        page->pointsSpin()->setValue(300);
        QCOMPARE(model->points(), 300);
        // 300 is not among the presets, so the combo box falls back to the custom entry while the
        // model takes the number.
        QCOMPARE(combo->currentData().toInt(), -1);
        combo->setCurrentIndex(combo->findData(1001));
        QCOMPARE(page->pointsSpin()->value(), 1001);
        QCOMPARE(model->points(), 1001);
        // Choosing the custom entry by hand sets nothing: the count stays at 1001.
        combo->setCurrentIndex(combo->count() - 1);
        QCOMPARE(page->pointsSpin()->value(), 1001);
    }

    void tamselProfileLimits()
    {
        // The false stands for no connected analyser, so the limits come from the family alone.
        model->refreshRangeLabels(stimulusLimitsFor(false, DeviceInfo(), DeviceKind::Tamsel));
        QCOMPARE(page->startSpin()->minimum(), 0.01);
        QCOMPARE(page->startSpin()->maximum(), 900.0);
        QCOMPARE(page->pointsSpin()->maximum(), 401);
        QCOMPARE(page->pointsSpin()->toolTip(), QStringLiteral("2 \u2013 401"));
        // The last entry is the custom one, so the one before it is the largest preset left, here
        // cut to the family's 401 points.
        QCOMPARE(page->pointsPresetCombo()->itemData(page->pointsPresetCombo()->count() - 2).toInt(), 401);
        QCOMPARE(page->stopSpin()->value(), 900.0); // pulled into the new range
        // The presets beyond the 900 MHz maximum disappear, while ISM 868 just below it stays.
        for (const char *hidden : {"ISM 915", "23 cm", "GPS L1", "13 cm / Wi-Fi 2.4", "9 cm", "Wi-Fi 5"})
            QVERIFY2(!presetButton(*page, QString::fromUtf8(hidden))->isVisibleTo(page.get()), hidden);
        QVERIFY(presetButton(*page, QStringLiteral("ISM 868"))->isVisibleTo(page.get()));
        QPushButton *full = presetButton(*page, QStringLiteral("Full range"));
        QVERIFY(full->isVisibleTo(page.get()));
        // The tooltip starts at the device's 50 kHz, while the start field accepts less, down to
        // 0.01 MHz, which is 10 kHz.
        QCOMPARE(full->toolTip(), QStringLiteral("50.000 kHz \u2013 900.000000 MHz"));
    }

    // The boxes read the point as the decimal separator in every language
    // (the hints print it so), a typed comma counts as one, and a number past
    // the range is typed in full and taken as the limit. The suite also runs
    // under a German locale, whose own separator is the comma.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        // One column serves all the fields, so point counts are written as doubles here and turned
        // back into int for comparing.
        QTest::addColumn<double>("value");
        QTest::newRow("stop past the maximum") << "stop"
                                               << "7000" << 6300.0;
        QTest::newRow("start with a point") << "start"
                                            << "100.5" << 100.5;
        QTest::newRow("start with a comma") << "start"
                                            << "100,5" << 100.5;
        QTest::newRow("start below the minimum") << "start"
                                                 << "0" << 0.01;
        QTest::newRow("CW past the maximum") << "cw"
                                             << "99999" << 6300.0;
        QTest::newRow("points past the maximum") << "points"
                                                 << "5000" << 401.0;
        QTest::newRow("points in range") << "points"
                                         << "301" << 301.0;
    }

    void typedNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(double, value);
        // Brings the maximum down to 401, so that 5000 lies past it. The model's own default range
        // goes up to 65535 points.
        if (field == QLatin1String("points"))
            model->refreshRangeLabels(stimulusLimitsFor(false, DeviceInfo(), DeviceKind::Tamsel));
        // The CW field is hidden in the other modes, and a hidden field cannot take the focus that
        // typing needs.
        if (field == QLatin1String("cw"))
            page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepCw));
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // The last branch needs its cast because pointers to the two kinds of spin box have no
        // common type of their own.
        QAbstractSpinBox *box = field == QLatin1String("start") ? page->startSpin()
            : field == QLatin1String("stop")                    ? page->stopSpin()
            : field == QLatin1String("cw")                      ? page->cwSpin()
                                                                : static_cast<QAbstractSpinBox *>(page->pointsSpin());
        typeInto(box, keys);
        if (field == QLatin1String("points")) {
            QCOMPARE(page->pointsSpin()->value(), int(value));
            QCOMPARE(model->points(), int(value));
            // The rest is about frequency fields; the cast that follows would be wrong for the
            // integer box of the points.
            return;
        }
        auto *spin = static_cast<QDoubleSpinBox *>(box);
        QCOMPARE(spin->value(), value);
        // QString::number() writes a point in every locale, so 100.5 must read "100.500000".
        // Grouped thousands in 6300 would fail here too.
        QCOMPARE(spin->text(), QString::number(value, 'f', 6));
        const double modelValue = field == QLatin1String("start") ? model->startMHz()
            : field == QLatin1String("stop")                      ? model->stopMHz()
                                                                  : model->cwMHz();
        QCOMPARE(modelValue, value);
        // The hint's frequencies use the same separator as the boxes.
        const QString hint = page->stimulusHintLabel()->text();
        // Covers a decimal comma and a comma between thousands alike, as neither may appear
        // anywhere in the hint.
        QVERIFY2(!hint.contains(QLatin1Char(',')), qPrintable(hint));
    }

    void sweepButtons()
    {
        QSignalSpy sweep(page.get(), &StimulusPage::sweepRequested);
        QSignalSpy continuous(page.get(), &StimulusPage::continuousToggled);
        page->sweepButton()->click();
        QCOMPARE(sweep.count(), 1);
        page->continuousButton()->click();
        QCOMPARE(continuous.count(), 1);
        QCOMPARE(continuous.at(0).at(0).toBool(), true);
        // The loop refusing it unchecks the button without asking again.
        page->setContinuousChecked(false);
        QVERIFY(!page->continuousButton()->isChecked());
        // setContinuousChecked() must not emit the signal: the loop that has just refused would
        // otherwise be asked again by its own answer.
        QCOMPARE(continuous.count(), 1);
    }
};

QTEST_MAIN(TestStimulusPage)
#include "tst_stimuluspage.moc"
