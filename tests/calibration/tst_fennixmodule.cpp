// The Fennix client against a fake module on a pseudo-terminal: identification,
// command exchange, coefficient listings, relay switching with read-back,
// releasing, and the ways a module fails (ERROR, silence, a listing without
// END, malformed rows, an unplugged module).
#include "calibration/fennixmodule.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/fennixmodulefake.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedportlister.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Long enough for an answer on a loaded machine, short enough to wait out.
constexpr int ShortTimeoutMs = 400;

// The tests compare this text exactly, because silence, a listing that stops short and an
// unplugged device are all reported with the same words.
const QString Timeout = QStringLiteral("Timeout waiting for the device prompt.");

// Each test that needs a connection builds its own rig, so no fake state leaks between tests. The
// member order matters: serial holds on to fake and so comes after it, and module comes last so
// that it is destroyed first, while the clock and the device it uses still exist.
struct Rig {
    Rig()
    {
        // Pauses between attempts go to the fake clock, which records them without waiting, so the
        // tests can count them through sleeps(). Waiting for an answer still takes real time,
        // which is why the timeouts are shortened as well.
        module.clock = &clock;
        FennixTimeouts &t = module.timeouts;
        t.identifyMs = t.listMs = t.coefficientLineMs = t.setPortMs = t.queryPortMs = t.releaseMs = ShortTimeoutMs;
        // The option line gives MHz, so a successful read of this table has to come out as 10e6
        // and 20e6 Hz.
        fake.setTable("factory", "P1_OPEN", {"! P1 open", "# MHZ S RI R 50", "10 0.9 0.1", "20 0.8 0.2"});
    }
    bool connect(QString *error = nullptr) { return module.connectPort(serial.portName(), error); }

    FennixModuleFake fake;
    FakeSerialDevice serial{fake};
    FakeClock clock;
    FennixModule module;
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. The class has no fields, so the tests
// don't depend on one another's results.
class TestFennixModule : public QObject {
    Q_OBJECT

private slots:
    // The queries column separates two kinds of failure. An answer that names another device is
    // final after one *IDN?, while a blank line, silence or ERROR may just mean that the device
    // isn't ready, so the question is asked a second time before giving up.
    void connects_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("reply");     // -1: answer the identity
        QTest::addColumn<QString>("error"); // empty: connects
        QTest::addColumn<int>("queries");
        QTest::newRow("module") << "Fennix,ECal-4,SN7,1.3" << -1 << QString() << 1;
        // The name is matched without regard to case, but the identity is kept as the device sent
        // it.
        QTest::newRow("lower-case name") << "fennix ecal" << -1 << QString() << 1;
        QTest::newRow("another device") << "Acme VNA 1.0" << -1 << "Not a Fennix device (*IDN? = \"Acme VNA 1.0\")."
                                        << 1;
        QTest::newRow("blank answers") << "" << int(FennixReply::Blank) << "no answer to *IDN?" << 2;
        QTest::newRow("silent") << "" << int(FennixReply::Silent) << Timeout << 2;
        QTest::newRow("ERROR") << "" << int(FennixReply::Error) << "Fennix returned ERROR for \"*IDN?\"." << 2;
    }
    // The message starts as "stale" so that a successful connect has to clear it. A failed connect
    // must also close the port again, otherwise a foreign device would stay occupied.
    void connects()
    {
        QFETCH(QString, identity);
        QFETCH(int, reply);
        QFETCH(QString, error);
        QFETCH(int, queries);
        Rig rig;
        rig.fake.setIdentity(identity);
        // Rows with -1 keep the fake's normal behaviour of answering with the identity set above.
        // The other rows replace that answer with a FennixReply value.
        if (reply >= 0)
            rig.fake.setAnswer("*IDN?", FennixReply(reply));
        QString message = "stale";
        QCOMPARE(rig.connect(&message), error.isEmpty());
        QCOMPARE(message, error);
        QCOMPARE(rig.fake.count("*IDN?"), queries);
        QCOMPARE(rig.module.link.port.isOpen(), error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(rig.module.identity, identity);
        // One settling pause follows the opening of the port, and the retry pause comes only
        // before a second query. One query therefore gives one recorded sleep and two queries give
        // two, in this order.
        const QList<int> waits =
            queries == 1 ? QList<int>{FennixOpenSettleMs} : QList<int>{FennixOpenSettleMs, FennixIdentifyRetryMs};
        QCOMPARE(rig.clock.sleeps(), waits);
    }

    // When the second *IDN? succeeds, connectPort returns true but leaves the first timeout in the
    // error text. Callers must therefore judge by the return value and not by whether the text is
    // empty.
    void secondIdentifyConnectsAndKeepsTheFirstFailure()
    {
        Rig rig;
        rig.fake.setIgnoredIdentify(1);
        QString error;
        QVERIFY(rig.connect(&error));
        QCOMPARE(error, Timeout);
        QCOMPARE(rig.module.identity, "Fennix,ECal-4,SN0042,1.3.0");
    }

    // Just the beginning of the message is compared, because the reason after the colon comes from
    // the system and differs between platforms.
    void portThatDoesNotOpen()
    {
        FennixModule module;
        QString error;
        QVERIFY(!module.connectPort("/dev/pelorix-no-such-port", &error));
        QVERIFY2(error.startsWith("Cannot open /dev/pelorix-no-such-port: "), qPrintable(error));
    }

    // Each entry point has to refuse by itself when no port is open, and must do so at once
    // instead of waiting for a timeout on a closed port.
    void commandsNeedAConnection()
    {
        FennixModule module;
        QString error;
        QCOMPARE(module.command(":PORT? 1", 100, &error), QString());
        QCOMPARE(error, "Fennix is not connected.");
        // Cleared so that the next comparison can't pass on the text left by command().
        error.clear();
        FennixCoefficients table;
        QVERIFY(!module.fetchCoefficients("factory", "P1_OPEN", &table, &error));
        QCOMPARE(error, "Fennix is not connected.");
        // A null error pointer is allowed on this path too.
        QVERIFY(!module.releasePorts(nullptr));
    }

    // In the ERROR rows the expected answer is empty: command() returns an empty string on
    // failure, and the reason is found in the error text alone.
    void exchange_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("answer") << false << ":PORT? 1"
                                << "NONE" << QString();
        QTest::newRow("echo skipped") << true << ":PORT? 1"
                                      << "NONE" << QString();
        QTest::newRow("ERROR") << false << ":NOPE" << QString() << "Fennix returned ERROR for \":NOPE\".";
        QTest::newRow("ERROR after echo") << true << ":NOPE" << QString() << "Fennix returned ERROR for \":NOPE\".";
    }
    // Echo is switched on after connecting, so identification runs without it and only the command
    // under test has its own text sent back first. That echoed line must not be returned as the
    // answer, nor hide an ERROR that follows it.
    void exchange()
    {
        QFETCH(bool, echo);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setEcho(echo);
        LogCapture log;
        QString message = "stale"; // never taken for this command's failure
        QCOMPARE(rig.module.command(command, ShortTimeoutMs, &message), answer);
        // For :NOPE the returned answer is empty, yet the log line checked next still shows
        // "ERROR", since the log keeps what the module really sent.
        QCOMPARE(message, error);
        // The answer is logged as received, before it is judged.
        QVERIFY(log.lines().contains(
            QString("0 Fennix cmd \"%1\" -> \"%2\"").arg(command, answer.isEmpty() ? "ERROR" : answer)));
    }

    // A command that gets no answer returns an empty string, just as an ERROR does, so the error
    // text is what tells the two apart.
    void unansweredCommandTimesOut()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setAnswer(":PORT? 1", FennixReply::Silent);
        LogCapture log;
        QElapsedTimer t;
        t.start();
        QString error;
        QCOMPARE(rig.module.command(":PORT? 1", ShortTimeoutMs, &error), QString());
        QCOMPARE(error, Timeout);
        // The lower bound is 350 ms, with 50 ms of slack for timer granularity. It shows that the
        // client really waited and didn't give up early.
        QVERIFY(t.elapsed() >= ShortTimeoutMs - 50);
        QVERIFY(log.lines().contains(QString("0 Fennix cmd \":PORT? 1\" -> \"\"  [%1]").arg(Timeout)));
    }

    // Without dropping old input, each answer after a late one would be matched to the wrong
    // command. Port 2 was never switched, so "NONE" can only be the fresh answer, while "LOAD"
    // would be the leftover.
    void lateAnswerIsNotTakenForTheNext()
    {
        Rig rig;
        QVERIFY(rig.connect());
        // A stray line left in the input from an earlier exchange is dropped.
        rig.module.link.pending = "LOAD\n";
        QCOMPARE(rig.module.command(":PORT? 2", ShortTimeoutMs, nullptr), "NONE");
    }

    // Commas, spaces and tabs all separate names, alone or mixed, and empty pieces are dropped:
    // ",factory , ,user,," gives just factory and user.
    void listsSets_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("sets");
        QTest::newRow("commas") << "factory,user" << QStringList{"factory", "user"};
        QTest::newRow("blanks") << "factory  user\tlab" << QStringList{"factory", "user", "lab"};
        QTest::newRow("both, empty entries") << ",factory , ,user,," << QStringList{"factory", "user"};
        // A blank answer means that the module has no sets, which is a success with an empty list
        // and not a failure.
        QTest::newRow("none") << "" << QStringList();
    }
    // The list starts with "old" to show that a successful call replaces the contents instead of
    // appending to them.
    void listsSets()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, sets);
        Rig rig;
        QVERIFY(rig.connect());
        if (answer.isEmpty())
            rig.fake.setAnswer(":COEFFicient:LIST?", FennixReply::Blank);
        else
            rig.fake.setSetListAnswer(answer);
        QStringList out{"old"};
        QString error = "stale";
        QVERIFY(rig.module.listCoefficientSets(&out, &error));
        QCOMPARE(out, sets);
        QVERIFY(error.isEmpty());
    }

    // The caller's list is touched only on success, so a failed refresh keeps the names that were
    // there before.
    void failedListLeavesTheSetsAlone()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setAnswer(":COEFFicient:LIST?", FennixReply::Error);
        QStringList out{"old"};
        QVERIFY(!rig.module.listCoefficientSets(&out, nullptr)); // no error text asked for
        QCOMPARE(out, QStringList{"old"});
    }

    void readsATable_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::newRow("plain") << false;
        QTest::newRow("echoed command") << true;
    }
    // The echoed command arrives ahead of the listing and must be skipped, because as a data row
    // it would make the table malformed.
    void readsATable()
    {
        QFETCH(bool, echo);
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setEcho(echo);
        LogCapture log;
        FennixCoefficients table;
        QString error = "stale";
        QVERIFY(rig.module.fetchCoefficients("factory", "P1_OPEN", &table, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(table.freqs, (QList<double>{10e6, 20e6}));
        QCOMPARE(table.s11, (QList<std::complex<double>>{{0.9, 0.1}, {0.8, 0.2}}));
        // Rows of three numbers hold a frequency and one complex value, so only s11 is filled and
        // the other columns stay empty.
        QVERIFY(table.s21.isEmpty());
        QCOMPARE(rig.fake.commands().last(), ":COEFF:GET? factory P1_OPEN");
        QVERIFY(log.lines().contains("0 Fennix: reading P1_OPEN from set factory ..."));
        QVERIFY(log.lines().contains("0 Fennix: read 2 points for P1_OPEN"));
    }

    // The reads column shows which failures are worth another attempt. ERROR is the module's
    // definite answer and is read once; a cut, malformed or empty listing may come from a
    // disturbed transfer and is read a second time.
    void tableFailures_data()
    {
        QTest::addColumn<QStringList>("lines"); // empty: the module answers ERROR
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("warning");
        QTest::newRow("ERROR is not retried")
            << QStringList() << true << "Fennix returned ERROR for \"P1_OPEN\"." << 1 << QString();
        // Two rows arrive and then nothing, so the read ends by timeout. Rows without END are not
        // accepted as a shorter table.
        QTest::newRow("no END") << QStringList{"# HZ RI", "1 0 0", "2 0 0"} << false << Timeout << 2
                                << "1 Fennix: stream stopped after 2 points for P1_OPEN (" + Timeout + ")";
        // Row numbers count the listing's lines from 1, option line included, so "2 0" is row 3.
        QTest::newRow("malformed row") << QStringList{"# HZ RI", "1 0 0", "2 0"} << true
                                       << "Invalid Fennix coefficient row 3 for P1_OPEN." << 2 << QString();
        QTest::newRow("no rows") << QStringList{"! empty"} << true << "No coefficient data returned for P1_OPEN." << 2
                                 << QString();
    }
    // The table starts with the frequency 1, which must still be there afterwards: no part of a
    // failed read may reach the caller.
    void tableFailures()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, ends);
        QFETCH(QString, error);
        QFETCH(int, reads);
        QFETCH(QString, warning);
        Rig rig;
        QVERIFY(rig.connect());
        if (lines.isEmpty())
            rig.fake.setAnswer(":COEFF:GET?", FennixReply::Error);
        else
            rig.fake.setTable("factory", "P1_OPEN", lines);
        rig.fake.setListingEnds(ends);
        LogCapture log;
        FennixCoefficients table;
        table.freqs = {1};
        QString message;
        QVERIFY(!rig.module.fetchCoefficients("factory", "P1_OPEN", &table, &message));
        QCOMPARE(message, error);
        QCOMPARE(rig.fake.count(":COEFF:GET?"), reads);
        QCOMPARE(table.freqs, QList<double>{1});
        // The pause lies between reads, not after the last one: two reads give one pause, one read
        // gives none.
        QCOMPARE(rig.clock.sleeps().count(FennixRetryMs), reads - 1);
        // Each attempt logs its own warning, so the two reads of the "no END" row leave it twice.
        if (!warning.isEmpty())
            QCOMPARE(log.lines().count(warning), reads);
    }

    // Blank lines and echoed commands carry no data, but they have to count towards the limit too.
    // Otherwise a module that keeps sending them would hold the reader for as long as it goes on.
    void endlessListingIsBounded_data()
    {
        QTest::addColumn<QString>("filler"); // empty: data rows
        QTest::newRow("data rows") << QString();
        QTest::newRow("blank lines") << " ";
        QTest::newRow("echoed commands") << ":COEFF:GET? factory P1_OPEN";
    }
    // The fake offers 51 lines, one option line and 50 fillers, against a limit of 20. Lines keep
    // arriving, so the timeout per line can't end the read and the count has to. readCoefficients
    // is called directly, so the retry of fetchCoefficients doesn't come into play.
    void endlessListingIsBounded()
    {
        QFETCH(QString, filler);
        Rig rig;
        QVERIFY(rig.connect());
        QStringList lines{"# HZ RI"};
        for (int i = 1; i <= 50; ++i)
            lines << (filler.isEmpty() ? QString("%1 0 0").arg(i) : filler);
        rig.fake.setTable("factory", "P1_OPEN", lines);
        rig.fake.setListingEnds(false);
        rig.module.timeouts.maxListingLines = 20;
        rig.module.timeouts.coefficientLineMs = 3000; // never reached
        QElapsedTimer t;
        t.start();
        QString error;
        QVERIFY(!rig.module.readCoefficients("factory", "P1_OPEN", nullptr, &error));
        QCOMPARE(error, "Fennix listing for P1_OPEN has no END after 20 lines.");
        QVERIFY(t.elapsed() < 10000);
    }

    // Each attempt is a pair of commands, the switch and the query that reads it back. A wrong
    // read-back repeats the whole pair once and then fails.
    void switchesAPort_data()
    {
        QTest::addColumn<QString>("standard");
        QTest::addColumn<int>("partner");
        QTest::addColumn<QString>("readBack"); // empty: the fake's own
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("sent");
        const QStringList once{":PORT 1 OPEN", ":PORT? 1"};
        const QStringList twice = once + once;
        QTest::newRow("open") << "OPEN" << 0 << QString() << QString() << once;
        // The standard is put in upper case before it is sent, and the partner is added as a
        // second number.
        QTest::newRow("lower-case through")
            << "through" << 2 << QString() << QString() << QStringList{":PORT 1 THROUGH 2", ":PORT? 1"};
        QTest::newRow("through read back in words")
            << "THROUGH" << 2 << "P1 THROUGH P2" << QString() << QStringList{":PORT 1 THROUGH 2", ":PORT? 1"};
        // "OPENED" contains OPEN but is a different word, so it doesn't confirm the switch.
        QTest::newRow("wrong read-back, resent once")
            << "OPEN" << 0 << "OPENED"
            << "Fennix port 1 reports \"OPENED\" after setting OPEN." << twice;
    }
    void switchesAPort()
    {
        QFETCH(QString, standard);
        QFETCH(int, partner);
        QFETCH(QString, readBack);
        QFETCH(QString, error);
        QFETCH(QStringList, sent);
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setReadBack(readBack);
        // Commands sent while connecting are counted here so that mid(before) leaves them out of
        // the comparison.
        const int before = rig.fake.commands().size();
        QString message = "stale";
        QCOMPARE(rig.module.setPortStandard(1, standard, partner, &message), error.isEmpty());
        QCOMPARE(message, error);
        QCOMPARE(rig.fake.commands().mid(before), sent);
        // Two commands sent give 2 / 2 - 1 = 0 pauses, and four give 4 / 2 - 1 = 1, the pause
        // before the resend.
        QCOMPARE(rig.clock.sleeps().count(FennixRetryMs), sent.size() / 2 - 1);
        QCOMPARE(rig.fake.commanded(1).standard, standard.toUpper());
    }

    // The switch itself was acknowledged, so silence on the read-back is not held against it and
    // the error text is cleared. A true result therefore means that no contradicting state was
    // reported, not that the module confirmed the new one.
    void unansweredQueryCountsAsSwitched()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setAnswer(":PORT? ", FennixReply::Silent);
        QString error = "stale";
        QVERIFY(rig.module.setPortStandard(3, "LOAD", 0, &error));
        QVERIFY(error.isEmpty());
    }

    // When the switch is refused there is nothing to confirm, so the port isn't queried and the
    // error names the switch command.
    void refusedSwitch()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setAnswer(":PORT 1 ", FennixReply::Error);
        QString error;
        QVERIFY(!rig.module.setPortStandard(1, "OPEN", 0, &error));
        QCOMPARE(error, "Fennix returned ERROR for \":PORT 1 OPEN\".");
        QCOMPARE(rig.fake.count(":PORT? "), 0);
    }

    // Only port 3 was switched, but releasing covers ports 1 to 4, whatever was set before.
    void releasesAllPorts()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.module.setPortStandard(3, "OPEN", 0, nullptr));
        QString error = "stale";
        QVERIFY(rig.module.releasePorts(&error));
        QVERIFY(error.isEmpty());
        for (int port = 1; port <= 4; ++port)
            QCOMPARE(rig.fake.commanded(port).standard, "NONE");
    }

    // Ports are released in rising order and the first error ends the loop. With port 2 refusing,
    // port 3 gets no command in either call and stays OPEN, so a failed release can leave relays
    // switched.
    void releaseStopsAtTheFirstFailure()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.module.setPortStandard(3, "OPEN", 0, nullptr));
        rig.fake.setAnswer(":PORT 2 NONE", FennixReply::Error);
        QString error;
        QVERIFY(!rig.module.releasePorts(&error));
        QCOMPARE(error, "Fennix returned ERROR for \":PORT 2 NONE\".");
        QVERIFY(!rig.module.releasePorts(nullptr)); // fails without an error text too
        QCOMPARE(rig.fake.count(":PORT 3 NONE"), 0);
        QCOMPARE(rig.fake.commanded(3).standard, "OPEN");
    }

    // A vanished device looks just like a silent one to the client: each call runs into its
    // timeout and none reports that the connection is gone. The port counts as open until close()
    // is called, which must work without the device.
    void unpluggedModule()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.fake.setAnswer(":PORT 1 OPEN", FennixReply::Unplug);
        QString error;
        QVERIFY(!rig.module.setPortStandard(1, "OPEN", 0, &error));
        QCOMPARE(error, Timeout);
        // The device side may still be going away when the call returns, so this polls instead of
        // checking once.
        QTRY_VERIFY(rig.serial.unplugged());
        error.clear();
        QCOMPARE(rig.module.command(":PORT? 1", ShortTimeoutMs, &error), QString());
        QCOMPARE(error, Timeout);
        FennixCoefficients table;
        QVERIFY(!rig.module.fetchCoefficients("factory", "P1_OPEN", &table, &error));
        QCOMPARE(error, Timeout);
        rig.module.close();
        QVERIFY(!rig.module.link.port.isOpen());
    }

    // The first check uses the real system list, where the pseudo-terminal must not appear
    // although a Fennix fake answers on it. The list holds bare names such as ttyACM2, so the
    // directory is removed from the path before comparing.
    void modulePortsAreListedByUsbIdentity()
    {
        Rig rig;
        QVERIFY(!listFennixPorts().contains(QFileInfo(rig.serial.portName()).fileName()));

        // Only the exact vendor and product pair counts, and the names come sorted.
        SerialPortRecord noIds;
        noIds.portName = QStringLiteral("ttyS0");
        // ttyACM1 has the wrong product, ttyUSB0 the wrong vendor and ttyS0 no identity at all.
        // The two matching ports are given with ttyACM7 first, so the expected order can only come
        // from sorting.
        const ScriptedPortLister lister({
            ScriptedPortLister::usbPort(QStringLiteral("ttyACM7"), FennixVendorId, FennixProductId),
            ScriptedPortLister::usbPort(QStringLiteral("ttyACM1"), FennixVendorId, quint16(FennixProductId + 1)),
            noIds,
            ScriptedPortLister::usbPort(QStringLiteral("ttyACM2"), FennixVendorId, FennixProductId),
            ScriptedPortLister::usbPort(QStringLiteral("ttyUSB0"), 0x0483, FennixProductId),
        });
        QCOMPARE(listFennixPorts(lister), QStringList({"ttyACM2", "ttyACM7"}));
    }
};

// Needs no GUI, so the tests also run without a display. The moc file is included below because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFennixModule)
#include "tst_fennixmodule.moc"
