// The Tamsel shell's command texts and reply parsers, tested as functions.
#include "devices/tamsel/tamselprotocol.h"

#include <QtTest>

using DoublePairs = QList<QPair<double, double>>;
Q_DECLARE_METATYPE(DoublePairs)

class TestTamselProtocol : public QObject {
    Q_OBJECT

private slots:
    // The expected rows follow one rule: the bandwidth in Hz is the base rate divided by code + 1,
    // rounded down. With base 16000, code 23 gives 16000 / 24 = 666 and code 255 gives 16000 / 256
    // = 62. A new row has to keep its two lists in step, since entry n of one belongs to entry n
    // of the other.
    void bandwidthTable_data()
    {
        QTest::addColumn<int>("baseHz");
        QTest::addColumn<QList<int>>("hz");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("16000") << 16000 << QList<int>{16000, 8000, 2000, 666, 200, 62}
                               << QList<int>{0, 1, 7, 23, 79, 255};
        QTest::newRow("8000") << 8000 << QList<int>{8000, 4000, 1000, 333, 100, 31} << QList<int>{0, 1, 7, 23, 79, 255};
        // A base rate without a table of its own takes a neighbouring one. 12000, 6000 and 3000
        // lie halfway between two rates and go to the higher, whereas 1500, halfway between 1000
        // and 2000, is expected to go to the lower.
        QTest::newRow("12000 takes 16000")
            << 12000 << QList<int>{16000, 8000, 2000, 666, 200, 62} << QList<int>{0, 1, 7, 23, 79, 255};
        QTest::newRow("6000 takes 8000") << 6000 << QList<int>{8000, 4000, 1000, 333, 100, 31}
                                         << QList<int>{0, 1, 7, 23, 79, 255};
        QTest::newRow("3000 takes 4000") << 3000 << QList<int>{4000, 2000, 1000, 333, 100, 30}
                                         << QList<int>{0, 1, 3, 11, 39, 131};
        QTest::newRow("2000") << 2000 << QList<int>{2000, 1000, 333, 100, 30, 10} << QList<int>{0, 1, 5, 19, 65, 199};
        // The 1000 Hz table has five entries where the others have six, so code that walks a table
        // must use its size and not a fixed count.
        QTest::newRow("1500 takes 1000") << 1500 << QList<int>{1000, 333, 100, 30, 10} << QList<int>{0, 2, 9, 32, 99};
        // Zero and negative rates give an empty table, which bandwidthCommand() meets as its case
        // without a table.
        QTest::newRow("0 empty") << 0 << QList<int>{} << QList<int>{};
        QTest::newRow("negative empty") << -5 << QList<int>{} << QList<int>{};
    }

    void bandwidthTable()
    {
        QFETCH(int, baseHz);
        QFETCH(QList<int>, hz);
        QFETCH(QList<int>, codes);
        QList<int> gotHz;
        QList<int> gotCodes;
        for (const IfBandwidthOption &o : ifBandwidthTable(baseHz)) {
            gotHz << o.hz;
            gotCodes << o.code;
        }
        // Comparing whole lists checks length and order as well as values, so an extra, missing or
        // swapped option fails here.
        QCOMPARE(gotHz, hz);
        QCOMPARE(gotCodes, codes);
    }

    // Only a Q followed by 7 selects the larger model; case, a missing hyphen and spaces before
    // the digit do not matter. Other text, even "Tamsel-Q8" or an empty reply, falls back to
    // Tamsel-Q with 101 points.
    void model_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("maxPoints");
        QTest::newRow("q7") << "Board: Tamsel-Q7\nVersion 1"
                            << "Tamsel-Q7" << 401;
        QTest::newRow("no hyphen, spaces, lower") << "tamselq  7 rev b"
                                                  << "Tamsel-Q7" << 401;
        QTest::newRow("upper") << "TAMSEL-Q7"
                               << "Tamsel-Q7" << 401;
        QTest::newRow("plain q") << "Tamsel-Q"
                                 << "Tamsel-Q" << 101;
        QTest::newRow("q 8") << "Tamsel-Q8"
                             << "Tamsel-Q" << 101;
        QTest::newRow("empty") << ""
                               << "Tamsel-Q" << 101;
    }

    void model()
    {
        QFETCH(QString, info);
        QFETCH(QString, model);
        QFETCH(int, maxPoints);
        QCOMPARE(tamsel::modelFromInfo(info), model);
        // The point limit is looked up from the expected name, not from the parsed one, so the two
        // functions are checked independently.
        QCOMPARE(tamsel::maxPointsForModel(model), maxPoints);
    }

    void screenSize()
    {
        QCOMPARE(tamsel::screenSizeForModel("Tamsel-Q7"), QSize(480, 320));
        QCOMPARE(tamsel::screenSizeForModel("Tamsel-Q"), QSize(320, 240));
        // Unlike modelFromInfo(), this lookup is case-sensitive: a lower-case q gets the small
        // screen. Callers should therefore pass the normalised name that modelFromInfo() returns.
        QCOMPARE(tamsel::screenSizeForModel("Tamsel-q7"), QSize(320, 240));
    }

    // The rows sit on both sides of the scan method limits: below 0.2.0 gives 0, from 0.2.0 up to
    // 0.7.0 gives 1, and from 0.7.1 gives 2. 1.0 gives 2 although its minor number is 0, so the
    // major number has to be compared first. A missing patch number counts as 0, and text without
    // digits becomes 0.0.0 and so method 0.
    void version_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<int>("method");
        QTest::newRow("0.7.1") << "0.7.1" << 0 << 7 << 1 << 2;
        QTest::newRow("0.7.0") << "0.7.0" << 0 << 7 << 0 << 1;
        QTest::newRow("0.2.0") << "0.2.0" << 0 << 2 << 0 << 1;
        QTest::newRow("0.1.9") << "0.1.9" << 0 << 1 << 9 << 0;
        QTest::newRow("1.0") << "1.0" << 1 << 0 << 0 << 2;
        QTest::newRow("in text") << "Tamsel fw v0.7.3-beta" << 0 << 7 << 3 << 2;
        QTest::newRow("no digits") << "unknown" << 0 << 0 << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0 << 0 << 0;
    }

    void version()
    {
        QFETCH(QString, line);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(int, method);
        const tamsel::FirmwareVersion v = tamsel::parseVersion(line);
        QCOMPARE(v.major, major);
        QCOMPARE(v.minor, minor);
        QCOMPARE(v.patch, patch);
        QCOMPARE(tamsel::scanMethodForVersion(v), method);
    }

    void bandwidthReply_data()
    {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("hz");
        QTest::newRow("plain") << "bandwidth 7 (1000 Hz)" << true << 7 << 1000;
        QTest::newRow("spaces, case") << "BANDWIDTH  0 ( 16000 hz)" << true << 0 << 16000;
        // The usage text holds the command word and digits too, but lacks the "code (n Hz)" form,
        // so it must be rejected rather than read as code 0.
        QTest::newRow("usage text") << "usage: bandwidth {0-255}" << false << 0 << 0;
    }

    void bandwidthReply()
    {
        QFETCH(QString, joined);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(int, hz);
        int gotCode = 0;
        int gotHz = 0;
        QCOMPARE(tamsel::parseBandwidthReply(joined, &gotCode, &gotHz), ok);
        QCOMPARE(gotCode, code);
        QCOMPARE(gotHz, hz);
    }

    // The request is matched to the nearest table entry: 1200 is 200 away from 1000 but 2800 away
    // from 4000, so code 7 is sent and 1000 reported. 6000 is 2000 away from both 8000 and 4000,
    // and the earlier entry wins. Without a table the number itself is sent, raised to at least 1,
    // while the reported result keeps the request unchanged.
    void bandwidthCommand_data()
    {
        QTest::addColumn<int>("baseRate");
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("result");
        QTest::newRow("1200 on 8000") << 8000 << 1200 << "bandwidth 7" << 1000;
        QTest::newRow("tie keeps the first") << 8000 << 6000 << "bandwidth 0" << 8000;
        QTest::newRow("10 on 8000") << 8000 << 10 << "bandwidth 255" << 31;
        QTest::newRow("no table, 0") << 0 << 0 << "bandwidth 1 1" << 0;
        QTest::newRow("no table, 500") << 0 << 500 << "bandwidth 500 1" << 500;
    }

    void bandwidthCommand()
    {
        QFETCH(int, baseRate);
        QFETCH(int, requested);
        QFETCH(QString, command);
        QFETCH(int, result);
        // No row expects -1, so a result that is never written fails the comparison.
        int got = -1;
        QCOMPARE(tamsel::bandwidthCommand(baseRate, requested, &got), command);
        QCOMPARE(got, result);
    }

    // Levels are limited to 0 to 3, except 255, which has to pass through unchanged because it
    // means auto.
    void power_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("command");
        QTest::newRow("5") << 5 << "power 3";
        QTest::newRow("-1") << -1 << "power 0";
        QTest::newRow("2") << 2 << "power 2";
        QTest::newRow("auto") << 255 << "power 255";
    }

    void power()
    {
        QFETCH(int, level);
        QFETCH(QString, command);
        QCOMPARE(tamsel::powerCommand(level), command);
    }

    // A bare number carries no unit, so its size decides: 4120 is taken as millivolts and divided
    // by 1000, while 3.9 is already volts. A reply without a number gives 0.
    void battery_data()
    {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<double>("volts");
        QTest::newRow("mV") << "4120 mV" << 4.12;
        QTest::newRow("V") << "4.12 V" << 4.12;
        QTest::newRow("bare mV") << "4120" << 4.12;
        QTest::newRow("bare V") << "3.9" << 3.9;
        QTest::newRow("no number") << "vbat: n/a" << 0.0;
    }

    void battery()
    {
        QFETCH(QString, joined);
        QFETCH(double, volts);
        QCOMPARE(tamsel::parseBatteryVolts(joined), volts);
    }

    // Empty lines go, and so does the echo of the command, but only on an exact match. Text after
    // the last line feed still counts as a line.
    void replyLines_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("echo and empties")
            << QByteArray("info\r\n\r\nTamsel-Q7\r\nfw 1\r\n") << "info" << QStringList{"Tamsel-Q7", "fw 1"};
        QTest::newRow("echo in other case stays") << QByteArray("INFO\r\nx\r\n") << "info" << QStringList{"INFO", "x"};
        QTest::newRow("no line feed at end") << QByteArray("vbat\n4120 mV") << "vbat" << QStringList{"4120 mV"};
        QTest::newRow("utf8") << QByteArray("t\n\xc2\xb5s\n") << "t" << QStringList{"\u00b5s"};
    }

    void replyLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        QCOMPARE(tamsel::replyLines(reply, command), lines);
    }

    void numberRows()
    {
        // A row needs two leading numbers to be kept, and further fields are ignored: "3\t4 5"
        // gives (3, 4), while "x 1" and "7" are dropped. The result can therefore be shorter than
        // the input.
        const DoublePairs rows = tamsel::parseNumberRows({"1.5 -2e-3", "x 1", "3\t4 5", "7", "-0.25   0.125"});
        QCOMPARE(rows, (DoublePairs{{1.5, -2e-3}, {3, 4}, {-0.25, 0.125}}));
        // These two parsers keep one entry per line, with 0 for a bad one, so positions stay
        // aligned with the data rows. They differ on trailing text: "1000 x" still counts as 1000
        // here, but "1000 2" is 0 when the whole line must be a number.
        QCOMPARE(tamsel::parseFrequencyLines({"1000 x", "abc", "2e6"}), (QList<double>{1000, 0, 2e6}));
        QCOMPARE(tamsel::parseWholeLines({"1000", "1000 2", "x"}), (QList<double>{1000, 0, 0}));
        DoublePairs s11;
        DoublePairs s21;
        // Both lists grow by one pair per row even when fields are missing or unreadable, and
        // those become 0, so s11 and s21 keep equal lengths.
        tamsel::parseMaskRows({"1 2 3 4", "5 6", "a 7 8 b"}, &s11, &s21);
        QCOMPARE(s11, (DoublePairs{{1, 2}, {5, 6}, {0, 7}}));
        QCOMPARE(s21, (DoublePairs{{3, 4}, {0, 0}, {8, 0}}));
    }

    void commands()
    {
        QCOMPARE(tamsel::maskFrequencyCommand(1000000, 900000000, 101), "scan 1000000 900000000 101 0b001");
        // The flag changes only the mask: false adds one more bit in front of the same two data
        // bits.
        QCOMPARE(tamsel::maskDataCommand(1, 2, 3, true), "scan 1 2 3 0b110");
        QCOMPARE(tamsel::maskDataCommand(1, 2, 3, false), "scan 1 2 3 0b1110");
        QCOMPARE(tamsel::sweepCommand(0, 50000, 900000000, 101), "sweep 50000 900000000 101");
        QCOMPARE(tamsel::sweepCommand(1, 50000, 900000000, 101), "scan 50000 900000000 101");
        // A command ends in a carriage return alone, without a line feed.
        QCOMPARE(tamsel::commandBytes("info"), QByteArray("info\r"));
    }

    void assemble()
    {
        // 101 data rows but 99 frequencies: the last two are spread from start to stop.
        QList<double> freqs;
        DoublePairs s11;
        for (int i = 0; i < 101; ++i) {
            if (i < 99)
                freqs << 1000.0 + i;
            s11 << qMakePair(double(i), -double(i));
        }
        const QList<SweepPoint> points = tamsel::assemblePoints(freqs, s11, {}, 1000, 2000);
        QCOMPARE(points.size(), 101);
        QCOMPARE(points.at(98).frequency, 1098.0);
        // The fallback is start + (stop - start) * i / (count - 1), multiplied before dividing.
        // For i = 99 that is 1000 + 99000 / 100 = 1990, and i = 100 lands exactly on the stop
        // frequency.
        QCOMPARE(points.at(99).frequency, double(1000 + (1000 * 99) / 100));
        QCOMPARE(points.at(100).frequency, 2000.0);
        QCOMPARE(points.at(100).s11, std::complex<double>(100, -100));
        // An empty s21 list leaves the values at zero and does not shorten the result; the s11
        // rows set the number of points.
        QCOMPARE(points.at(100).s21, std::complex<double>());
        QVERIFY(tamsel::assemblePoints({}, {}, {}, 0, 1).isEmpty());
    }

    void timeCommand()
    {
        const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 59));
        // The year is sent as two digits and the other numbers without padding. The list
        // comparison also fixes the order of the pairs.
        const QList<QPair<QString, int>> expected = {{"y", 26}, {"m", 3}, {"d", 7}, {"h", 9}, {"min", 5}, {"sec", 59}};
        QCOMPARE(tamselTimeCommand(when), expected);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTamselProtocol)
#include "tst_tamselprotocol.moc"
