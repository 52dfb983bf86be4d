// The Orvane register protocol and the FIFO record collection, tested as
// functions: command bytes, protected registers, checksum, decoding, the
// range check and the gap filling.
#include "devices/orvane/orvanefifo.h"
#include "devices/orvane/orvaneprotocol.h"
#include "tests/support/orvaneregisterfake.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Values = std::vector<std::complex<double>>;

// Gap filling as it was first written: for every missing index, scans for
// the nearest seen index below and above (filled ones count as seen). Kept
// as the reference the one-pass filling must match bit for bit.
int referenceFillGaps(Values &s11, Values &s21, std::vector<bool> &seen, QString *missingText)
{
    const int n = int(seen.size());
    int added = 0;
    for (int j = 0; j < n; ++j) {
        if (seen[size_t(j)])
            continue;
        if (missingText->size() < orvane::kMissingTextLimit)
            *missingText += QStringLiteral("%1 ").arg(j);
        int k = j - 1;
        while (k >= 0 && !seen[size_t(k)])
            --k;
        int l = j + 1;
        while (l < n && !seen[size_t(l)])
            ++l;
        const bool below = k >= 0;
        const bool above = l < n;
        if (below && above) {
            const double along = double(j - k);
            const double across = double(l - k);
            s11[size_t(j)] = s11[size_t(k)] + (s11[size_t(l)] - s11[size_t(k)]) * along / across;
            s21[size_t(j)] = s21[size_t(k)] + (s21[size_t(l)] - s21[size_t(k)]) * along / across;
        } else if (above) {
            s11[size_t(j)] = s11[size_t(l)];
            s21[size_t(j)] = s21[size_t(l)];
        } else if (below) {
            s11[size_t(j)] = s11[size_t(k)];
            s21[size_t(j)] = s21[size_t(k)];
        } else {
            continue;
        }
        seen[size_t(j)] = true;
        ++added;
    }
    return added;
}

} // namespace

class TestOrvaneProtocol : public QObject {
    Q_OBJECT

private slots:
    void commands_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("sync") << orvane::syncBytes() << QByteArray(8, '\0');
        QTest::newRow("read1") << orvane::readCommand(orvane::kRead1, 0xF0) << QByteArray("\x10\xf0");
        QTest::newRow("write1") << orvane::writeCommand(1, 0x40, 0x1234) << QByteArray("\x20\x40\x34", 3);
        QTest::newRow("write2") << orvane::writeCommand(2, 0x20, 101) << QByteArray("\x21\x20\x65\x00", 4);
        QTest::newRow("write4 clock") << orvane::writeCommand(4, 0x58, 0x1122334455ull)
                                      << QByteArray("\x22\x58\x55\x44\x33\x22", 6);
        QTest::newRow("write8") << orvane::writeCommand(8, 0x00, 1000000)
                                << QByteArray("\x23\x00\x40\x42\x0f\x00\x00\x00\x00\x00", 10);
        QTest::newRow("fifo read") << orvane::fifoReadCommand(0x30, 16) << QByteArray("\x18\x30\x10");
        QTest::newRow("fifo write") << orvane::fifoWriteCommand(0xE4, "ab")
                                    << QByteArray("\x28\xe4\x02"
                                                  "ab");
    }

    void commands()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void protectedRegisters_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("e5") << orvane::writeCommand(1, 0xE5, 0) << "Refusing to write protected register 0xe5.";
        QTest::newRow("e0 4-byte") << orvane::writeCommand(4, 0xE0, 0) << "Refusing to write protected register 0xe0.";
        QTest::newRow("ef") << orvane::writeCommand(1, 0xEF, orvane::kResetGuard)
                            << "Refusing to write protected register 0xef.";
        QTest::newRow("ee capture sent") << orvane::writeCommand(1, 0xEE, 0) << QString();
        QTest::newRow("data mode 1") << orvane::writeCommand(1, 0x26, 1)
                                     << "Refusing to write protected register 0x26.";
        QTest::newRow("data mode 3 sent") << orvane::writeCommand(1, 0x26, 3) << QString();
        QTest::newRow("fifo write") << orvane::fifoWriteCommand(0xE4, "x")
                                    << "Refusing to write protected register 0xe4.";
        QTest::newRow("df sent") << orvane::writeCommand(1, 0xDF, 0) << QString();
        QTest::newRow("f0 sent") << orvane::writeCommand(1, 0xF0, 0) << QString();
    }

    void protectedRegisters()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, error);
        QString got;
        QCOMPARE(orvane::writeRefused(command, &got), !error.isEmpty());
        QCOMPARE(got, error);
        QCOMPARE(orvane::writeRefused(command, nullptr), !error.isEmpty());
    }

    void checksum()
    {
        QByteArray zeros(32, '\0');
        QCOMPARE(int(orvaneRecordChecksum(zeros.constData())), 0x3D);
        zeros[31] = char(0x3D);
        const orvane::Record r = orvane::decodeRecord(zeros.constData());
        QVERIFY(r.intact);
        QVERIFY(r.incidentIsZero());
        // One changed byte changes the sum.
        zeros[3] = 1;
        QVERIFY(!orvane::decodeRecord(zeros.constData()).intact);
    }

    void decodeRecord()
    {
        OrvaneWaves w;
        w.incidentRe = -7;
        w.incidentIm = 2147483647;
        w.reflectedRe = -2147483647 - 1;
        w.reflectedIm = 5;
        w.transmittedRe = 300;
        w.transmittedIm = -1;
        const QByteArray bytes = encodeOrvaneRecord(w, 0xBEEF);
        const orvane::Record r = orvane::decodeRecord(bytes.constData());
        QVERIFY(r.intact);
        QCOMPARE(r.index, 0xBEEF);
        QCOMPARE(r.incident, std::complex<double>(-7, 2147483647));
        QCOMPARE(r.reflected, std::complex<double>(-2147483648.0, 5));
        QCOMPARE(r.transmitted, std::complex<double>(300, -1));
        QCOMPARE(r.s11(), std::complex<double>(-2147483648.0, 5) / std::complex<double>(-7, 2147483647));
    }

    void replies()
    {
        QCOMPARE(orvane::serialNumberText(0x1A2B, 0, 7), "00001a2b-00000000-00000007");
        QCOMPARE(orvane::serialNumberText(0, 0, 0), QString());
        QCOMPARE(orvane::batteryVolts(QByteArray("\x10\x0f")), 3.856);
        QCOMPARE(orvane::batteryVolts(QByteArray("\x10")), 0.0);
        QCOMPARE(orvane::flashChunkRejectedMessage(0, {}),
                 "The bootloader rejected the chunk at offset 0 (got 0xnone).");
        QCOMPARE(orvane::flashChunkRejectedMessage(504, "\x0a"),
                 "The bootloader rejected the chunk at offset 504 (got 0xa).");
    }

    void screenHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("320x240") << QByteArray("\x40\x01\xf0\x00\x10", 5) << true << QString();
        QTest::newRow("24 bits") << QByteArray("\x40\x01\xf0\x00\x18", 5) << false
                                 << "Unsupported screenshot pixel format: 24 bits";
        QTest::newRow("zero width") << QByteArray("\x00\x00\xf0\x00\x10", 5) << false
                                    << "Unexpected screenshot size 0\u00d7240";
        QTest::newRow("4097 high") << QByteArray("\x40\x01\x01\x10\x10", 5) << false
                                   << "Unexpected screenshot size 320\u00d74097";
        QTest::newRow("4096 square") << QByteArray("\x00\x10\x00\x10\x10", 5) << true << QString();
    }

    void screenHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        int w = 0;
        int h = 0;
        QString got;
        QCOMPARE(orvane::parseScreenHeader(header, &w, &h, &got), ok);
        QCOMPARE(got, error);
    }

    void plan_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stop");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("cw");
        const QString invalid = "Invalid Orvane sweep range.";
        const QString narrow = "Sweep span is too narrow for this point count on Orvane.";
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("linear") << 1e6 << 101e6 << 101 << QString() << 101 << qint64(1000000) << false;
        QTest::newRow("1 point gives 2") << 1e6 << 2e6 << 1 << QString() << 2 << qint64(1000000) << false;
        QTest::newRow("above max") << 1e6 << 2e6 << 70000 << QString() << 65535 << qint64(15) << false;
        QTest::newRow("cw") << 1e6 << 1e6 << 101 << QString() << 101 << qint64(0) << true;
        QTest::newRow("10 Hz span") << 1e6 << 1e6 + 10 << 101 << narrow << 0 << qint64(0) << false;
        QTest::newRow("50 Hz span rounds up") << 1e6 << 1e6 + 50 << 101 << QString() << 101 << qint64(1) << false;
        QTest::newRow("rounds to same Hz") << 1e6 << 1e6 + 0.2 << 11 << narrow << 0 << qint64(0) << false;
        QTest::newRow("negative") << -1.0 << 1e6 << 11 << invalid << 0 << qint64(0) << false;
        QTest::newRow("nan stop") << 1e6 << nan << 11 << invalid << 0 << qint64(0) << false;
        QTest::newRow("1e19") << 1e6 << 1e19 << 11 << invalid << 0 << qint64(0) << false;
        QTest::newRow("reversed") << 2e6 << 1e6 << 11 << invalid << 0 << qint64(0) << false;
    }

    void plan()
    {
        QFETCH(double, start);
        QFETCH(double, stop);
        QFETCH(int, points);
        QFETCH(QString, error);
        QFETCH(int, n);
        QFETCH(qint64, step);
        QFETCH(bool, cw);
        orvane::SweepPlan p;
        QString got;
        QCOMPARE(orvane::planSweep(start, stop, points, 65535, &p, &got), error.isEmpty());
        QCOMPARE(got, error);
        if (error.isEmpty()) {
            QCOMPARE(p.points, n);
            QCOMPARE(p.stepHz, step);
            QCOMPARE(p.cw, cw);
            QCOMPARE(p.startHz, qint64(std::llround(start)));
        }
    }

    void limits()
    {
        QCOMPARE(orvane::cycleLimit(101), 32);
        QCOMPARE(orvane::cycleLimit(65535), 16388);
        QCOMPARE(orvane::fifoReadTimeoutMs(16, 1, false), 2640);
        QCOMPARE(orvane::fifoReadTimeoutMs(16, 80, false), 53200);
        QCOMPARE(orvane::fifoReadTimeoutMs(16, 80, true), 400);
        QCOMPARE(orvane::clampPoints(5, 1), 2);
    }

    void assemblyRules()
    {
        orvane::FifoAssembly a(101, 1000, 10);
        const OrvaneWaves w = defaultOrvaneModel(1e6);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(a.examine(encodeOrvaneRecord(w, i).constData()), orvane::FifoAssembly::Accepted);
        QCOMPARE(a.examine(encodeOrvaneRecord(w, 70).constData()), orvane::FifoAssembly::Stale);
        QCOMPARE(a.examine(encodeOrvaneRecord(w, 69).constData()), orvane::FifoAssembly::Accepted);
        QCOMPARE(a.examine(encodeOrvaneRecord(w, 3).constData()), orvane::FifoAssembly::Repeat);
        QCOMPARE(a.examine(encodeOrvaneRecord(w, 101).constData()), orvane::FifoAssembly::OutOfRange);
        QByteArray broken = encodeOrvaneRecord(w, 7);
        broken[31] = char(broken.at(31) ^ 1);
        QCOMPARE(a.examine(broken.constData()), orvane::FifoAssembly::BadChecksum);
        QByteArray zeros(32, '\0');
        zeros[24] = 8; // an index not seen yet
        zeros[31] = char(orvaneRecordChecksum(zeros.constData()));
        QCOMPARE(a.examine(zeros.constData()), orvane::FifoAssembly::ZeroIncident);
        QCOMPARE(a.received, 6);
        QCOMPARE(a.first, 0);
        QCOMPARE(a.stale, 1);
        QCOMPARE(a.repeats, 1);
        QCOMPARE(a.bad, 2);
        const QList<SweepPoint> seen = a.seenPoints();
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen.last().frequency, 1000.0 + 690.0);
    }

    void zeroChecksumIsUsed()
    {
        // Search for waves whose record sums to 0: intact, counted, and used.
        orvane::FifoAssembly a(4, 0, 1);
        OrvaneWaves w;
        w.incidentRe = 1000;
        for (int v = 0; v < 100000; ++v) {
            w.reflectedRe = v;
            const QByteArray r = encodeOrvaneRecord(w, 0);
            if (quint8(r.at(31)) == 0) {
                QCOMPARE(a.examine(r.constData()), orvane::FifoAssembly::Accepted);
                QCOMPARE(a.zeroChecksum, 1);
                return;
            }
        }
        QFAIL("no record with checksum 0 found");
    }

    void gapFilling()
    {
        orvane::FifoAssembly a(5, 0, 1);
        auto put = [&](int index, double re) {
            OrvaneWaves w;
            w.incidentRe = 1;
            w.reflectedRe = qint32(re);
            w.transmittedIm = qint32(-re);
            QCOMPARE(a.examine(encodeOrvaneRecord(w, index).constData()), orvane::FifoAssembly::Accepted);
        };
        put(1, 1);
        put(3, 3);
        QString missing;
        QCOMPARE(a.fillGaps(&missing), 3);
        QCOMPARE(missing, "0 2 4 ");
        const QList<SweepPoint> p = a.seenPoints();
        QCOMPARE(p.size(), 5);
        QCOMPARE(p.at(0).s11, std::complex<double>(1, 0)); // only a neighbour above
        QCOMPARE(p.at(2).s11, std::complex<double>(2, 0)); // between 1 and 3
        QCOMPARE(p.at(2).s21, std::complex<double>(0, -2));
        QCOMPARE(p.at(4).s11, std::complex<double>(3, 0)); // only a neighbour below
        QCOMPARE(a.filled, 3);
    }

    // Random masks of received records, sparse and dense, with and without
    // gaps at either end: the one-pass filling gives what the neighbour scan
    // gave, to the last bit.
    void gapFillingMatchesTheNeighbourScan_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("density"); // chance that a record arrives
        QTest::addColumn<int>("firstIndex"); // no record before this index
        QTest::addColumn<int>("lastIndex");  // none after it
        QTest::addColumn<quint32>("seed");
        QTest::newRow("dense") << 1001 << 0.9 << 0 << 1000 << 1u;
        QTest::newRow("half") << 1001 << 0.5 << 0 << 1000 << 2u;
        QTest::newRow("sparse") << 2000 << 0.05 << 0 << 1999 << 3u;
        QTest::newRow("gaps at both ends") << 500 << 0.3 << 40 << 420 << 4u;
        QTest::newRow("one record") << 300 << 1.0 << 64 << 64 << 5u;
        QTest::newRow("no record") << 300 << 0.0 << 0 << 299 << 6u;
        QTest::newRow("two points, one record") << 2 << 1.0 << 1 << 1 << 7u;
    }

    void gapFillingMatchesTheNeighbourScan()
    {
        QFETCH(int, points);
        QFETCH(double, density);
        QFETCH(int, firstIndex);
        QFETCH(int, lastIndex);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const qint64 f0 = 1000000;
        const qint64 step = 1000;
        orvane::FifoAssembly assembly(points, f0, step);
        for (int i = firstIndex; i <= lastIndex; ++i) {
            if (random.generateDouble() >= density)
                continue;
            OrvaneWaves w;
            w.incidentRe = 1000 + random.bounded(100000);
            w.incidentIm = random.bounded(-5000, 5000);
            w.reflectedRe = random.bounded(-90000, 90000);
            w.reflectedIm = random.bounded(-90000, 90000);
            w.transmittedRe = random.bounded(-90000, 90000);
            w.transmittedIm = random.bounded(-90000, 90000);
            assembly.examine(encodeOrvaneRecord(w, i).constData()); // stale ones drop out as in a sweep
        }
        // The reference works on the same seen points.
        Values s11(static_cast<size_t>(points));
        Values s21(static_cast<size_t>(points));
        std::vector<bool> seen(static_cast<size_t>(points), false);
        for (const SweepPoint &p : assembly.seenPoints()) {
            const size_t i = size_t(std::llround((p.frequency - double(f0)) / double(step)));
            s11[i] = p.s11;
            s21[i] = p.s21;
            seen[i] = true;
        }
        QString wantMissing;
        const int want = referenceFillGaps(s11, s21, seen, &wantMissing);
        QString missing;
        QCOMPARE(assembly.fillGaps(&missing), want);
        QCOMPARE(missing, wantMissing);
        QCOMPARE(assembly.filled, want);
        const QList<SweepPoint> filled = assembly.seenPoints();
        int at = 0;
        for (int i = 0; i < points; ++i) {
            if (!seen[size_t(i)])
                continue;
            QCOMPARE(filled.at(at).frequency, double(i * step) + double(f0));
            QVERIFY2(filled.at(at).s11 == s11[size_t(i)] && filled.at(at).s21 == s21[size_t(i)],
                     qPrintable(QString::number(i)));
            ++at;
        }
        QCOMPARE(filled.size(), at);
    }
};

QTEST_GUILESS_MAIN(TestOrvaneProtocol)
#include "tst_orvaneprotocol.moc"
