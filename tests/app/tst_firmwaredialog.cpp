// The DFU firmware window against the simulated DfuSe device behind the fake
// USB backend: the device list and what it logs, uploads with verification
// (progress, "[OK]"/"[FAIL]", the restart), Restart device, and a refresh or
// a second upload while a write runs.
#include "app/dialogs/firmwaredialog.h"
#include "tests/support/dfutestbench.h"
#include "tests/support/scriptedprompts.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Leave = SimulatedDfuSeDevice::Leave;

// The macro is a string literal set by the build, which the compiler joins with the folder name.
// The slash at the end lets the tests append a bare file name.
const QString dataDir = QStringLiteral(PELORIX_TEST_DATA "/firmware/");
// How the combo shows the bench's own device: its name, with both spaces kept, and then the driver
// in brackets. The upload log line repeats the same text.
const QString label = QStringLiteral("STM32  BOOTLOADER (WinUSB driver)");
// An upper limit only: the waits return as soon as the dialog is no longer busy, so the full time
// passes only when a write hangs.
constexpr int updateWaitMs = 10000;

// Empty parts are dropped, so an empty log gives an empty list and not a list with one empty line.
QStringList logLines(const FirmwareDialog &dialog)
{
    return dialog.logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test gets a new bench, and its dialog is a local that is gone before cleanup resets the
// bench whose clock and USB backend it was given. The prompts live as long as the test object,
// which is why init clears the questions asked so far.
class TestFirmwareDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<DfuTestBench> bench;
    ScriptedPrompts prompts;

private slots:
    void init()
    {
        bench = std::make_unique<DfuTestBench>();
        prompts.clearAsked();
    }

    void cleanup() { bench.reset(); }

    void listsDevices()
    {
        FirmwareDialog dialog(nullptr, &prompts, &bench->clock, bench->usb());
        QCOMPARE(dialog.windowTitle(), QString("Firmware update (DFU)"));
        QCOMPARE(dialog.statusLabel()->objectName(), QString("dimLabel"));
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
        QCOMPARE(dialog.deviceCombo()->count(), 1);
        QCOMPARE(dialog.deviceCombo()->currentText(), label);
        QVERIFY(dialog.uploadButton()->isEnabled());
        // No refresh has been called yet, so this line comes from the constructor, which lists the
        // devices itself.
        QCOMPARE(logLines(dialog), QStringList{"Found 1 DFU device(s)."});
        dialog.refreshDevices(); // the same list logs nothing
        QCOMPARE(logLines(dialog).size(), 1);

        // The chosen device stays chosen when another one comes.
        SimulatedDfuSeDevice second(&bench->clock);
        SimulatedDfuSeDevice third(&bench->clock);
        bench->backend.addDevice(FakeUsbBackend::dfuDevice("libusbK", &second, 2));
        dialog.refreshDevices();
        dialog.deviceCombo()->setCurrentIndex(1);
        bench->backend.addDevice(FakeUsbBackend::dfuDevice("libusb0", &third, 3));
        dialog.refreshDevices();
        QCOMPARE(dialog.deviceCombo()->count(), 3);
        QCOMPARE(dialog.deviceCombo()->currentText(), QString("STM32  BOOTLOADER (libusbK driver)"));
        // The line logged by the constructor is skipped; each change of the list has added one
        // line.
        QCOMPARE(logLines(dialog).mid(1), (QStringList{"Found 2 DFU device(s).", "Found 3 DFU device(s)."}));

        // Upload needs a file as well.
        dialog.upload();
        QCOMPARE(logLines(dialog).last(), QString("Select a DFU device and a firmware file first."));
        QVERIFY(!dialog.busy());
    }

    void withoutDevices()
    {
        bench.reset();
        FakeUsbBackend empty;
        {
            FirmwareDialog dialog(nullptr, &prompts, nullptr, &empty);
            QCOMPARE(dialog.deviceCombo()->count(), 1);
            QCOMPARE(dialog.deviceCombo()->currentText(), QString("No DFU device found"));
            // The placeholder carries no item data, which tells it apart from an entry for a real
            // device.
            QVERIFY(!dialog.deviceCombo()->currentData().isValid());
            QVERIFY(!dialog.uploadButton()->isEnabled());
            // Unlike Upload, Restart stays enabled with no device. Pressing it then only logs what
            // is needed, and the dialog does not become busy.
            QVERIFY(dialog.restartButton()->isEnabled());
            dialog.restartDevice();
            QCOMPARE(logLines(dialog), (QStringList{"Found 0 DFU device(s).", "Select a DFU device first."}));
            QVERIFY(!dialog.busy());
        }
    }

    void upload_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("verified and restarted") << "srec_gap.hex" << true << "Firmware written, verified and restarted";
        QTest::newRow("beyond the flash")
            << "two_targets.dfu" << false << "Upload failed: the image does not fit the flash (0x08020000)";
    }

    // The queued name answers browse, upload starts the write, and the result comes in through the
    // event loop, which the wait below keeps running.
    void upload()
    {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        FirmwareDialog dialog(nullptr, &prompts, &bench->clock, bench->usb());
        prompts.queueFileName(dataDir + file);
        dialog.browse();
        QCOMPARE(prompts.asked().last().title, QString("Choose firmware"));
        QCOMPARE(prompts.asked().last().filter, QString("Firmware (*.dfu *.hex *.bin);;All files (*)"));
        QCOMPARE(dialog.pathEdit()->text(), dataDir + file);

        // The spy is attached before the upload so that it sees each change of the bar, not just
        // where it ends.
        QSignalSpy progress(dialog.progressBar(), &QProgressBar::valueChanged);
        dialog.upload();
        QVERIFY(dialog.busy());
        QVERIFY(!dialog.uploadButton()->isEnabled());
        QVERIFY(!dialog.restartButton()->isEnabled());
        QCOMPARE(logLines(dialog), QStringList{"Uploading " + dataDir + file + " to " + label + "..."});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), updateWaitMs);

        QVERIFY(dialog.uploadButton()->isEnabled());
        QVERIFY(dialog.restartButton()->isEnabled());
        QCOMPARE(logLines(dialog).last(), QString(ok ? "[OK] " : "[FAIL] ") + message);
        const QString status = dialog.statusLabel()->text();
        // The status is the message, a middle dot between double spaces and the time taken, for
        // example "Firmware written, verified and restarted  ·  3 s". The seconds vary, so only
        // the two ends are compared.
        QVERIFY2(status.startsWith(message + "  \u00B7  ") && status.endsWith(" s"), qPrintable(status));
        QCOMPARE(bench->device.hasLeft(), ok);
        if (ok) {
            QCOMPARE(dialog.progressBar()->value(), 100);
            QVERIFY(logLines(dialog).contains("The device restarted into the new firmware"));
            // The flash is cut to 5000 bytes and compared with the whole file, so app.bin has to
            // be exactly that long.
            QFile app(dataDir + "app.bin");
            QVERIFY(app.open(QIODevice::ReadOnly));
            QCOMPARE(bench->device.flash().left(5000), app.readAll());
        } else {
            QVERIFY(dialog.progressBar()->value() < 100);
            // The final value could hide a bar that had been full for a moment, so the recorded
            // changes are searched for 100 too.
            QVERIFY(!progress.contains(QList<QVariant>{100}));
        }
        // The device has to be closed after a failed write just as after a good one.
        QCOMPARE(bench->backend.openHandles(), 0);
    }

    void restartDevice()
    {
        bench->device.setLeave(Leave::DetachAtOnce);
        FirmwareDialog dialog(nullptr, &prompts, &bench->clock, bench->usb());
        dialog.restartDevice();
        QVERIFY(dialog.busy());
        // Read before any event is processed, so it still shows the text set at the start, at 0
        // percent and 0 seconds.
        QCOMPARE(dialog.statusLabel()->text(), QString("Restarting the device...  0%  \u00B7  0 s"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), updateWaitMs);
        QCOMPARE(logLines(dialog).last(), QString("[OK] The device starts its firmware"));
        QVERIFY(logLines(dialog).contains("Found 1 DFU device(s).")); // Restart keeps the log
        QVERIFY(bench->device.hasLeft());
        QVERIFY(dialog.restartButton()->isEnabled());
    }

    // While a write runs, a refresh that still lists the device leaves Upload
    // disabled, and no second write can be started; closing the program
    // waits for the write to end.
    void oneWriteAtATime()
    {
        // The device does not leave DFU mode here, so the closing message speaks of written and
        // verified but not of a restart, and the same device can take the second write.
        bench->device.setLeave(Leave::StayInDfu);
        // Held by a pointer so that the test can destroy the dialog while a write is running.
        auto dialog = std::make_unique<FirmwareDialog>(nullptr, &prompts, &bench->clock, bench->usb());
        dialog->pathEdit()->setText(dataDir + "objcopy.hex");
        dialog->upload();
        // The result is queued to this thread, so the write counts as running
        // until the events are processed, however fast the device is.
        dialog->refreshDevices();
        QCOMPARE(dialog->deviceCombo()->currentText(), label);
        QVERIFY(!dialog->uploadButton()->isEnabled());
        QVERIFY(dialog->refreshButton()->isEnabled());
        // Both calls have to be ignored without a word: the log still holds only the line of the
        // first upload.
        dialog->upload();
        dialog->restartDevice();
        QCOMPARE(logLines(*dialog), QStringList{"Uploading " + dataDir + "objcopy.hex to " + label + "..."});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), updateWaitMs);
        // One "Opened" line shows that the refused calls never got as far as the device.
        QCOMPARE(logLines(*dialog).filter(QRegularExpression("^Opened ")).size(), 1);
        QCOMPARE(logLines(*dialog).last(), QString("[OK] Firmware written and verified"));

        // A second write now starts; the window goes away in the middle of it.
        dialog->upload();
        QVERIFY(dialog->busy());
        // The destructor has to see the write to its end. If it returned earlier, the backend
        // would still count an open handle.
        dialog.reset();
        QCOMPARE(bench->backend.openHandles(), 0);
        QCOMPARE(bench->backend.violations(), QStringList());
    }
};

QTEST_MAIN(TestFirmwareDialog)
#include "tst_firmwaredialog.moc"
