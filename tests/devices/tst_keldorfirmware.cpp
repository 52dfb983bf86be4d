// Keldor firmware files and the USB update against the fake Keldor.
#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldorfirmware.h"
#include "tests/support/fakekeldor.h"

#include <QtTest>

namespace {

using Failure = FakeKeldor::Failure;

// The defaults make a valid file: 24 header bytes, 300 FPGA bytes and 400 CPU bytes come to 724,
// and the file of 1024 bytes holds them in four pages of 256. A row changes the fields it wants to
// break.
struct ImageSpec {
    QByteArray magic = "VNS2";
    quint32 headerSize = 24;
    quint32 fpgaSize = 300;
    // Added to the correct CPU offset of 24 + fpgaSize, so 0 keeps the header consistent and 1
    // turns 324 into 325.
    qint64 cpuOffsetDelta = 0;
    quint32 cpuSize = 400;
    int fileSize = 1024;
    bool commonCrc = false;
};

// Builds header, body and checksum from the spec without checking it, so that inconsistent files
// can be made too. The checksum is taken over the FPGA and CPU bytes, before the file is brought
// to its final size.
QByteArray image(const ImageSpec &s)
{
    QByteArray body;
    for (quint32 i = 0; i < s.fpgaSize + s.cpuSize; ++i)
        body.append(char((i * 7 + 3) & 0xFF));
    const QByteArrayView view(body);
    const quint32 actualFpga = qMin<quint32>(s.fpgaSize, quint32(body.size()));
    // The firmware checksum runs from the seed 0xFFFFFFFF over the FPGA part and carries its
    // result into the CPU part. The common CRC-32 gives another value for the same bytes, which is
    // what the commonCrc row needs.
    quint32 crc = s.commonCrc
        ? keldorCrc32(body)
        : keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFFu, view.first(actualFpga)), view.sliced(actualFpga));
    QByteArray file = s.magic.left(4);
    appendLe32(&file, s.headerSize);
    appendLe32(&file, s.fpgaSize);
    // Uses the literal 24, not headerSize, so a wrong header size breaks that one field and leaves
    // the CPU offset right.
    appendLe32(&file, quint32(24 + s.fpgaSize + s.cpuOffsetDelta));
    appendLe32(&file, s.cpuSize);
    appendLe32(&file, crc);
    file.append(body);
    file.resize(s.fileSize); // pads with zeros or cuts
    return file;
}

} // namespace

class TestKeldorFirmware : public QObject {
    Q_OBJECT

private slots:
    // The message column doubles as the verdict: an empty string means the file must pass. Where a
    // file breaks two rules, the expected message also fixes the order of the checks.
    void validation_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("hardwareId");
        QTest::addColumn<int>("revision");
        QTest::addColumn<bool>("skipMagic");
        QTest::addColumn<QString>("message");

        const int id = 0xE1;
        const int rev = 'B';
        ImageSpec s;
        QTest::newRow("valid") << image(s) << id << rev << false << QString();
        QTest::newRow("23 bytes") << QByteArray(23, 'x') << id << rev << false
                                  << "The Keldor firmware file is shorter than its 24-byte header.";
        // The header is complete, so the length check passes, but 24 is not a multiple of 256.
        // That is reported before the missing images are.
        QTest::newRow("24 bytes") << image(s).left(24) << id << rev << false
                                  << "The Keldor firmware file size must be a multiple of 256 bytes.";
        ImageSpec full = s;
        full.fpgaSize = 512000;
        full.cpuSize = 131072;
        full.fileSize = 1048576;
        QTest::newRow("1 MiB passes") << image(full) << id << rev << false << QString();
        // 1048577 is over the limit and also no multiple of 256. The expected message shows that
        // the limit is tested first.
        full.fileSize = 1048577;
        QTest::newRow("1 MiB + 1") << image(full) << id << rev << false
                                   << "The Keldor firmware file exceeds the 1 MiB firmware area.";
        // Both images at their maximum need 24 + 512000 + 131072 = 643096 bytes. The next multiple
        // of 256 is 2513 * 256 = 643328.
        full.fileSize = 643328;
        QTest::newRow("largest images") << image(full) << id << rev << false << QString();
        QTest::newRow("revision A") << image(s) << id << int('A') << false
                                    << "Keldor USB firmware updates require hardware revision B or later.";
        QTest::newRow("unsupported hardware")
            << image(s) << 0x02 << rev << false << "Firmware updates are unsupported for Keldor hardware ID 0x02.";
        // With skipMagic set, neither the hardware ID nor the magic is held against the file, so
        // the same ID 0x02 that was just refused now passes.
        QTest::newRow("unsupported hardware, protocol mismatch") << image(s) << 0x02 << rev << true << QString();
        // The expected magic depends on the hardware ID: 0x01 wants VNA!, while the image carries
        // the VNS2 that belongs to 0xE1.
        QTest::newRow("wrong magic") << image(s) << 0x01 << rev << false
                                     << "The firmware header does not match this Keldor hardware (expected VNA!).";
        ImageSpec bad = s;
        bad.magic = "XXXX";
        bad.fpgaSize = 0;
        // Skipping the magic does not skip the rest: the wrong magic goes unmentioned and the
        // empty FPGA image is still refused.
        QTest::newRow("magic skipped, FPGA size 0")
            << image(bad) << id << rev << true << "The Keldor FPGA image size is out of range.";
        bad = full;
        // One byte over the maximum. The file still has room for it, 643097 of 643328 bytes, so
        // truncation cannot be the cause of the refusal.
        bad.fpgaSize = 512001;
        QTest::newRow("FPGA size over") << image(bad) << id << rev << false
                                        << "The Keldor FPGA image size is out of range.";
        bad = full;
        bad.cpuSize = 131073;
        QTest::newRow("CPU size over") << image(bad) << id << rev << false
                                       << "The Keldor CPU image size is out of range.";
        bad = s;
        bad.cpuOffsetDelta = 1;
        QTest::newRow("CPU offset one too large")
            << image(bad) << id << rev << false << "The Keldor firmware header has invalid FPGA or CPU offsets.";
        bad = s;
        bad.headerSize = 25;
        QTest::newRow("header size 25") << image(bad) << id << rev << false
                                        << "The Keldor firmware header has invalid FPGA or CPU offsets.";
        bad = s;
        // The header now claims 24 + 300 + 1000 = 1324 bytes, while the file ends at 1024.
        bad.cpuSize = 1000;
        QTest::newRow("truncated") << image(bad) << id << rev << false << "The Keldor firmware file is truncated.";
        bad = s;
        bad.commonCrc = true;
        QTest::newRow("common CRC-32") << image(bad) << id << rev << false
                                       << "The Keldor firmware checksum does not match the header.";
    }

    void validation()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, hardwareId);
        QFETCH(int, revision);
        QFETCH(bool, skipMagic);
        QFETCH(QString, message);
        // Starts with old text, so a valid file passes only if the validator clears the message on
        // success.
        QString error = QStringLiteral("stale");
        QCOMPARE(validateKeldorFirmware(file, quint8(hardwareId), quint8(revision), &error, skipMagic),
                 message.isEmpty());
        QCOMPARE(error, message);
        // Runs the same file without an error string: the pointer is optional and must not change
        // the verdict.
        QCOMPARE(validateKeldorFirmware(file, quint8(hardwareId), quint8(revision), nullptr, skipMagic),
                 message.isEmpty());
    }

    void updateWritesEveryPage()
    {
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        const QByteArray file = image(ImageSpec());
        QList<double> fractions;
        QString error;
        QVERIFY2(device.updateFirmware(
                     file, [&](double f) { fractions << f; }, &error),
                 qPrintable(error));
        // Progress starts at 0, reaches 0.02 before the pages, then rises by 0.96 / 4 = 0.24 with
        // each of the four pages to 0.98. The final 1.0 follows separately.
        QCOMPARE(fractions, QList<double>({0.0, 0.02, 0.26, 0.5, 0.74, 0.98, 1.0}));
        const QMap<quint32, QByteArray> pages = fake->pages();
        QCOMPARE(pages.keys(), QList<quint32>({0, 256, 512, 768}));
        QByteArray written;
        // QMap iterates in key order, so the pages join up by address and can be compared with the
        // file as a whole, including the part behind the images.
        for (const QByteArray &page : pages)
            written += page;
        QCOMPARE(written, file);
        QVERIFY(fake->applied());
        // A successful update also ends with the link closed, so a caller has to open the device
        // again.
        QVERIFY(!device.isConnected());
        QCOMPARE(rig.backend.openHandles(), 0);
    }

    void updateFailures_data()
    {
        QTest::addColumn<int>("failure");
        // Matters only in the rows that fail at a page, where it picks the page by its byte
        // address: 256, 512 and 768 are the second, third and fourth.
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("erase rejected") << int(Failure::NackErase) << 0 << "Keldor rejected erasing firmware storage.";
        // An acknowledgement that carries a payload does not count as one. The driver keeps
        // waiting until the erase time-out instead of going on to write pages.
        QTest::newRow("erase ack with payload")
            << int(Failure::AckPayloadAtErase) << 0
            << "Timed out waiting for Keldor to acknowledge erasing firmware storage.";
        QTest::newRow("page rejected") << int(Failure::NackPage) << 512
                                       << "Keldor rejected writing firmware page at byte 512.";
        QTest::newRow("page not answered")
            << int(Failure::SilentPage) << 256
            << "Timed out waiting for Keldor to acknowledge writing firmware page at byte 256.";
        // A transport error keeps its own text, with the step that was under way put in front.
        QTest::newRow("device gone at a page")
            << int(Failure::VanishAtPage) << 768
            << "writing firmware page at byte 768 failed. WinUSB read failed (error 1167).";
        // The device is identified again before the update, so a file checked against one identity
        // is not written to another.
        QTest::newRow("identity changed")
            << int(Failure::IdentityChanges) << 0 << "Keldor device identification changed before the firmware update.";
    }

    void updateFailures()
    {
        QFETCH(int, failure);
        QFETCH(int, address);
        QFETCH(QString, message);
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        // Set after open(), so the first identification is normal and the fault appears only
        // during the update.
        fake->setFailure(Failure(failure));
        fake->setFailAddress(address);
        const qint64 before = rig.clock.nowMs();
        QString error;
        // An empty function is allowed as the progress callback.
        QVERIFY(!device.updateFirmware(image(ImageSpec()), {}, &error));
        QCOMPARE(error, message);
        // Once the update has begun, any of these failures closes the link and the firmware must
        // not be applied.
        QVERIFY(!device.isConnected());
        QCOMPARE(rig.backend.openHandles(), 0);
        QVERIFY(!fake->applied());
        if (Failure(failure) == Failure::AckPayloadAtErase)
            QVERIFY(rig.clock.nowMs() - before >= keldorfw::EraseTimeoutMs);
    }

    // The connection is checked first, then the file, and only then is anything sent. A bad file
    // therefore costs neither the link nor a single packet.
    void badFileKeepsTheLink()
    {
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QString error;
        QVERIFY(!device.updateFirmware(image(ImageSpec()), {}, &error));
        QCOMPARE(error, QStringLiteral("Keldor is not connected."));
        QVERIFY(device.open(QString(), nullptr));
        const int sent = int(fake->received().size());
        // 100 bytes are enough for the header but no multiple of 256, so the size check refuses
        // them.
        QVERIFY(!device.updateFirmware(QByteArray(100, 'x'), {}, &error));
        QCOMPARE(error, QStringLiteral("The Keldor firmware file size must be a multiple of 256 bytes."));
        QVERIFY(device.isConnected());
        QCOMPARE(int(fake->received().size()), sent);
    }
};

QTEST_GUILESS_MAIN(TestKeldorFirmware)
#include "tst_keldorfirmware.moc"
