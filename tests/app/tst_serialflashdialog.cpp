// The serial flash window through the real device service: a Keldor image
// flashed to the Keldor fake behind the fake USB backend (confirmation,
// progress, no closing meanwhile), an Orvane image flashed to the register
// fake in its bootloader on a pseudo-terminal once it is there, and images
// beyond the 1 MiB firmware area refused before anything is sent.
#include "app/dialogs/serialflashdialog.h"
#include "devices/deviceservice.h"
#include "devices/orvane/orvaneprotocol.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "tests/support/fakekeldor.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/orvaneregisterfake.h"
#include "tests/support/queuedsignalspy.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/shownstatus.h"
#include "workflow/models/serialflashsession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An upper bound only: the polling macros return as soon as their condition holds, so the ten
// seconds are spent in full just when a flash hangs.
constexpr int flashWaitMs = 10000;
const QString blocker = QStringLiteral("Flash is not possible: no device is connected in bootloader mode.");

// A device service whose Keldor drivers run on the fake clock of the USB rig.
struct KeldorRig {
    // The fake is plugged in before the service is built from the rig's setup. The keldor pointer
    // is only borrowed, and nothing here deletes it.
    KeldorRig()
    {
        keldor = usb.addKeldor();
        service = std::make_unique<DeviceService>(usb.serviceSetup());
    }
    // The destructor body runs before any member is destroyed, so the service shuts down while the
    // fake USB backend still exists.
    ~KeldorRig() { service->shutdown(); }
    // True needs three things: the opened signal within five seconds, its first argument true, and
    // a service that reports the Keldor kind. The spy is set up before openDevice() so that a
    // quick signal is not missed.
    bool connect()
    {
        QueuedSignalSpy opened(service.get(), &DeviceService::opened);
        service->openDevice({QStringLiteral("usb:KD0001")});
        return opened.arrived(5000) && opened.first().first().toBool() && service->deviceKind() == DeviceKind::Keldor;
    }

    // Must stay declared before service: members are destroyed in reverse order, so the backend
    // outlives the service that uses it.
    FakeKeldorRig usb;
    FakeKeldor *keldor = nullptr;
    std::unique_ptr<DeviceService> service;
};

// Empty parts are skipped so that last() gives the newest line with text even when the view ends
// in a line break. Callers take last() directly, which needs a log with at least one line.
QStringList logLines(const SerialFlashDialog &dialog)
{
    return dialog.logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test builds its own dialog on the stack and hands it the shared prompts, which answer in
// place of message boxes and file choosers.
class TestSerialFlashDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ScriptedPrompts prompts;

    // Returns an empty path when the file cannot be opened or is written short. The QFile is
    // closed as the function returns, so the bytes are flushed before a dialog reads them. An
    // existing file of the same name is overwritten.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    // The tests look at asked().last(), which must be a question of the running test and not one
    // left from the test before.
    void init() { prompts.clearAsked(); }
    // Runs after a failed test too. A comparison that fails while German is set would otherwise
    // make the English texts of the later tests fail as well.
    void cleanup() { setUiLanguageId(0); }

    // The mode's texts and the device name follow a later language change.
    void followsTheLanguage()
    {
        // German is set before the dialog exists and the device status arrives after the
        // retranslation, so the German device label has to come from setDeviceStatus() itself. The
        // second half then checks the way back through retranslateWidgets().
        setUiLanguageId(uiLanguageFromCode("de"));
        SerialFlashDialog dialog(nullptr, nullptr, &prompts);
        retranslateWidgets(&dialog);
        dialog.setDeviceStatus(QStringLiteral("Orvane in DFU/bootloader mode"));
        QCOMPARE(dialog.windowTitle(), QString("Firmware-Update (Bootloader)"));
        QCOMPARE(dialog.findChild<QLabel *>("panelTitleBar")->text(), QString("Firmware-Update (Bootloader)"));
        QCOMPARE(dialog.deviceLabel()->text(), QString("Orvane im DFU-/Bootloader-Modus"));
        QCOMPARE(dialog.flashButton()->text(), QString("Firmware flashen"));
        setUiLanguageId(0);
        retranslateWidgets(&dialog);
        QCOMPARE(dialog.windowTitle(), QString("Firmware update (bootloader)"));
        QCOMPARE(dialog.deviceLabel()->text(), QString("Orvane in DFU/bootloader mode"));
        QCOMPARE(dialog.instructionLabel()->text(),
                 QString("The device is in bootloader (DFU) mode. Choose the Orvane firmware (.bin) and flash it."));
    }

    void keldorFlash()
    {
        // Declared before the dialog, so the dialog is destroyed first and the service it points
        // to is still alive at that moment.
        KeldorRig rig;
        QVERIFY(rig.connect());
        SerialFlashDialog dialog(rig.service.get(), nullptr, &prompts);
        QCOMPARE(dialog.windowTitle(), QString("Firmware update (bootloader)"));
        dialog.show();
        dialog.setDeviceStatus(QStringLiteral("Keldor <b>KD0001</b>"));
        QCOMPARE(dialog.windowTitle(), QString("Keldor firmware update"));
        QCOMPARE(dialog.findChild<QLabel *>("panelTitleBar")->text(), QString("Keldor firmware update"));
        QCOMPARE(dialog.instructionLabel()->text(), QString("Choose a Keldor firmware image (.vnafw)."));
        QCOMPARE(dialog.deviceLabel()->text(), QString("Keldor <b>KD0001</b>"));
        // text() returns the same string whether or not a label renders markup, so this check is
        // the one that shows that the tags in the name appear literally.
        QCOMPARE(dialog.deviceLabel()->textFormat(), Qt::PlainText);
        // With a Keldor connected there is no blocker to report; Flash is off merely because no
        // image has been chosen.
        QCOMPARE(dialog.statusLabel()->text(), QString());
        QVERIFY(!dialog.flashButton()->isEnabled());

        // Four pages make a file of 1024 bytes, that is 256 bytes a page. The log line and the
        // page count after the flash both rest on this.
        const QString path = writeFile("update.vnafw", FakeKeldor::firmwareFile(4));
        prompts.queueFileName(path);
        dialog.browse();
        QCOMPARE(prompts.asked().last().filter, QString("Keldor firmware (*.vnafw)"));
        QCOMPARE(dialog.pathEdit()->text(), path);
        QCOMPARE(logLines(dialog).last(), QString("update.vnafw (1024 bytes)"));
        QVERIFY(dialog.flashButton()->isEnabled());

        // Only a Yes flashes.
        prompts.queueAnswer(false);
        // The No was queued beforehand because flash() asks before it returns. After it the
        // session must be idle, and the question's title and text can be read from the prompts.
        dialog.flash();
        QVERIFY(!dialog.session().flashing());
        QCOMPARE(prompts.asked().last().title, QString("Keldor firmware update"));
        QCOMPARE(prompts.asked().last().text, QString("Flash this firmware to the connected Keldor?"));

        // Created after the refused attempt, so it collects the statuses of the real flash alone.
        QSignalSpy status(&dialog.session(), &SerialFlashSession::statusChanged);
        prompts.queueAnswer(true);
        dialog.flash();
        // flash() returns while the work is still under way, so the checks down to the visibility
        // test see the dialog in the middle of a flash.
        QVERIFY(dialog.session().flashing());
        QVERIFY(!dialog.flashButton()->isEnabled());
        QVERIFY(!dialog.chooseButton()->isEnabled());
        QCOMPARE(dialog.progressBar()->value(), 0);
        QCOMPARE(logLines(dialog).last(), QString("Flashing update.vnafw (1024 bytes)..."));
        // A Keldor flash cannot be left: Escape, Close and the title bar's close.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.closeButton()->click();
        dialog.close();
        // One check covers all three attempts: nothing in between shows the window again, so a
        // single one that got through would leave it hidden.
        QVERIFY(dialog.isVisible());

        // The polling runs the event loop, which lets the flash move on and its signals reach the
        // dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.session().flashing(), flashWaitMs);
        QVERIFY(rig.keldor->applied());
        QCOMPARE(rig.keldor->pages().size(), 4);
        QCOMPARE(dialog.progressBar()->value(), 100);
        QCOMPARE(dialog.statusLabel()->text(), QString("Firmware flashed. The device is restarting..."));
        QCOMPARE(logLines(dialog).last(), QString("Firmware flashed. The device is restarting..."));
        QStringList said;
        for (const QList<QVariant> &args : std::as_const(status))
            said << shownText(args.at(0));
        // The bar is compared only at 0 and 100, so this shows that progress was reported in
        // between. The two blanks belong to the text: a two-digit number set as wide as 100.
        QVERIFY2(said.contains(QString("Flashing  50%")), qPrintable(said.join(QLatin1Char('|'))));
        // The status follows a language switch.
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("de")));
        // Sent by hand and handled before sendEvent() returns, so the label can be compared at
        // once. sendEvent() does not take ownership, so the same stack event serves for both
        // switches.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
        QCOMPARE(dialog.statusLabel()->text(), QString("Firmware geflasht. Das Gerät startet neu..."));
        setUiLanguageId(0);
        QCoreApplication::sendEvent(&dialog, &change);
        QCOMPARE(dialog.statusLabel()->text(), QString("Firmware flashed. The device is restarting..."));
        // The image stays for another try.
        QCOMPARE(dialog.pathEdit()->text(), path);
        QVERIFY(dialog.flashButton()->isEnabled());
        QVERIFY(dialog.chooseButton()->isEnabled());
        // The very button that was refused during the flash must work again once the session is
        // idle.
        dialog.closeButton()->click();
        QVERIFY(!dialog.isVisible());
    }

    // Nothing of an image beyond the firmware area is ever sent.
    void oversizedImageRefused_data()
    {
        QTest::addColumn<bool>("keldor");
        QTest::addColumn<QString>("message");
        QTest::newRow("keldor") << true << "The Keldor firmware file exceeds the 1 MiB firmware area.";
        QTest::newRow("orvane") << false << "The Orvane firmware file exceeds the 1 MiB firmware area.";
    }

    void oversizedImageRefused()
    {
        QFETCH(bool, keldor);
        QFETCH(QString, message);
        // Built for both rows, though only the Keldor row connects it: the last check reads the
        // fake's pages in either case.
        KeldorRig rig;
        if (keldor)
            QVERIFY(rig.connect());
        SerialFlashDialog dialog(rig.service.get(), nullptr, &prompts);
        // An empty status gives the Orvane mode, as the next line confirms through keldorMode().
        dialog.setDeviceStatus(keldor ? QStringLiteral("Keldor") : QString());
        QCOMPARE(dialog.session().keldorMode(), keldor);
        // A good image first: the refused one must not leave it behind.
        prompts.queueFileName(writeFile("small.bin", keldor ? FakeKeldor::firmwareFile(1) : QByteArray(256, 'x')));
        dialog.browse();
        QVERIFY(!dialog.pathEdit()->text().isEmpty());
        // 1 MiB is 1024 x 1024 = 1048576 bytes, so this file is the smallest that must be refused.
        // One byte less would still fit the area.
        prompts.queueFileName(writeFile("large.bin", QByteArray(1048577, '\x33')));
        dialog.browse();
        QCOMPARE(logLines(dialog).last(), message);
        QVERIFY(dialog.pathEdit()->text().isEmpty());
        QVERIFY(dialog.session().image().isEmpty());
        QVERIFY(!dialog.flashButton()->isEnabled());
        // With a Yes waiting, a missing confirmation cannot be what stops the flash; the missing
        // image has to.
        prompts.queueAnswer(true);
        dialog.flash();
        QVERIFY(!dialog.session().flashing());
        QVERIFY(rig.keldor->pages().isEmpty());
    }

    // Without a device in its bootloader Flash stays off and the status says
    // why; once the Orvane's bootloader opens, the image can go.
    void orvaneBootloader()
    {
        OrvaneRegisterFake orvane;
        // The bootloader's major number in the identity is what the later isInUpdateMode() check
        // relies on. The prefix still means the namespace despite the local variable of that name,
        // because lookup before a double colon ignores variables.
        orvane.setIdentity(2, 2, orvane::kBootloaderFirmwareMajor);
        FakeSerialDevice port(orvane);
        QVERIFY2(port.isOpen(), qPrintable(port.error()));
        // Created outside the inner block so that the dialog is gone before shutdown() is called
        // and the service is released.
        auto service = std::make_unique<DeviceService>();
        {
            SerialFlashDialog dialog(service.get(), nullptr, &prompts);
            dialog.show();
            dialog.setDeviceStatus(QString());
            QCOMPARE(dialog.windowTitle(), QString("Firmware update (bootloader)"));
            QCOMPARE(dialog.statusLabel()->text(), blocker);
            const QByteArray image(1000, '\x5a');
            prompts.queueFileName(writeFile("orvane.bin", image));
            dialog.browse();
            QCOMPARE(logLines(dialog).last(), QString("orvane.bin (1000 bytes)"));
            // An image alone is not enough: the blocker stays in the status until a device in
            // update mode is open.
            QVERIFY(!dialog.flashButton()->isEnabled());
            QCOMPARE(dialog.statusLabel()->text(), blocker);

            QueuedSignalSpy opened(service.get(), &DeviceService::opened);
            service->openDevice({port.portName()});
            QVERIFY(opened.arrived(10000));
            QVERIFY(service->isInUpdateMode());
            // Polled rather than compared, since the dialog may learn of the opened device only
            // when the event loop runs again.
            QTRY_VERIFY(dialog.flashButton()->isEnabled());
            QCOMPARE(dialog.statusLabel()->text(), QString());

            dialog.flash();
            QVERIFY(dialog.session().flashing());
            // An Orvane flash goes on with the window hidden.
            dialog.closeButton()->click();
            QVERIFY(!dialog.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.session().flashing(), flashWaitMs);
            // Compared as a whole, so padding added to the 1000 bytes, or a lost last block, would
            // fail here.
            QCOMPARE(orvane.flashed(), image);
            QCOMPARE(dialog.progressBar()->value(), 100);
            QCOMPARE(dialog.statusLabel()->text(), QString("Firmware flashed. The device is restarting..."));
            // The reset travels over the pseudo-terminal and may reach the fake after the session
            // has already ended, hence the polling.
            QTRY_COMPARE(orvane.resetValue(), int(orvane::kResetGuard));
        }
        service->shutdown();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestSerialFlashDialog)
#include "tst_serialflashdialog.moc"
