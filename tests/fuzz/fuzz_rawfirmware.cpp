// A firmware file as the updater loads it: the reader picked by the file's
// extension (.hex, .dfu, anything else a raw image at the given base).
#include "firmware/dfusefile.h"
#include "firmware/firmwareimage.h"
#include "firmware/intelhex.h"
#include "tests/fuzz/fuzzinput.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Segments are compared in order, so the same bytes split at other addresses count as a different
// image.
bool sameImage(const FirmwareImage &a, const FirmwareImage &b)
{
    if (a.segments.size() != b.segments.size())
        return false;
    for (qsizetype i = 0; i < a.segments.size(); ++i) {
        if (a.segments.at(i).address != b.segments.at(i).address || a.segments.at(i).data != b.segments.at(i).data)
            return false;
    }
    return true;
}

} // namespace

// One byte picks the name, four give the raw base and the rest is the file's content. The folder
// is created on the first input and kept for later ones, so each run truncates and then removes
// its file. The inner scope closes the file, and so flushes it, before the loader opens it by
// path.
FUZZ_TARGET
{
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());

    FuzzInput input(data, size);
    static const char *const names[] = {"app.bin", "app.hex",     "app.dfu",     "APP.HEX",
                                        "app",     "app.tar.DFU", "app.hex.bin", "app."};
    const char *name = names[input.byte() % 8];
    const quint32 rawBase = input.u32();
    const QByteArray bytes = input.rest();

    const QString path = folder.filePath(QLatin1String(name));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    FirmwareImage image;
    image.segments.append({0x1234, QByteArray("earlier")}); // replaced, not added to
    QString error = QStringLiteral("unchanged");
    const bool ok = loadFirmwareImage(path, &image, &error, rawBase);
    QFile::remove(path);

    // The same bytes through the reader the extension names.
    const QString suffix = QString::fromLatin1(name).section(QLatin1Char('.'), -1).toLower();
    FirmwareImage expected;
    QString expectedError;
    bool expectedOk = false;
    if (!QString::fromLatin1(name).contains(QLatin1Char('.'))) {
        // Without a dot, section() returns the whole name, so this case is settled before the
        // suffix is looked at.
        expectedOk = !bytes.isEmpty(); // no extension: raw
        expected.segments.append({rawBase, bytes});
    } else if (suffix == QLatin1String("hex")) {
        // The suffix was lowered, so "APP.HEX" comes here as well as "app.hex".
        expectedOk = parseIntelHex(bytes, &expected, &expectedError);
    } else if (suffix == QLatin1String("dfu")) {
        expectedOk = parseDfuSeFile(bytes, &expected, &expectedError);
    } else {
        // Only the part after the last dot counts: "app.hex.bin" is raw, and so is "app.", whose
        // suffix is empty.
        expectedOk = !bytes.isEmpty();
        expected.segments.append({rawBase, bytes});
    }

    FUZZ_CHECK(ok == expectedOk);
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        // The raw cases set no expected text, so an empty file only has to give some message; a
        // parser's own message must come through unaltered.
        if (!expectedError.isEmpty())
            FUZZ_CHECK(error == expectedError);
        return 0;
    }
    FUZZ_CHECK(error == QLatin1String("unchanged"));
    FUZZ_CHECK(!image.segments.isEmpty());
    FUZZ_CHECK(sameImage(image, expected));
    return 0;
}
