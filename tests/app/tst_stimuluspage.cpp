// The Stimulus page over its model: what the fields, combos and presets show,
// edits in the fields reaching the model, rows shown per sweep mode, and the
// band presets of a profile's limits.
#include "app/pages/stimuluspage.h"
#include "workflow/deviceprofile.h"
#include "workflow/stimulusmodel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

QPushButton *presetButton(const StimulusPage &page, const QString &name)
{
    for (const BandPreset &p : page.bandPresets()) {
        if (p.name == name)
            return qobject_cast<QPushButton *>(p.button);
    }
    return nullptr;
}

QPushButton *buttonWithText(const QWidget &page, const QString &text)
{
    for (QPushButton *b : page.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestStimulusPage : public QObject {
    Q_OBJECT

    std::unique_ptr<StimulusModel> model;
    std::unique_ptr<StimulusPage> page;

private slots:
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
        QCOMPARE(page->centerSpin()->value(), 3155.0);
        QCOMPARE(page->spanSpin()->value(), 6290.0);
        QCOMPARE(page->pointsSpin()->value(), 201);
        QCOMPARE(page->stopSpin()->maximum(), 6300.0);
        model->setSweepRange(100, 200);
        QCOMPARE(page->startSpin()->value(), 100.0);
        QCOMPARE(page->centerSpin()->value(), 150.0);
        for (QPushButton *b : page->findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
    }

    void averagingChoices()
    {
        QComboBox *combo = page->averagingCombo();
        const QStringList texts = {"Off", "2", "4", "8", "16", "32"};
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
        page->startSpin()->setValue(300);   // start above stop drags stop along
        QCOMPARE(model->stopMHz(), 300.0);
        QCOMPARE(page->stopSpin()->value(), 300.0);
        QCOMPARE(page->sweepModeCombo()->currentData().toInt(), int(SweepCw));   // zero span
        QCOMPARE(page->cwSpin()->value(), 300.0);
        page->stopSpin()->setValue(400);
        QCOMPARE(page->sweepModeCombo()->currentData().toInt(), int(SweepLinear));
        page->centerSpin()->setValue(1000);
        QCOMPARE(page->startSpin()->value(), 950.0);
        page->spanSpin()->setValue(20);
        QCOMPARE(page->stopSpin()->value(), 1010.0);
        buttonWithText(*page, QStringLiteral("Span \u00D72"))->click();
        QCOMPARE(page->startSpin()->value(), 980.0);
        buttonWithText(*page, QStringLiteral("\u25B6"))->click();
        QCOMPARE(page->startSpin()->value(), 990.0);
        presetButton(*page, QStringLiteral("2 m"))->click();
        QCOMPARE(page->startSpin()->value(), 143.6);
        QCOMPARE(page->stopSpin()->value(), 148.4);
    }

    void rowsPerMode()
    {
        model->setSweepRange(400, 440);
        page->cwSpin()->setValue(433);
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepCw));
        QCOMPARE(page->startSpin()->value(), 433.0);
        QVERIFY(page->cwSpin()->isVisibleTo(page.get()));
        QVERIFY(page->cwLabel()->isVisibleTo(page.get()));
        QVERIFY(!page->logSweepNoteLabel()->isVisibleTo(page.get()));
        QCOMPARE(page->stimulusHintLabel()->text(),
                 QStringLiteral("Zero span (CW): all points are measured at the same frequency."));
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepLinear));
        QCOMPARE(page->startSpin()->value(), 413.0);
        QVERIFY(!page->cwSpin()->isVisibleTo(page.get()));
        page->sweepModeCombo()->setCurrentIndex(page->sweepModeCombo()->findData(SweepLogarithmic));
        QVERIFY(page->logSweepNoteLabel()->isVisibleTo(page.get()));
        QVERIFY(page->stimulusHintLabel()->text().startsWith(QStringLiteral("Type MHz values (e.g. 435). Step ")));
    }

    void pointsPresets()
    {
        QComboBox *combo = page->pointsPresetCombo();
        QCOMPARE(combo->count(), 14);   // 13 presets (Orvane: up to 65535) and "Custom…"
        QCOMPARE(combo->itemData(combo->count() - 1).toInt(), -1);
        QCOMPARE(combo->currentData().toInt(), 201);
        page->pointsSpin()->setValue(300);
        QCOMPARE(model->points(), 300);
        QCOMPARE(combo->currentData().toInt(), -1);
        combo->setCurrentIndex(combo->findData(1001));
        QCOMPARE(page->pointsSpin()->value(), 1001);
        QCOMPARE(model->points(), 1001);
        combo->setCurrentIndex(combo->count() - 1);
        QCOMPARE(page->pointsSpin()->value(), 1001);
    }

    void tamselProfileLimits()
    {
        model->refreshRangeLabels(stimulusLimitsFor(false, DeviceInfo(), DeviceProfile::Tamsel));
        QCOMPARE(page->startSpin()->minimum(), 0.01);
        QCOMPARE(page->startSpin()->maximum(), 900.0);
        QCOMPARE(page->pointsSpin()->maximum(), 401);
        QCOMPARE(page->pointsPresetCombo()->itemData(page->pointsPresetCombo()->count() - 2).toInt(), 401);
        QCOMPARE(page->stopSpin()->value(), 900.0);   // pulled into the new range
        for (const char *hidden : {"ISM 915", "23 cm", "GPS L1", "13 cm / Wi-Fi 2.4", "9 cm", "Wi-Fi 5"})
            QVERIFY2(!presetButton(*page, QString::fromUtf8(hidden))->isVisibleTo(page.get()), hidden);
        QVERIFY(presetButton(*page, QStringLiteral("ISM 868"))->isVisibleTo(page.get()));
        QPushButton *full = presetButton(*page, QStringLiteral("Full range"));
        QVERIFY(full->isVisibleTo(page.get()));
        QCOMPARE(full->toolTip(), QStringLiteral("50.000 kHz \u2013 900.000000 MHz"));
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
        QCOMPARE(continuous.count(), 1);
    }
};

QTEST_MAIN(TestStimulusPage)
#include "tst_stimuluspage.moc"
