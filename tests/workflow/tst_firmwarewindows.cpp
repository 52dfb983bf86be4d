// The widget-free parts of the two firmware windows: the DFU operation's
// status texts and when Upload may be pressed, the serial flash rules (the
// Orvane mode needs a device in its bootloader, a 1 MiB image area), and the
// serial flash session over a scripted service.
#include "i18n/uitr.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "workflow/models/serialflashsession.h"
#include "workflow/rules/dfuoperation.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Outcome = DeviceFamily::FlashOutcome;

// These texts are compared word for word with what the session reports in English, so a change of
// wording in the rules has to be made here too.
const QString blocker = QStringLiteral("Flash is not possible: no device is connected in bootloader mode.");
const QString oversized = QStringLiteral("The Orvane firmware file exceeds the 1 MiB firmware area.");

} // namespace

// The temporary directory lives as long as the test object and is shared by all slots, while
// services, prompts and sessions are built anew in each slot that uses them.
class TestFirmwareWindows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // WriteOnly truncates, so a name used by several slots or rows holds only the bytes of the
    // latest call. A failed or short write gives an empty path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    // The language is global to the process and this runs after every row. Without it the German
    // rows would leave later slots comparing English texts with German ones.
    void cleanup() { setUiLanguageId(0); }

    void dfuStatusLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("percent");
        // The operation starts at 1000 ms, so the time shown is nowMs less 1000, cut to whole
        // seconds: 3999 leaves 2999 ms and reads 2 s, not 3 s.
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<QString>("text");
        // Four seconds have passed in this row, yet an empty step gives an empty line and not a
        // bare percentage or time.
        QTest::newRow("no step yet") << "en"
                                     << "" << 0 << qint64(5000) << "";
        QTest::newRow("whole seconds") << "en"
                                       << "Writing" << 42 << qint64(3999) << "Writing  42%  \u00B7  2 s";
        QTest::newRow("translated step") << "de"
                                         << "Verifying" << 100 << qint64(1000) << "Prüfen  100%  \u00B7  0 s";
    }

    void dfuStatusLine()
    {
        QFETCH(QString, language);
        QFETCH(QString, step);
        QFETCH(int, percent);
        QFETCH(qint64, nowMs);
        QFETCH(QString, text);
        setUiLanguageId(uiLanguageFromCode(language));
        DfuOperation operation;
        operation.start(QString(), 1000);
        // Before the first progress report there is no step to name, so the text is empty however
        // much time has passed.
        QCOMPARE(operation.statusText(nowMs), QString());
        operation.progress(percent, step);
        QCOMPARE(operation.statusText(nowMs), text);
        operation.finish();
        // finish() stops the clock, so the elapsed time reads 0 from then on. A caller that wants
        // the duration in its closing text has to read it before that.
        QCOMPARE(operation.elapsedSeconds(nowMs), qint64(0));
        QCOMPARE(operation.percent, percent); // kept for the next look
    }

    void dfuFinishedTexts_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("status");
        QTest::newRow("success") << true << "Firmware written and verified"
                                 << "[OK] Firmware written and verified"
                                 << "Firmware geschrieben und geprüft  \u00B7  7 s";
        // Only the part before the colon is translated in the status. The detail behind it stays
        // as it came, and the log line translates just its tag and keeps the whole message.
        QTest::newRow("failure with a detail") << false << "Upload failed: the bootloader stays busy"
                                               << "[NICHT BESTANDEN] Upload failed: the bootloader stays busy"
                                               << "Hochladen fehlgeschlagen: the bootloader stays busy  \u00B7  7 s";
        QTest::newRow("failure without a detail") << false << "Upload failed"
                                                  << "[NICHT BESTANDEN] Upload failed"
                                                  << "Hochladen fehlgeschlagen  \u00B7  7 s";
        // With the colon in front there is no leading part to look up, so the message is shown
        // untranslated as a whole.
        QTest::newRow("separator at the start") << false << ": Upload failed"
                                                << "[NICHT BESTANDEN] : Upload failed"
                                                << ": Upload failed  \u00B7  7 s";
    }

    void dfuFinishedTexts()
    {
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, log);
        QFETCH(QString, status);
        // German makes the translated parts stand out from those passed through, which English
        // texts would not show.
        setUiLanguageId(uiLanguageFromCode("de"));
        QCOMPARE(dfuFinishedLogLine(ok, message), log);
        QCOMPARE(dfuFinishedStatus(ok, message, 7), status);
    }

    // A write under way keeps Upload disabled whatever a refresh lists.
    void dfuUploadEnabled_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("idle with a device") << true << false << true;
        QTest::newRow("idle without a device") << false << false << false;
        QTest::newRow("refresh during a write") << true << true << false;
        QTest::newRow("running, device gone") << false << true << false;
    }

    void dfuUploadEnabled()
    {
        QFETCH(bool, listed);
        QFETCH(bool, running);
        QFETCH(bool, enabled);
        // The leading :: is needed because this slot has the same name as the rule it checks.
        // Inside the class the plain name would find the slot, which takes no arguments.
        QCOMPARE(::dfuUploadEnabled(listed, running), enabled);
    }

    void serialFlashRules_data()
    {
        QTest::addColumn<bool>("keldorMode");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<int>("device"); // 0 no service, 1 none, 2 Orvane bootloader, 3 Orvane, 4 Keldor
        // enabled is the state of the button and mayStart is the check made when it is pressed.
        // They differ only in the last row, so a caller needs both.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("mayStart");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("mayClose");
        QTest::newRow("orvane: bootloader ready") << false << true << false << 2 << true << true << false << true;
        QTest::newRow("orvane: no image") << false << false << false << 2 << false << false << false << true;
        // In Orvane mode blocked gives a reason whenever no bootloader is open, whatever else is
        // or is not connected. A missing image is not such a reason, as the row above shows.
        QTest::newRow("orvane: nothing connected") << false << true << false << 1 << false << false << true << true;
        QTest::newRow("orvane: running firmware") << false << true << false << 3 << false << false << true << true;
        QTest::newRow("orvane: no service") << false << true << false << 0 << false << false << true << true;
        QTest::newRow("orvane: a keldor came") << false << true << false << 4 << false << false << true << true;
        // Flashing an Orvane does not hold the window open, while flashing a Keldor does. Being
        // busy is not a blocker either, so no reason is shown.
        QTest::newRow("orvane: flashing") << false << true << true << 2 << false << false << false << true;
        QTest::newRow("keldor: ready") << true << true << false << 4 << true << true << false << true;
        QTest::newRow("keldor: flashing") << true << true << true << 4 << false << false << false << false;
        // Losing the Keldor leaves the button on, but the start is refused.
        QTest::newRow("keldor: unplugged") << true << true << false << 1 << true << false << false << true;
    }

    void serialFlashRules()
    {
        QFETCH(bool, keldorMode);
        QFETCH(bool, image);
        QFETCH(bool, flashing);
        QFETCH(int, device);
        QFETCH(bool, enabled);
        QFETCH(bool, mayStart);
        QFETCH(bool, blocked);
        QFETCH(bool, mayClose);
        // The device codes become four flags: a service for any code above 0, an open device from
        // 2 up, a Keldor for 4 and a bootloader for 2. Code 3 is thus an open device that is
        // neither of the last two.
        const SerialFlashTarget target{device > 0, device >= 2, device == 4, device == 2};
        QCOMPARE(serialFlashEnabled(keldorMode, image, flashing, target), enabled);
        QCOMPARE(serialFlashMayStart(keldorMode, image, flashing, target), mayStart);
        // The blocker belongs to the Orvane mode alone. The Keldor rows carry a value for it only
        // to fill the column.
        if (!keldorMode)
            QCOMPARE(!orvaneFlashBlocker(target).isEmpty(), blocked);
        QCOMPARE(serialFlashMayClose(flashing, keldorMode), mayClose);
        // The Device page's button opens the window, and it is modal, only
        // over an open Keldor.
        const SerialFlashWindowOpening opening = serialFlashWindowOpening(target);
        QCOMPARE(opening.fromButton, device == 4);
        QCOMPARE(opening.modal, device == 4);
    }

    // With no device in its bootloader the Orvane mode says why Flash is
    // off; once one opens, Flash comes on and the image goes to the service.
    void orvaneFlash_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("result");
        QTest::newRow("flashed") << int(Outcome::Succeeded) << "Firmware flashed. The device is restarting...";
        QTest::newRow("refused") << int(Outcome::Failed) << "Flash failed: Flash refused";
    }

    void orvaneFlash()
    {
        QFETCH(int, outcome);
        QFETCH(QString, result);
        ScriptedService rig;
        rig.script->kind = DeviceKind::Orvane;
        // A point count of 0 is how the scripted Orvane presents itself as being in its
        // bootloader, which the family's log confirms below as bootloader 1.
        rig.script->maxPoints = 0;
        rig.family->flashOutcome = outcome;
        ScriptedPrompts prompts;
        SerialFlashSession session(rig.service.get(), &prompts);
        QSignalSpy log(&session, &SerialFlashSession::logLine);
        QSignalSpy progress(&session, &SerialFlashSession::progressChanged);

        // Nothing is connected yet, and without an open Keldor the session settles on the Orvane
        // mode.
        session.chooseMode();
        QVERIFY(!session.keldorMode());
        QCOMPARE(uiTrText(session.status()), blocker);
        const QString path = writeFile("orvane.bin", QByteArray(1000, '\x5a'));
        prompts.queueFileName(path);
        session.browse();
        QCOMPARE(prompts.asked().last().filter, QString("Firmware (*.bin);;All files (*)"));
        QCOMPARE(session.imagePath(), path);
        QCOMPARE(log.last().first().toString(), QString("orvane.bin (1000 bytes)"));
        // An image alone is not enough while no bootloader is open. flash() is called all the
        // same, to show that it checks for itself and does not rely on a disabled button.
        QVERIFY(!session.flashEnabled());
        session.flash();
        QVERIFY(!session.flashing());

        QVERIFY(rig.connectDevice());
        // The session learns of the device through the event loop, so this has to wait, and Flash
        // comes on without the mode or the image being chosen again.
        QTRY_VERIFY(session.flashEnabled());
        QCOMPARE(uiTrText(session.status()), QString());
        session.flash();
        // The session counts as flashing as soon as flash() returns. The outcome arrives later
        // through the event loop, which leaves room for the second call below.
        QVERIFY(session.flashing());
        QVERIFY(!session.flashEnabled());
        session.flash(); // a second flash while one runs is impossible
        // The last log line is still that of the first flash, so the refused call wrote nothing.
        QCOMPARE(log.last().first().toString(), QString("Flashing orvane.bin (1000 bytes)..."));
        QTRY_VERIFY(!session.flashing());
        // A single entry proves that neither the early call without a device nor the repeated one
        // reached the family.
        QCOMPARE(rig.family->log(), QStringList{"flash 1000 bytes, bootloader 1"});
        QCOMPARE(uiTrText(session.status()), result);
        QCOMPARE(log.last().first().toString(), result);
        QList<int> percents;
        for (const QList<QVariant> &p : std::as_const(progress))
            percents << p.first().toInt();
        // The scripted family reports 50 and 100 either way; success shows 100 once more.
        const QList<int> expected =
            outcome == int(Outcome::Succeeded) ? QList<int>{0, 50, 100, 100} : QList<int>{0, 50, 100};
        QCOMPARE(percents, expected);
        // The image stays for another try.
        QCOMPARE(session.image().size(), 1000);
        QVERIFY(session.flashEnabled());
    }

    // An Orvane image beyond the 1 MiB area is refused when it is loaded,
    // so nothing of it is ever sent; exactly 1 MiB is taken.
    void orvaneImageSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        // The limit is inclusive: 1024 * 1024 = 1048576 bytes still fit, and one byte more is
        // refused.
        QTest::newRow("1 MiB") << 1048576 << true;
        QTest::newRow("1 MiB + 1 byte") << 1048577 << false;
        QTest::newRow("2 MiB") << 2097152 << false;
    }

    void orvaneImageSize()
    {
        QFETCH(int, size);
        QFETCH(bool, taken);
        ScriptedService rig;
        rig.script->kind = DeviceKind::Orvane;
        rig.script->maxPoints = 0;
        rig.family->flashOutcome = int(Outcome::Succeeded);
        // The bootloader is connected before the image is chosen, so the size is the only thing
        // that can keep Flash off.
        QVERIFY(rig.connectDevice());
        ScriptedPrompts prompts;
        SerialFlashSession session(rig.service.get(), &prompts);
        QSignalSpy log(&session, &SerialFlashSession::logLine);
        session.chooseMode();
        prompts.queueFileName(writeFile("big.bin", QByteArray(size, '\x01')));
        session.browse();
        QCOMPARE(session.flashEnabled(), taken);
        // A refused image leaves neither bytes nor a path behind, so the window cannot name a file
        // that would not be flashed.
        QCOMPARE(session.image().size(), taken ? size : 0);
        QCOMPARE(session.imagePath().isEmpty(), !taken);
        QCOMPARE(log.last().first().toString(), taken ? QString("big.bin (%1 bytes)").arg(size) : oversized);
        // Called in the refused rows too: with no image held it must not start, and the family's
        // log has to stay empty.
        session.flash();
        QCOMPARE(session.flashing(), taken);
        if (taken)
            QTRY_VERIFY(!session.flashing());
        QCOMPARE(rig.family->log(), taken ? QStringList{"flash 1048576 bytes, bootloader 1"} : QStringList());
    }

    // An image loaded for one mode never reaches the other; an unreadable
    // file leaves the loaded one alone.
    void modeChangeDropsTheImage()
    {
        ScriptedService rig;
        // The kind is set now but the device is not yet connected, so the first chooseMode() still
        // gives the Orvane mode and the image is loaded for that.
        rig.script->kind = DeviceKind::Keldor;
        ScriptedPrompts prompts;
        SerialFlashSession session(rig.service.get(), &prompts);
        QSignalSpy log(&session, &SerialFlashSession::logLine);
        session.chooseMode();
        prompts.queueFileName(writeFile("orvane.bin", "abc"));
        session.browse();
        // This file is never written, so reading it fails after abc was loaded. The session may
        // replace its image only once the new one has been read.
        prompts.queueFileName(dir.filePath("missing.bin"));
        session.browse();
        QCOMPARE(log.last().first().toString(), "Cannot open " + dir.filePath("missing.bin"));
        QCOMPARE(session.image(), QByteArray("abc"));

        QVERIFY(rig.connectDevice());
        // The mode is decided in this call from the device open at that moment, so it has to be
        // made again after connecting. Changing to Keldor clears both the bytes and the path.
        session.chooseMode();
        QVERIFY(session.keldorMode());
        QVERIFY(session.image().isEmpty());
        QVERIFY(session.imagePath().isEmpty());
        QCOMPARE(uiTrText(session.status()), QString()); // the Orvane reason no longer applies
        // The file filter follows the mode as well, so the next browse offers Keldor files in
        // place of the .bin images.
        QCOMPARE(session.modeTexts().filter, QString("Keldor firmware (*.vnafw)"));
    }
};

// There is no GUI application, so no real dialog could be shown. The event loop that the waits
// above depend on is still there.
QTEST_GUILESS_MAIN(TestFirmwareWindows)
#include "tst_firmwarewindows.moc"
