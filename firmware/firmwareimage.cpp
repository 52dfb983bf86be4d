#include "firmware/firmwareimage.h"

#include "core/boundedread.h"
#include "firmware/dfusefile.h"
#include "firmware/intelhex.h"

namespace {

QString tooLargeMessage()
{
    return QStringLiteral("the file is larger than 64 MiB, far more than any analyser's flash");
}

} // namespace

bool loadFirmwareImage(const QString &path, FirmwareImage *image, QString *error, quint32 rawBase)
{
    // No analyser this program flashes has a flash near the bound, so a
    // larger file is refused before it is read whole, whatever its format.
    QByteArray bytes;
    bool tooLarge = false;
    if (!readFileWithinBound(path, &bytes, error, &tooLarge)) {
        if (tooLarge)
            *error = tooLargeMessage();
        return false;
    }
    image->segments.clear();

    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = path.mid(dot + 1).toLower();
    if (extension == QLatin1String("hex"))
        return parseIntelHex(bytes, image, error);
    if (extension == QLatin1String("dfu"))
        return parseDfuSeFile(bytes, image, error);
    if (bytes.isEmpty()) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    image->segments.append({rawBase, bytes});
    return true;
}
