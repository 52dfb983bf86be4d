/*
 * Qt Test cases drive the serial link functions against a pseudo-terminal, with the test playing
 * the device at the far end. A fresh terminal, list gate and open link are built before each case
 * and each data row, and torn down after it. Many cases plant values such as pending bytes or an
 * empty-read count straight in the link, call one function, then check the result, the message and
 * what the call left in the link. Two fake clocks stay apart: one can drive a link's time-outs,
 * the other spaces out port listings through the gate.
 */
#include "devices/seriallink.h"
#include "platform/serialpresence.h"
#include "tests/support/fakeclock.h"
#include "tests/support/ptypair.h"

#include <QtTest>
#include <thread>

namespace {

// Plays the device's part from another thread while the link blocks in a read.
class DelayedWriter {
public:
    // The chunks are copied into the thread, but the pty is held by reference, so it must outlive
    // the writer. Writing begins as soon as the object is constructed.
    DelayedWriter(PtyPair &pty, QList<QByteArray> chunks, int gapMs)
        : m_thread([&pty, chunks, gapMs] {
              for (const QByteArray &c : chunks) {
                  // The pause comes before each chunk, the first included: four chunks at 5 ms end
                  // after roughly 20 ms.
                  std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                  pty.write(c);
              }
          })
    {
    }
    // Blocks until the last chunk is written. Without the join, destroying a running std::thread
    // would terminate the program.
    ~DelayedWriter() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPair> pty;
    // Stays null unless a case calls reopenOnFakeClock.
    std::unique_ptr<FakeClock> clock;
    // The links' port list rationing, on a clock of its own.
    std::unique_ptr<FakeClock> listClock;
    // Holds a raw pointer to listClock, and links are given a raw pointer to this gate, so
    // teardown has to go from link to gate to clock.
    std::unique_ptr<SerialPortListGate> listGate;
    std::unique_ptr<SerialLink> link;

    // The fixture's link again, its time-outs on a fake clock.
    void reopenOnFakeClock()
    {
        // The old link goes first, so that its port is released before the same name is opened
        // again.
        link.reset();
        clock = std::make_unique<FakeClock>();
        link = std::make_unique<SerialLink>(clock.get(), listGate.get());
        QVERIFY(openSerialPort(*link, pty->portName(), nullptr));
    }

    void openLink()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->isOpen(), qPrintable(pty->error()));
        link = std::make_unique<SerialLink>(nullptr, listGate.get());
        QString error;
        QVERIFY2(openSerialPort(*link, pty->portName(), &error), qPrintable(error));
        QVERIFY(error.isEmpty());
    }

private slots:
    void init()
    {
        listClock = std::make_unique<FakeClock>();
        listClock->advance(1000000);
        listGate = std::make_unique<SerialPortListGate>(listClock.get());
        openLink();
    }

    // Users go before what they point to: the link before its clock, terminal and gate, and the
    // gate before its clock.
    void cleanup()
    {
        link.reset();
        clock.reset();
        pty.reset();
        listGate.reset();
        listClock.reset();
    }

    void allByteValuesPassBothWays()
    {
        QByteArray all;
        // The 256 values include NUL, CR, LF, Ctrl-C and the XON/XOFF bytes 0x11 and 0x13. A
        // terminal line left in cooked mode or with software flow control would alter or swallow
        // some of them.
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QVERIFY(pty->write(all));
        QString error;
        QCOMPARE(readSerialExact(*link, 256, 2000, &error), all);
        QVERIFY(error.isEmpty());

        link->port.write(all);
        // QSerialPort buffers writes and no event loop runs here, so this wait pushes the bytes
        // out.
        QVERIFY(link->port.waitForBytesWritten(2000));
        QCOMPARE(pty->readExact(256, 2000), all);
    }

    void responderAnswersFromItsThread()
    {
        // "info\r" is answered with "INFO\rch>". The read cuts off the prompt and leaves "INFO\r".
        pty->startResponder([](const QByteArray &in) { return in.toUpper() + "ch>"; });
        link->port.write("info\r");
        QCOMPARE(readSerialUntilPrompt(*link, "ch>", 2000, nullptr), QByteArray("INFO\r"));
        pty->stopResponder();
    }

    void openFailureNamesThePort()
    {
        SerialLink other;
        // Stale state is planted to show that even a failed open resets the failure flag and the
        // empty-read count, and records the new name.
        other.failed = true;
        other.emptyReads = 7;
        QString error;
        QVERIFY(!openSerialPort(other, QStringLiteral("/dev/pelorix-no-such-port"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open /dev/pelorix-no-such-port: ")), qPrintable(error));
        QVERIFY(!other.failed);
        QCOMPARE(other.emptyReads, 0);
        QCOMPARE(other.portName, QStringLiteral("/dev/pelorix-no-such-port"));
    }

    void readExact_data()
    {
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("pendingAfter");
        QTest::addColumn<QString>("error");
        // A flag, not a count: 1 means the read adds one to the link's counter, 0 means it resets
        // the counter.
        QTest::addColumn<int>("emptyReads");
        QTest::newRow("from pending only")
            << QByteArray("abcde") << QByteArray() << 3 << QByteArray("abc") << QByteArray("de") << QString() << 0;
        QTest::newRow("pending then port")
            << QByteArray("ab") << QByteArray("cd") << 4 << QByteArray("abcd") << QByteArray() << QString() << 0;
        // A partial read returns what came, together with an error. Since something did arrive,
        // the counter still goes back to 0.
        QTest::newRow("short") << QByteArray() << QByteArray("xy") << 4 << QByteArray("xy") << QByteArray()
                               << QStringLiteral("Timeout: received 2 of 4 bytes") << 0;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << 2 << QByteArray() << QByteArray()
                                 << QStringLiteral("Timeout: received 0 of 2 bytes") << 1;
    }

    void readExact()
    {
        QFETCH(QByteArray, pending);
        QFETCH(QByteArray, sent);
        QFETCH(int, n);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, pendingAfter);
        QFETCH(QString, error);
        QFETCH(int, emptyReads);
        link->pending = pending;
        link->emptyReads = 2;
        if (!sent.isEmpty())
            QVERIFY(pty->write(sent));
        QString message;
        QCOMPARE(readSerialExact(*link, n, 60, &message), expected);
        QCOMPARE(message, error);
        QCOMPARE(link->pending, pendingAfter);
        // The counter starts at 2, so a read that gets nothing makes it 3 and one that gets any
        // byte makes it 0.
        QCOMPARE(link->emptyReads, emptyReads == 1 ? 3 : 0);
        QVERIFY(!link->failed);
    }

    // Six bytes are sent together, and the first read asks for four. The other two must still be
    // there for the next read, whether they waited in the port or in the link.
    void readExactTakesOnlyWhatIsMissing()
    {
        QVERIFY(pty->write("abcdef"));
        QCOMPARE(readSerialExact(*link, 4, 500, nullptr), QByteArray("abcd"));
        QCOMPARE(readSerialExact(*link, 2, 500, nullptr), QByteArray("ef"));
    }

    void readUntilPrompt_data()
    {
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("pendingAfter");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("emptyReads");
        // The reply ends where the prompt starts, the prompt itself is dropped, and "def" stays
        // pending for the next read.
        QTest::newRow("in pending") << QByteArray("abcch>def") << QList<QByteArray>() << QByteArray("abc")
                                    << QByteArray("def") << QString() << 0;
        // A bare prompt gives an empty reply without an error, yet counts as an empty read.
        // Callers can tell it from a time-out by the message alone.
        QTest::newRow("only the prompt") << QByteArray("ch>") << QList<QByteArray>() << QByteArray() << QByteArray()
                                         << QString() << 1;
        // "ch>" arrives as "c", "h" and ">" in three different chunks, so the search has to cover
        // the joined bytes and not just the latest chunk.
        QTest::newRow("split over reads") << QByteArray("in") << QList<QByteArray>{"fo\r\nTam", "sel c", "h", "> rest"}
                                          << QByteArray("info\r\nTamsel ") << QByteArray(" rest") << QString() << 0;
        // On a time-out the reply is empty, but the bytes received so far stay pending. The
        // counter goes up although "c" arrived, unlike a partial exact read, which resets it.
        QTest::newRow("timeout") << QByteArray("ab") << QList<QByteArray>{"c"} << QByteArray() << QByteArray("abc")
                                 << QStringLiteral("Timeout waiting for the device prompt.") << 1;
    }

    void readUntilPrompt()
    {
        QFETCH(QByteArray, pending);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, pendingAfter);
        QFETCH(QString, error);
        QFETCH(int, emptyReads);
        link->pending = pending;
        link->emptyReads = 5;
        QString message;
        QByteArray reply;
        {
            // The inner scope joins the writer before the checks, so no chunk is still being
            // written when they run.
            DelayedWriter writer(*pty, chunks, 5);
            reply = readSerialUntilPrompt(*link, "ch>", 150, &message);
        }
        QCOMPARE(reply, expected);
        QCOMPARE(message, error);
        QCOMPARE(link->pending, pendingAfter);
        QCOMPARE(link->emptyReads, emptyReads ? 6 : 0);
    }

    void overlongReplyIsRefused()
    {
        // No prompt occurs in the flood, so the length limit has to end the read.
        const QByteArray flood(SerialMaxReplyBytes + 4096, 'a');
        QString message;
        QByteArray reply;
        {
            // A pseudo-terminal buffers a limited amount, so the flood is written from another
            // thread while the link reads.
            DelayedWriter writer(*pty, {flood}, 0);
            reply = readSerialUntilPrompt(*link, "ch>", 10000, &message);
        }
        QVERIFY(reply.isEmpty());
        QCOMPARE(message, QStringLiteral("Response is too long (no line terminator)."));
        // The refused bytes are kept in pending, and the link is not marked as failed: an overlong
        // reply does not mean a lost port.
        QVERIFY(link->pending.size() > SerialMaxReplyBytes);
        QVERIFY(!link->failed);
    }

    void emptyReadsStopAtTheCap()
    {
        // One below the cap, the first empty read reaches it and the second must leave it there.
        // Both read functions share this counter.
        link->emptyReads = SerialLink::MaxEmptyReads - 1;
        readSerialExact(*link, 1, 0, nullptr);
        QCOMPARE(link->emptyReads, SerialLink::MaxEmptyReads);
        readSerialUntilPrompt(*link, "\n", 0, nullptr);
        QCOMPARE(link->emptyReads, SerialLink::MaxEmptyReads);
    }

    void drainDiscardsEverything()
    {
        link->pending = "old";
        QVERIFY(pty->write("junk"));
        // "junk" may arrive after a drain, so each try drains again and then listens for 20 ms,
        // until a read stays empty. The extra parentheses keep the comma expression a single macro
        // argument.
        QTRY_VERIFY_WITH_TIMEOUT((drainSerialPort(*link), readSerialExact(*link, 1, 20, nullptr).isEmpty()), 1000);
        QVERIFY(link->pending.isEmpty());
        QVERIFY(!link->failed);
        QVERIFY(pty->write("new"));
        QCOMPARE(readSerialExact(*link, 3, 500, nullptr), QByteArray("new"));
    }

    void vanished_data()
    {
        QTest::addColumn<bool>("realPort");
        QTest::addColumn<int>("emptyReads");
        QTest::addColumn<bool>("expected");
        QTest::newRow("open pty, many empty reads") << true << 50 << false;
        QTest::newRow("gone, two empty reads: not listed") << false << 2 << false;
        QTest::newRow("gone, three empty reads") << false << 3 << true;
    }

    void vanished()
    {
        QFETCH(bool, realPort);
        QFETCH(int, emptyReads);
        QFETCH(bool, expected);
        // Just the name changes and the pty stays open, so the verdict has to come from looking up
        // the name.
        if (!realPort)
            link->portName = QStringLiteral("/dev/pelorix-gone");
        link->emptyReads = emptyReads;
        // A full interval passes, so the gate cannot be what holds the listing back; the
        // empty-read count and the name decide.
        listClock->advance(SerialPortListIntervalMs);
        QCOMPARE(serialPortVanished(*link), expected);
        QCOMPARE(link->failed, expected);
    }

    void portListIsRateLimited()
    {
        link->portName = QStringLiteral("/dev/pelorix-gone");
        link->emptyReads = 3;
        // This link is never opened; the check needs just its name and its empty-read count.
        SerialLink other(nullptr, listGate.get());
        other.portName = link->portName;
        other.emptyReads = 3;
        listClock->advance(SerialPortListIntervalMs);
        QVERIFY(serialPortVanished(*link));
        // The gate is shared: another link must wait out the interval.
        QVERIFY(!serialPortVanished(other));
        // The limit is exact: one millisecond short of the interval is still refused, and the full
        // interval is enough.
        listClock->advance(SerialPortListIntervalMs - 1);
        QVERIFY(!serialPortVanished(other));
        listClock->advance(1);
        QVERIFY(serialPortVanished(other));
        // Once failed, the answer comes at once without listing.
        QVERIFY(serialPortVanished(other));
    }

    void unpluggedPortIsLost()
    {
        QVERIFY(!serialPortVanished(*link));
        pty->unplug();
        // The loss may show at the first read as a hang-up or build up as empty reads. The loop
        // ends on whichever comes first, and the check below must report the loss either way.
        for (int i = 0; i < SerialEmptyReadsBeforeListing && !link->failed; ++i)
            readSerialExact(*link, 1, 20, nullptr);
        listClock->advance(SerialPortListIntervalMs);
        QVERIFY(serialPortVanished(*link));
        QVERIFY(link->failed);
        // A fresh open clears the memory of the failure.
        PtyPair again;
        // A read may already have closed the port on a hang-up, hence the conditional close before
        // reopening.
        closePortIfOpen(link->port);
        QVERIFY(openSerialPort(*link, again.portName(), nullptr));
        QVERIFY(!link->failed);
        QVERIFY(!serialPortVanished(*link));
    }

    // A pulled cable while nobody reads: only the event loop watches the
    // port. It must stop watching, or the hung-up descriptor wakes it for
    // ever; every failed read shows up as an error of the port.
    void hangUpWhileIdleStopsTheWatch()
    {
        int failedReads = 0;
        // NoError and NotOpenError are left out, as neither stands for a failed read on an open
        // port.
        QObject::connect(&link->port, &QSerialPort::errorOccurred, &link->port,
                         [&failedReads](QSerialPort::SerialPortError e) {
                             if (e != QSerialPort::NoError && e != QSerialPort::NotOpenError)
                                 ++failedReads;
                         });
        pty->unplug();
        // The macro runs the event loop while it waits, which lets the port notice the hang-up
        // without any read by the test.
        QTRY_VERIFY(!link->port.isOpen());
        QVERIFY(link->failed);
        QVERIFY(link->hungUp);
        QVERIFY2(failedReads <= 3, qPrintable(QString::number(failedReads)));
        const int seen = failedReads;
        QTest::qWait(10); // idle: the event loop alone
        QCOMPARE(failedReads, seen);
        // The list clock has not moved since init; the failed flag already settles the answer.
        QVERIFY(serialPortVanished(*link));
        // Reads on the closed port fail at once with their usual messages.
        link->pending = "ab";
        QString error;
        // The pending bytes are still handed over. A read that waited out its time here would hold
        // the test for a minute.
        QCOMPARE(readSerialExact(*link, 3, 60000, &error), QByteArray("ab"));
        QCOMPARE(error, QStringLiteral("Timeout: received 2 of 3 bytes"));
        QVERIFY(readSerialUntilPrompt(*link, "ch>", 60000, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Timeout waiting for the device prompt."));
        // A fresh open forgets the hang-up.
        PtyPair again;
        QVERIFY(openSerialPort(*link, again.portName(), nullptr));
        QVERIFY(!link->failed && !link->hungUp);
    }

    // A read that meets a hang-up ends at once, long before its time, and
    // leaves the link failed with the port closed.
    void readMeetsAHangUp_data()
    {
        QTest::addColumn<bool>("untilPrompt");
        QTest::newRow("exact") << false;
        QTest::newRow("until prompt") << true;
    }

    void readMeetsAHangUp()
    {
        QFETCH(bool, untilPrompt);
        // With a fake clock, the test can tell from the clock's reading whether the ten-minute
        // limit was used up or the read ended early.
        reopenOnFakeClock();
        pty->unplug(); // no event loop runs before the read
        QString error;
        const QByteArray got = untilPrompt ? readSerialUntilPrompt(*link, "ch>", 600000, &error)
                                           : readSerialExact(*link, 4, 600000, &error);
        QVERIFY(got.isEmpty());
        QCOMPARE(error,
                 untilPrompt ? QStringLiteral("Timeout waiting for the device prompt.")
                             : QStringLiteral("Timeout: received 0 of 4 bytes"));
        QVERIFY(link->failed);
        QVERIFY(link->hungUp);
        QVERIFY(!link->port.isOpen());
        QVERIFY(clock->nowMs() < FakeClock::MaxWaitGraceMs); // ended by the hang-up, not the time-out
    }

    // The time-outs run on the link's clock: a fake one lets them pass at
    // once, and bytes that are there are still read.
    void timeOutsRunOnTheLinkClock()
    {
        reopenOnFakeClock();
        QString error;
        QVERIFY(readSerialExact(*link, 1, 1000, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Timeout: received 0 of 1 bytes"));
        // The fake clock moves by exactly the time-out: 1000 here, then 1000 + 1500 = 2500 after
        // the prompt read.
        QCOMPARE(clock->nowMs(), qint64(1000));
        QVERIFY(readSerialUntilPrompt(*link, "ch>", 1500, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Timeout waiting for the device prompt."));
        QCOMPARE(clock->nowMs(), qint64(2500));
        QVERIFY(pty->write("abch>"));
        QCOMPARE(readSerialUntilPrompt(*link, "ch>", 15000, &error), QByteArray("ab"));
        QVERIFY(pty->write("xyz"));
        QCOMPARE(readSerialExact(*link, 3, 2000, &error), QByteArray("xyz"));
        // Still 2500: reads whose bytes are already waiting use up no time, however long their
        // limit.
        QCOMPARE(clock->nowMs(), qint64(2500));
        QVERIFY(clock->sleeps().isEmpty());
        QVERIFY(!link->failed);
    }

    void presence_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing node") << QStringLiteral("/dev/pelorix-gone") << false;
        QTest::newRow("unknown bare name") << QStringLiteral("PELORIX-NO-PORT") << false;
    }

    void presence()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        QCOMPARE(serialPortPresent(name), present);
    }

    void presenceOfAnOpenPty()
    {
        // (The freed pseudo-terminal number may go to another process at once,
        // so only the link is checked after unplugging.)
        const QString path = pty->portName();
        QVERIFY(serialPortPresent(path));
        // Both names of the terminal must count as present, the one the link opens and the slave
        // device's own path.
        QVERIFY(serialPortPresent(pty->slavePath()));
        // The link lets go of the terminal before it is unplugged, so the link's open descriptor
        // cannot affect the result.
        link->port.close();
        pty->unplug();
        QVERIFY(!serialPortPresent(path));
    }
};

// Creates a QCoreApplication, which gives the event loop that the hang-up case needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
