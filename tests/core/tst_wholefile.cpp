// The one writer of the program's files: a file is replaced only when every
// byte reached the disk; on a full or read-only disk the old file stays and
// the system's reason is given.

#include "core/wholefile.h"
#include "tests/support/scratchfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened gives the marker "<unreadable>", not an empty array. Without it the
// "empty" row of replacesTheFile() would also pass with the file missing, because both sides would
// compare as zero bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QFile buffers small writes, so a full count from write() only shows that the bytes were taken.
// The flush is what brings a failure of the system's write into the result.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

const QByteArray oldText = "! the user's old file\n1 0.5 0\n";

} // namespace

// Qt Test runs each private slot as a case and calls it once for every row of the slot of the same
// name ending in _data. Each case makes its own folder or file system, so no case depends on
// another.
class TstWholeFile : public QObject {
    Q_OBJECT

private slots:
    void replacesTheFile_data();
    void replacesTheFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void readOnlyFolderKeepsTheOldFile();
    void failedBodyKeepsTheOldFile();
    void deviceIsWrittenInPlace();
    void folderCheck();
};

void TstWholeFile::replacesTheFile_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("small") << 200;
    // 307200 bytes, well past the 16 KiB buffer, so the body can't go out in one final flush as
    // the 200-byte row does.
    QTest::newRow("large") << 300 * 1024;
}

void TstWholeFile::replacesTheFile()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.s1p"));
    QVERIFY(writeFile(path, oldText));
    const QByteArray bytes(size, 'x');
    // Filled beforehand, so that the empty check below proves that a success clears the caller's
    // text.
    QString error = QStringLiteral("stale");
    QVERIFY(saveWholeFile(path, bytes, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(path), bytes);
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("trace.s1p")});
}

void TstWholeFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("text");
    // A text of 16 KiB or less stays in the device's buffer until the flush.
    QTest::newRow("21-point trace") << 1500 << true;
    // 16383 bytes: every write can succeed and the failure shows only at the flush. The 204800
    // bytes of the next row can fail earlier, while the body is being written.
    QTest::newRow("just under 16 KiB") << 16 * 1024 - 1 << false;
    QTest::newRow("large") << 200 * 1024 << false;
}

void TstWholeFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, size);
    QFETCH(bool, text);
    ScratchFileSystem fs;
    SKIP_WITHOUT_SCRATCH(fs);
    const QString path = fs.filePath(QStringLiteral("trace.s1p"));
    QVERIFY(writeFile(path, oldText));
    // The old file has to be written first; once the disk is full there would be no room for it.
    QVERIFY(fs.fill());

    QString error;
    // The body has no newline, so text mode finds no line ending to translate and the row's size
    // stays exact.
    QVERIFY(!saveWholeFile(path, QByteArray(size, 'y'), &error, text ? FileMode::Text : FileMode::Binary));
    QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
    QCOMPARE(readAll(path), oldText);
    // No temporary file is left to take the last blocks.
    QCOMPARE(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("trace.s1p")}));
}

void TstWholeFile::readOnlyFolderKeepsTheOldFile()
{
    ScratchFileSystem fs;
    SKIP_WITHOUT_SCRATCH(fs);
    const QString path = fs.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeFile(path, oldText));
    QVERIFY(fs.makeReadOnly());
    QString error;
    QVERIFY(!saveWholeFile(path, QByteArray("{}"), &error));
    // With a target that already exists the refusal reads "not writable"; the system's own wording
    // is expected only for the new file below.
    QVERIFY2(error.contains(QLatin1String("not writable")), qPrintable(error));
    QCOMPARE(readAll(path), oldText);
    // A new file there: the system's reason.
    QVERIFY(!saveWholeFile(fs.filePath(QStringLiteral("new.json")), QByteArray("{}"), &error));
    // The string still holds the first refusal, so this also shows that a later failure replaces
    // the earlier text.
    QVERIFY2(error.contains(QLatin1String("Read-only file system")), qPrintable(error));
    QVERIFY(!QFile::exists(fs.filePath(QStringLiteral("new.json"))));
}

void TstWholeFile::failedBodyKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY(writeFile(path, oldText));
    QString error;
    const bool ok = saveWholeFile(
        path,
        [](QIODevice &device, QString *reason) {
            // Bytes are handed over before the failure is reported, so the case shows that a
            // partial body doesn't reach the old file. The reason set by the body has to come out
            // word for word.
            device.write("half a picture");
            *reason = QStringLiteral("PNG encoding failed");
            return false;
        },
        &error);
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("PNG encoding failed"));
    QCOMPARE(readAll(path), oldText);
}

void TstWholeFile::deviceIsWrittenInPlace()
{
    // A device stays a device; its own error is the reason.
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        QSKIP("no /dev/full here");
    QString error;
    QVERIFY(!saveWholeFile(QStringLiteral("/dev/full"), QByteArray(100, 'z'), &error));
    QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
    // Writing a temporary file and renaming it over the path would leave a regular file here. The
    // same check follows for /dev/null, where the write succeeds.
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
    QVERIFY(saveWholeFile(QStringLiteral("/dev/null"), QByteArray(100, 'z'), &error));
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
}

void TstWholeFile::folderCheck()
{
    QTemporaryDir dir;
    QString reason;
    QVERIFY(folderAcceptsFiles(dir.path(), &reason));
    // Whatever the check does to find out, it may leave no file in the folder, hidden ones
    // included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!folderAcceptsFiles(dir.filePath(QStringLiteral("missing")), &reason));
    QVERIFY(!reason.isEmpty());

    ScratchFileSystem fs;
    SKIP_WITHOUT_SCRATCH(fs);
    QVERIFY(fs.makeReadOnly());
    // The text from the missing folder is dropped, so only the answer for the read-only folder can
    // satisfy the last check.
    reason.clear();
    QVERIFY(!folderAcceptsFiles(fs.path(), &reason));
    QVERIFY2(reason.contains(QLatin1String("Read-only file system")), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
