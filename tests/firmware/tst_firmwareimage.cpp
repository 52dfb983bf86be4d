// Firmware files made by dfuse-pack, srec_cat and objcopy, and damaged copies.
#include "firmware/dfusefile.h"
#include "firmware/firmwareimage.h"
#include "firmware/intelhex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The macro has to expand to a string literal, because it is joined to the literal after it when
// compiled.
const QString dataDir = QStringLiteral(PELORIX_TEST_DATA "/firmware/");

// A missing fixture aborts the whole run. An empty array in its place would go on into the tables
// as if it were a damaged file.
QByteArray fixture(const QString &name)
{
    QFile file(dataDir + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

using Segments = QList<QPair<quint32, QString>>; // address, source binary

// The sizes are compared first so that `at(i)` stays in range. A failing QCOMPARE returns from
// this helper alone, not from the test that called it, so nothing that relies on the result should
// follow the call.
void compareSegments(const FirmwareImage &image, const Segments &expected)
{
    QCOMPARE(image.segments.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(image.segments.at(i).address, expected.at(i).first);
        QCOMPARE(image.segments.at(i).data, fixture(expected.at(i).second));
    }
}

// Works on its own copy and needs at least four bytes. The CRC covers everything before its own
// field and is stored low byte first, so 0x12345678 ends the file as 78 56 34 12.
QByteArray withSuffixCrc(QByteArray bytes)
{
    const quint32 crc = dfuSuffixCrc(bytes.left(bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = char(crc >> (8 * i));
    return bytes;
}

} // namespace

// The tables are mostly fixtures with one thing changed, so that a row reaches the check it is
// meant for and not an earlier one.
class TestFirmwareImage : public QObject {
    Q_OBJECT

private slots:
    void toolFiles_data();
    void toolFiles();
    void damagedFiles_data();
    void damagedFiles();
    void hexLayout_data();
    void hexLayout();
    void extensions_data();
    void extensions();
    void loadFailures();
    void tooLargeFiles_data();
    void tooLargeFiles();
};

void TestFirmwareImage::toolFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Segments>("segments");
    QTest::newRow("dfuse-pack, two targets")
        << "two_targets.dfu" << Segments{{0x08000000, "app.bin"}, {0x08020000, "boot.bin"}};
    // app.bin has 5000 bytes: 256 fit below 0x08010000 and 4744 follow it. The new address record
    // in between must not split them into two segments.
    QTest::newRow("srec_cat, linear records across 64 KiB") << "srec_linear.hex" << Segments{{0x0800FF00, "app.bin"}};
    // The same with 700 bytes from 0x0001FF00: 256 lie below 0x00020000 and 444 above it, and they
    // stay together.
    QTest::newRow("srec_cat, segment records across 64 KiB")
        << "srec_segment.hex" << Segments{{0x0001FF00, "boot.bin"}};
    // The first block ends at 0x08001388, well short of 0x08010000. The gap is not filled; the
    // next address opens a segment of its own.
    QTest::newRow("srec_cat, gap starts a segment")
        << "srec_gap.hex" << Segments{{0x08000000, "app.bin"}, {0x08010000, "boot.bin"}};
    QTest::newRow("objcopy") << "objcopy.hex" << Segments{{0x08000000, "app.bin"}};
}

void TestFirmwareImage::toolFiles()
{
    QFETCH(QString, file);
    QFETCH(Segments, segments);
    FirmwareImage image;
    // A successful load replaces what the image held. Were the segments appended, the count would
    // be one too high.
    image.segments.append({1, "stale"});
    QString error = "untouched";
    // A successful load does not touch the error text, unlike openDfuTransport(), which clears it.
    // The base address passed here has no effect on files that carry their own, as the row at
    // 0x0800FF00 shows.
    QVERIFY(loadFirmwareImage(dataDir + file, &image, &error, 0x08000000));
    QCOMPARE(error, QString("untouched"));
    compareSegments(image, segments);
}

void TestFirmwareImage::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = fixture("two_targets.dfu");
    QByteArray flipped = good;
    // The stored CRC is left as it was, so this one byte of data is what makes it wrong.
    flipped[300] = char(~flipped.at(300));
    QByteArray noSuffix = good;
    // The suffix signature starts eight bytes from the end. Its row works out the CRC afresh, so
    // the signature is the one thing left to object to.
    noSuffix[noSuffix.size() - 8] = 'X';
    QByteArray wrongSignature = good;
    wrongSignature[0] = 'd';

    // A DfuSe file needs an 11-byte prefix and a 16-byte suffix. 26 bytes are one short of that,
    // although the signature at the start is intact.
    QTest::newRow("26 bytes") << good.left(26) << "not a DfuSe file";
    // The CRC is wrong here as well, since it was not worked out again. The expected message
    // therefore also fixes the order: signature first, then suffix.
    QTest::newRow("no signature") << wrongSignature << "not a DfuSe file";
    QTest::newRow("data byte changed") << flipped << "DfuSe file suffix or CRC is wrong";
    QTest::newRow("no UFD") << withSuffixCrc(noSuffix) << "DfuSe file suffix or CRC is wrong";
    // The CRC of a DFU suffix is stored without the final inversion that zlib's crc32 applies, so
    // a file written with the inverted value is refused.
    QTest::newRow("CRC with final inversion")
        << fixture("crc_final_inversion.dfu") << "DfuSe file suffix or CRC is wrong";
    // From here on the fixtures get past the suffix check, as their messages show, and fail in the
    // structure behind it.
    QTest::newRow("target missing") << fixture("target_missing.dfu") << "bad DfuSe target";
    QTest::newRow("element header missing") << fixture("element_header_missing.dfu") << "bad DfuSe element";
    QTest::newRow("element past the end")
        << fixture("element_past_end.dfu") << "DfuSe element beyond the end of the file";
    // A well-formed file with nothing to write is an error and not an empty image.
    QTest::newRow("no targets") << fixture("no_targets.dfu") << "no data in the DfuSe file";
}

void TestFirmwareImage::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    FirmwareImage image;
    QString error;
    QVERIFY(!parseDfuSeFile(bytes, &image, &error));
    QCOMPARE(error, message);
}

void TestFirmwareImage::hexLayout_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("segments"); // -1: fails
    QTest::addColumn<QString>("message");
    const QByteArray objcopy = fixture("objcopy.hex");
    QList<QByteArray> lines = objcopy.split('\n');
    // Splitting at the line feed leaves the carriage return on each line. It has to go first, or
    // the next line would replace it and not the last digit of the checksum.
    QByteArray badSum = lines.at(2).trimmed();
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    QList<QByteArray> withBadSum = lines;
    withBadSum[2] = badSum;
    QList<QByteArray> shortLength = lines;
    // Character 0 is the colon, so this turns :10 into :00 while the 16 data bytes stay where they
    // are.
    shortLength[1][1] = '0'; // length 0x00 for a 16-byte record

    // objcopy writes CR LF itself; srec_cat writes LF.
    QTest::newRow("LF made CR LF") << fixture("srec_linear.hex").replace("\n", "\r\n") << 1 << "";
    // Reading stops at the end record, so what follows is not even checked for form.
    QTest::newRow("junk after the end record") << objcopy + ":zz not a record\n:0\n" << 1 << "";
    QTest::newRow("checksum") << withBadSum.join('\n') << -1 << "HEX checksum error on line 3";
    QTest::newRow("checksum after blank lines")
        << "\n   \n" + withBadSum.join('\n') << -1 << "HEX checksum error on line 5";
    QTest::newRow("no colon") << QByteArray("020000040800F2\n") << -1 << "bad HEX record on line 1";
    QTest::newRow("length disagrees") << shortLength.join('\n') << -1 << "bad HEX record on line 2";
    // A record has at least a length, two address bytes, a type and a checksum. This one has 4
    // bytes and no checksum.
    QTest::newRow("shorter than 5 bytes") << QByteArray(":00000001\n") << -1 << "bad HEX record on line 1";
    QTest::newRow("only the end record") << QByteArray(":00000001FF\n") << -1 << "no data in the HEX file";
    // Without its end record a file may be cut short: refused, not half an image.
    const QString noEnd = QStringLiteral("the HEX file has no end-of-file record (it may be cut short)");
    // The record itself is sound: 01 + 11 + EE is 0x100, whose low byte is 0. The missing end
    // record is the one thing wrong.
    QTest::newRow("no end record") << QByteArray(":0100000011EE\n") << -1 << noEnd;
    QTest::newRow("cut at a line end halfway") << lines.mid(0, lines.size() / 2).join('\n') << -1 << noEnd;
    // An empty file has no end record either, but the lack of data is what gets reported.
    QTest::newRow("empty") << QByteArray() << -1 << "no data in the HEX file";
    // Read record by record: the first bad record ends the read.
    QTest::newRow("many bad records") << QByteArray(":\n").repeated(1 << 20) << -1 << "bad HEX record on line 1";
    QTest::newRow("many records, a bad one after the first")
        << ":0100000011EE\n" + QByteArray(":\n").repeated(1 << 20) << -1 << "bad HEX record on line 2";
}

// One column carries both outcomes: -1 means the parse must fail, and any other number is how many
// segments it must give.
void TestFirmwareImage::hexLayout()
{
    QFETCH(QByteArray, text);
    QFETCH(int, segments);
    QFETCH(QString, message);
    FirmwareImage image;
    QString error;
    QCOMPARE(parseIntelHex(text, &image, &error), segments >= 0);
    QCOMPARE(error, message);
    if (segments >= 0)
        QCOMPARE(image.segments.size(), segments);
    else
        QVERIFY(image.segments.isEmpty());  // a refused file leaves no image
    // Both rows that succeed are long ones, and both files were made from app.bin.
    if (text.size() > 1000 && segments > 0) // the objcopy file
        QCOMPARE(image.segments.first().data, fixture("app.bin"));
}

// The load is given the base 0x08004000. A file read as raw bytes lands there, while HEX and DfuSe
// files bring 0x08000000 with them, so the first address tells which reader was chosen.
void TestFirmwareImage::extensions_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("firstAddress");
    QTest::newRow("BIN in capitals") << "app.bin"
                                     << "APP.BIN" << 0x08004000u;
    // The format follows from the name and not from the content: HEX text without an extension is
    // taken as raw bytes.
    QTest::newRow("no extension") << "objcopy.hex"
                                  << "firmware" << 0x08004000u;
    QTest::newRow("HEX in capitals") << "objcopy.hex"
                                     << "app.HEX" << 0x08000000u;
    QTest::newRow("Dfu mixed case") << "two_targets.dfu"
                                    << "app.Dfu" << 0x08000000u;
}

void TestFirmwareImage::extensions()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(quint32, firstAddress);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(dataDir + source, dir.filePath(name)));
    FirmwareImage image;
    QString error;
    QVERIFY(loadFirmwareImage(dir.filePath(name), &image, &error, 0x08004000));
    QCOMPARE(image.segments.first().address, firstAddress);
    // For raw files the segment is the file byte for byte, here including the text of objcopy.hex.
    if (firstAddress == 0x08004000u)
        QCOMPARE(image.segments.first().data, fixture(source));
}

void TestFirmwareImage::loadFailures()
{
    QTemporaryDir dir;
    FirmwareImage image;
    image.segments.append({1, "kept"});
    QString error;
    QVERIFY(!loadFirmwareImage(dir.filePath("missing.bin"), &image, &error, 0));
    QCOMPARE(image.segments.size(), 1); // untouched
    QFile missing(dir.filePath("missing.bin"));
    // This open is meant to fail. It fetches the system's own wording for the same path, so the
    // test does not depend on the platform's text.
    missing.open(QIODevice::ReadOnly);
    QCOMPARE(error, missing.errorString());

    QFile empty(dir.filePath("empty.bin"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(!loadFirmwareImage(empty.fileName(), &image, &error, 0));
    QCOMPARE(error, QString("the file is empty"));

    // A file that opens but cannot be read: its read error, not "empty".
    if (!QFile::exists("/proc/self/mem"))
        QSKIP("no unreadable file to open here");
    // The link gives the file a .bin name, so it goes down the raw path. It can be opened, but a
    // read from its start fails, since nothing is mapped at address 0.
    const QString unreadable = dir.filePath("unreadable.bin");
    QVERIFY(QFile::link("/proc/self/mem", unreadable));
    image.segments = {{1, "kept"}};
    QVERIFY(!loadFirmwareImage(unreadable, &image, &error, 0));
    QFile broken(unreadable);
    QVERIFY(broken.open(QIODevice::ReadOnly));
    broken.readAll();
    // Checks the premise: if this read worked here, the comparison below would mean nothing.
    QVERIFY(broken.error() != QFileDevice::NoError);
    QCOMPARE(error, broken.errorString());
    QCOMPARE(image.segments.size(), 1); // untouched
}

void TestFirmwareImage::tooLargeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device"); // a file without a size to link to, or empty
    QTest::newRow("hex") << "big.hex"
                         << "";
    QTest::newRow("dfu") << "big.dfu"
                         << "";
    QTest::newRow("raw") << "big.bin"
                         << "";
    // The device states no size and has no end. The limit must therefore hold for the bytes
    // actually read; a check of the file size alone would let it through.
    QTest::newRow("raw without a size") << "zero.bin"
                                        << "/dev/zero";
}

void TestFirmwareImage::tooLargeFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (device.isEmpty()) {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte above the limit is the smallest size that has to be refused.
        QVERIFY(big.resize(MaxFirmwareFileBytes + 1)); // sparse: nothing is written
        big.close();
    } else {
        if (!QFile::exists(device))
            QSKIP("no such device file here");
        QVERIFY(QFile::link(device, path));
    }
    FirmwareImage image;
    image.segments.append({1, "kept"});
    QString error;
    QVERIFY(!loadFirmwareImage(path, &image, &error, 0x08000000));
    // All rows expect this text, so the size is checked before the format. Parsed as HEX or DfuSe,
    // a file of zeros would give a format error.
    QCOMPARE(error, QStringLiteral("the file is larger than 64 MiB, far more than any analyser's flash"));
    QCOMPARE(image.segments.size(), 1); // untouched
}

QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_firmwareimage.moc"
