// The Calibrate page over the window's models: the page as built, the kit and
// port-extension fields in both directions without feedback, the badge and
// check marks, the rows that follow the device, the capture buttons while a
// capture is out, and the slot list, whose buttons never take Enter.
#include "app/pages/calibratepage.h"

#include "calibration/calslotjson.h"
#include "devices/deviceservice.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/solvableslot.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using cd = std::complex<double>;

// The page in a window of its own, as the side panel shows it: a dialog, in
// which a button that takes Enter would be pressed by it.
struct Rig {
    // The order of the members matters: models takes the service pointer from scripted and cal
    // refers into models, so each has to exist before the next. Destruction runs backwards, so the
    // window and the page it owns go while the models and the service are still there.
    ScriptedService scripted;
    ScriptedPrompts prompts;
    WindowModels models{scripted.service.get()};
    CalibrationSession &cal = models.calibration;
    QDialog window;
    CalibratePage *page = nullptr;

    // Prompts are set and the stored slots loaded before the page is built, so the page finds its
    // models ready. The window is shown at the end because the slot list checks depend on visible
    // buttons and on key events.
    Rig()
    {
        models.setPrompts(&prompts);
        models.calSlots.loadCalSlots();
        auto *layout = new QVBoxLayout(&window);
        page = new CalibratePage(&cal, &models.calSlots, &window);
        layout->addWidget(page);
        window.show();
    }
    // Puts a slot into the session directly, past the page, so whatever the page shows afterwards
    // came from the model's notifications. A failing QVERIFY2 returns from this helper only: the
    // test is marked as failed, but its next line still runs.
    void apply(const QJsonObject &slot)
    {
        UiText error;
        QVERIFY2(cal.applySlotObject(slot, models.profiles.activeFamily(), &error), qPrintable(uiTrText(error)));
    }
    // Collects the list's buttons with this text, one per row. Hidden ones are left out, so a row
    // that is no longer shown does not count. Callers poll the size with QTRY_COMPARE after a
    // change, which gives the list time to follow the model.
    QList<QPushButton *> slotButtons(const QString &text) const
    {
        QList<QPushButton *> out;
        for (QPushButton *b : page->calSlotList()->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisible())
                out.append(b);
        }
        return out;
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. Each test builds its own
// models and init() wipes what was stored, so no test depends on an earlier one.
class TestCalibratePage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. The default QSettings and the AppDataLocation path are both
    // derived from these two names, so they must be set before init() clears anything; otherwise
    // the wipe would not be confined to this test's own store.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calibratepage"));
    }

    // Runs before every test. Saved slots and settings outlive a test's models, so without the
    // wipe a slot left by an earlier run could appear in slotListTakesNoEnter, which expects
    // exactly the names it saved.
    void init()
    {
        QSettings().clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Builds the models and the page by hand instead of using Rig, because the spies have to be
    // connected before the page's constructor runs. A field that wrote its initial value back to
    // the model would then be counted.
    void asBuilt()
    {
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        QSignalSpy correction(&models.calibration, &CalibrationSession::correctionChanged);
        QSignalSpy kit(&models.calibration.kit(), &CalKitEditor::kitLabelChanged);
        CalibratePage page(&models.calibration, &models.calSlots);
        // Building the page edits nothing.
        QCOMPARE(correction.count(), 0);
        QCOMPARE(kit.count(), 0);

        QCOMPARE(page.calStatusLabel()->text(), QStringLiteral("CAL: none"));
        QVERIFY(page.applyCalibrationBox()->isChecked());
        // Comparing the text and not the value also fixes the number of decimals shown, which is
        // six.
        QCOMPARE(page.portExtVelocitySpin()->text(), QStringLiteral("0.660000"));
        for (QDoubleSpinBox *spin :
             {page.s11DelaySpin(), page.s11ExtensionSpin(), page.s11DcLossSpin(), page.s11LossSpin(),
              page.s11LossFreqSpin(), page.s22DelaySpin(), page.s22ExtensionSpin(), page.s22DcLossSpin(),
              page.s22LossSpin(), page.s22LossFreqSpin(), page.s21DelaySpin(), page.s21OffsetSpin()})
            QCOMPARE(spin->value(), 0.0);
        for (QDoubleSpinBox *spin : {page.s11DelaySpin(), page.s22DelaySpin(), page.s21DelaySpin()}) {
            // Delays are in seconds, so the last of twelve decimals is one picosecond, and so is
            // the step. With the spin box default of two decimals a delay such as 2e-9 would be
            // rounded to 0.
            QCOMPARE(spin->decimals(), 12);
            QCOMPARE(spin->singleStep(), 1e-12);
            QCOMPARE(spin->minimumWidth(), 150);
        }
        QCOMPARE(page.s11LossSpin()->decimals(), 6);
        QCOMPARE(page.kitFieldSpins().size(), 19);
        // The model has to start from the ideal kit for the loop below to mean anything; the loop
        // then compares each field with the same position in kitFieldValues, so both lists must
        // keep one order.
        QCOMPARE(kitFieldValues(CalKit::ideal()), kitFieldValues(models.calibration.kit().kit()));
        for (int i = 0; i < 19; ++i) {
            QCOMPARE(page.kitFieldSpins()[i]->value(), kitFieldValues(CalKit::ideal())[i]);
            QCOMPARE(page.kitFieldSpins()[i]->decimals(), 4);
            // Field 12 is the load's resistance and the only one with a positive lower bound; the
            // other eighteen accept negative values down to -1e9.
            QCOMPARE(page.kitFieldSpins()[i]->minimum(), i == 12 ? 0.1 : -1e9);
        }
        QVERIFY(page.loadCapFirstBox()->isChecked());
        QCOMPARE(page.kitNameLabel()->text(), QStringLiteral("Coefficients: Ideal"));
        // Nothing is staged and nothing is applied yet, so there is nothing to apply, discard or
        // reset.
        QVERIFY(!page.calApplyButton()->isEnabled());
        QVERIFY(!page.calDiscardButton()->isEnabled());
        QVERIFY(!page.calResetButton()->isEnabled());
        QVERIFY(!page.ecalButton()->isEnabled());
        QCOMPARE(page.ecalButton()->toolTip(),
                 QStringLiteral("Plug in a Fennix module to use electronic calibration."));
        // A one-port page without a device.
        QVERIFY(page.port2StandardGroup()->isHidden());
        // The page is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether a widget was hidden explicitly, which is what the row rules
        // decide.
        QVERIFY(page.port2ExtensionGroup()->isHidden());
        QVERIFY(!page.enhancedResponseBox()->isHidden());
        QVERIFY(page.deviceCalibrationBox()->isHidden());
        QCOMPARE(page.calSlotNameEdit()->placeholderText(), QStringLiteral("Name"));
        for (QPushButton *b : page.findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
        // Kit labels carry their unit on a line of their own.
        bool richUnit = false;
        for (QLabel *label : page.findChildren<QLabel *>())
            richUnit =
                richUnit || label->text() == QStringLiteral("Open C0<br><span style='font-size:9px'>(fF)</span>");
        QVERIFY(richUnit);
    }

    // The steps build on each other: the velocity factor of 0.5 set halfway stays in force for the
    // loaded calibration and must still be there after the reset.
    void portExtensionFields()
    {
        Rig rig;
        CalibratePage &page = *rig.page;
        QSignalSpy correction(&rig.cal, &CalibrationSession::correctionChanged);
        // A length becomes a delay at the velocity factor, and the model takes it.
        page.s11ExtensionSpin()->setValue(0.1);
        // The factor 2 is the way there and back of a reflection: 0.2 / (0.66 * 299792458) is
        // about 1.0108e-9 s. The field keeps twelve decimals and holds 1.011e-9, so the check
        // allows half a picosecond of rounding.
        const double delay = 2 * 0.1 / (0.66 * 299792458.0);
        QVERIFY(std::abs(page.s11DelaySpin()->value() - delay) <= 0.5e-12);
        // The model takes the rounded delay from the field, not the exact result of the
        // conversion, so these two are equal without a tolerance.
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, page.s11DelaySpin()->value());
        // Setting the length also changes the delay field. One signal shows that the pair reaches
        // the model as a single edit.
        QCOMPARE(correction.count(), 1);
        // A delay becomes a length.
        page.s22DelaySpin()->setValue(2e-9);
        // The inverse conversion: 2e-9 * 0.66 * 299792458 / 2 = 0.197863, rounded to six decimals.
        QCOMPARE(page.s22ExtensionSpin()->value(), 0.197863);
        QCOMPARE(rig.cal.portExtension().correction().s22Delay, 2e-9);
        // The velocity factor changes the lengths, not the delays.
        const PortCorrection before = rig.cal.portExtension().correction();
        page.portExtVelocitySpin()->setValue(0.5);
        // The delay of 2e-9 is kept and only its length is worked out again: 2e-9 * 0.5 *
        // 299792458 / 2 = 0.149896.
        QCOMPARE(page.s22ExtensionSpin()->value(), 0.149896);
        QCOMPARE(rig.cal.portExtension().correction().s22Delay, before.s22Delay);
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, before.s11Delay);
        page.s21OffsetSpin()->setValue(1.25);
        QCOMPARE(rig.cal.portExtension().correction().s21OffsetDb, 1.25);

        // A loaded calibration brings its values without reading them back.
        PortCorrection pc;
        pc.s11Delay = 3e-10;
        pc.s11LossDb = 0.5;
        pc.s22LossFreq = 2e9;
        correction.clear();
        rig.apply(solvableSlotObject(0.0, pc));
        // One signal for the whole load. If filling the fields triggered their edit handlers,
        // further signals would follow and rounded values could overwrite the loaded ones.
        QCOMPARE(correction.count(), 1);
        QCOMPARE(page.s11DelaySpin()->value(), 3e-10);
        // Worked out with the velocity factor of 0.5 set earlier: 3e-10 * 0.5 * 299792458 / 2 =
        // 0.022484.
        QCOMPARE(page.s11ExtensionSpin()->value(), 0.022484);
        QCOMPARE(page.s11LossSpin()->value(), 0.5);
        QCOMPARE(page.s22LossFreqSpin()->value(), 2e9);
        // The offset was 1.25 before the load. It is 0 now because a loaded correction replaces
        // every value, also those that pc leaves at their defaults.
        QCOMPARE(page.s21OffsetSpin()->value(), 0.0);
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, 3e-10);

        // Reset extension: every value but the velocity factor.
        correction.clear();
        // The button is found by its text. If none matched, nothing would be clicked and the count
        // below would stay at 0 and fail.
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Reset extension"))
                b->click();
        }
        // The reset reaches the model as one change, not as one per field.
        QCOMPARE(correction.count(), 1);
        QCOMPARE(page.s11DelaySpin()->value(), 0.0);
        QCOMPARE(page.s11ExtensionSpin()->value(), 0.0);
        QCOMPARE(page.s11LossSpin()->value(), 0.0);
        QCOMPARE(page.portExtVelocitySpin()->value(), 0.5);
        QCOMPARE(rig.cal.portExtension().correction().s11LossDb, 0.0);
    }

    // Fields are addressed by their position in kitFieldSpins: 0 is the open's C0, 12 the load's
    // resistance and 13 its Lseries.
    void kitFields()
    {
        Rig rig;
        CalibratePage &page = *rig.page;
        page.kitFieldSpins()[0]->setValue(22.5);
        QCOMPARE(rig.cal.kit().kit().open.C0, 22.5);
        QCOMPARE(page.kitNameLabel()->text(), QStringLiteral("Coefficients: Custom"));
        page.loadCapFirstBox()->setChecked(false);
        QVERIFY(!rig.cal.kit().kit().load.Cfirst);
        // The load's resistance never goes below its minimum.
        page.kitFieldSpins()[12]->setValue(0.0);
        // The spin box clamps 0.0 to its minimum before it reports the change, so the field and
        // the model both hold 0.1.
        QCOMPARE(page.kitFieldSpins()[12]->value(), 0.1);
        QCOMPARE(rig.cal.kit().kit().load.resistance, 0.1);
        page.kitFieldSpins()[13]->setValue(-1e9);
        QCOMPARE(rig.cal.kit().kit().load.Lseries, -1e9);

        // "Ideal" writes the built-in kit into the fields.
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Ideal"))
                b->click();
        }
        QCOMPARE(page.kitFieldSpins()[0]->value(), 0.0);
        QCOMPARE(page.kitFieldSpins()[12]->value(), 50.0);
        QVERIFY(page.loadCapFirstBox()->isChecked());
        QCOMPARE(kitFieldValues(rig.cal.kit().kit()), kitFieldValues(CalKit::ideal()));
        // The values equal the ideal kit again, yet the label stays at Custom: it is not chosen by
        // comparing the coefficients.
        QCOMPARE(page.kitNameLabel()->text(), QStringLiteral("Coefficients: Custom"));
    }

    void badgeAndMarks()
    {
        Rig rig;
        CalibratePage &page = *rig.page;
        // The slot holds open, short and load but no thru, which gives the badge SOL and leaves
        // the thru button without a check mark.
        rig.apply(solvableSlotObject(0.0));
        QCOMPARE(page.calStatusLabel()->text(), QStringLiteral("CAL: SOL \u2713"));
        QCOMPARE(page.openButton()->text(), QStringLiteral("Open \u2713"));
        QCOMPARE(page.shortButton()->text(), QStringLiteral("Short \u2713"));
        QCOMPARE(page.loadButton()->text(), QStringLiteral("Load \u2713"));
        QCOMPARE(page.thruButton()->text(), QStringLiteral("Thru"));
        QVERIFY(page.calResetButton()->isEnabled());
        // A slot applied as a whole leaves nothing staged, so only Reset is offered.
        QVERIFY(!page.calApplyButton()->isEnabled());
        page.calResetButton()->click();
        QCOMPARE(page.calStatusLabel()->text(), QStringLiteral("CAL: none"));
        QCOMPARE(page.openButton()->text(), QStringLiteral("Open"));
        QVERIFY(!page.calResetButton()->isEnabled());
        // The display option reaches the model.
        page.applyCalibrationBox()->setChecked(false);
        QVERIFY(!rig.cal.showCalibrated());
        // A device that cannot report its own calibration refuses the option.
        page.deviceCalibrationBox()->setChecked(true);
        QVERIFY(!rig.cal.useDeviceCalibration());
        QVERIFY(!page.deviceCalibrationBox()->isChecked());
        QVERIFY(page.applyCalibrationBox()->isEnabled());
    }

    void captureButtonsWhileCapturing()
    {
        Rig rig;
        CalibratePage &page = *rig.page;
        QVERIFY(rig.scripted.connectDevice());
        // The first sweep after connecting must be over before the script is changed; otherwise
        // the call count read next could still move and the block could hit that sweep instead of
        // the capture.
        QTRY_VERIFY_WITH_TIMEOUT(rig.models.connection.connected() && !rig.models.sweep.sweepInFlight(), 5000);
        // Device calls from this count on block, so the capture started by the click stays pending
        // for as long as the checks need it.
        rig.scripted.script->failFromCall = rig.scripted.script->callCount();
        rig.scripted.script->failure = DeviceScript::Block;
        page.shortButton()->click();
        QVERIFY(rig.cal.capture().capturePending());
        QCOMPARE(rig.cal.capture().captureKind(), int(StandardKind::Short));
        for (QPushButton *b :
             {page.openButton(), page.shortButton(), page.loadButton(), page.thruButton(), page.isolationButton(),
              page.calApplyButton(), page.calDiscardButton(), page.calResetButton(), page.ecalButton()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        rig.cal.cancelCapture(UiText());
        QVERIFY(page.openButton()->isEnabled());
        // The short was cleared when its capture began: a staging cycle is open.
        QVERIFY(page.calDiscardButton()->isEnabled());
        page.calDiscardButton()->click();
        QVERIFY(!rig.cal.capture().calStaged());
        QVERIFY(!page.calDiscardButton()->isEnabled());
    }

    void twoPortRows()
    {
        // This test uses the real service with its demo device. The inner scope destroys the page
        // and the models before shutdown(), so neither is left using a service that has stopped.
        DeviceService service;
        {
            WindowModels models(&service);
            CalibratePage page(&models.calibration, &models.calSlots);
            models.connection.connectDemo(true);
            QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !models.sweep.sweepInFlight(), 5000);
            QVERIFY(!page.port2StandardGroup()->isHidden());
            QVERIFY(!page.port2ExtensionGroup()->isHidden());
            for (QPushButton *b : page.port2StandardButtons())
                QVERIFY(!b->isHidden());
            QVERIFY(page.enhancedResponseBox()->isHidden());
            // A port-2 button captures its standard.
            page.port2StandardButtons()[2]->click();
            QVERIFY(models.calibration.capture().capturePending());
            QCOMPARE(models.calibration.capture().captureKind(), int(StandardKind::Port2Load));
            // The demo device answers by itself, so the capture ends without help; the check mark
            // appears only after that.
            QTRY_VERIFY_WITH_TIMEOUT(!models.calibration.capture().capturePending(), 5000);
            QCOMPARE(page.port2StandardButtons()[2]->text(), QStringLiteral("Load \u2713"));
            // Port 1 has a load of its own, and capturing the one at port 2 must not mark it.
            QCOMPARE(page.loadButton()->text(), QStringLiteral("Load"));
        }
        service.shutdown();
    }

    void slotListTakesNoEnter()
    {
        Rig rig;
        CalibratePage &page = *rig.page;
        QLineEdit *name = page.calSlotNameEdit();
        rig.apply(solvableSlotObject(0.0));
        name->setFocus();
        // The spaces around the name are typed on purpose: the slot is stored as "bench", trimmed.
        QTest::keyClicks(name, QStringLiteral("  bench "));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(rig.models.calSlots.slotNames(), QStringList{"bench"});
        QVERIFY(name->text().isEmpty());
        QTRY_COMPARE(rig.slotButtons(QStringLiteral("Recall")).size(), 1);

        // With a row listed when the window opens, Enter in the name field
        // still only saves: the window finds no button to make its default.
        rig.window.hide();
        rig.window.show();
        name->setFocus();
        // With nothing applied, an Enter that pressed Recall by mistake would load "bench" and
        // show up as an applied calibration in the check below.
        rig.cal.clearCal();
        QTest::keyClick(name, Qt::Key_Return); // an empty name saves nothing
        QVERIFY(!rig.cal.applied().calApplied());
        // The offset of 0.05 makes this slot distinguishable: its first open point is 0.95 + 0.1i,
        // that of "bench" 0.9 + 0.1i. If Enter had also pressed Recall, the session would hold 0.9
        // afterwards.
        rig.apply(solvableSlotObject(0.05));
        QTest::keyClicks(name, QStringLiteral("spare"));
        // Key_Enter is the key of the number pad and Key_Return the main one; both have to save.
        QTest::keyClick(name, Qt::Key_Enter);
        QCOMPARE(rig.models.calSlots.slotNames(), (QStringList{"bench", "spare"}));
        QCOMPARE(rig.cal.capture().calSlot().open.first(), cd(0.9 + 0.05, 0.1));
        QTRY_COMPARE(rig.slotButtons(QStringLiteral("Recall")).size(), 2);
        QVERIFY(rig.window.isVisible());
        // Inside a dialog a push button is autoDefault unless told otherwise, so each newly listed
        // row has to switch it off.
        for (QPushButton *b : page.calSlotList()->findChildren<QPushButton *>())
            QVERIFY(!b->autoDefault());

        // Recall and delete by row, in name order.
        rig.slotButtons(QStringLiteral("Recall")).first()->click();
        QCOMPARE(rig.cal.capture().calSlot().open.first(), cd(0.9, 0.1));
        // Rows are sorted by name, so the last delete button belongs to "spare" and "bench" must
        // remain.
        rig.slotButtons(QStringLiteral("\u00D7")).last()->click();
        QCOMPARE(rig.models.calSlots.slotNames(), QStringList{"bench"});
        QTRY_COMPARE(rig.slotButtons(QStringLiteral("Recall")).size(), 1);
        QVERIFY(rig.prompts.asked().isEmpty());
    }
};

QTEST_MAIN(TestCalibratePage)
#include "tst_calibratepage.moc"
