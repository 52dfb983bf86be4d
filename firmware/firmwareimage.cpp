#include "firmware/firmwareimage.h"

#include "firmware/dfusefile.h"
#include "firmware/intelhex.h"

#include <QFile>

namespace {

constexpr qint64 ReadChunkBytes = 1 << 20;

QString tooLargeMessage()
{
    return QStringLiteral("the file is larger than 64 MiB, far more than any analyser's flash");
}

} // namespace

bool loadFirmwareImage(const QString &path, FirmwareImage *image, QString *error, quint32 rawBase)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // No analyser this program flashes has a flash near the cap, so a larger
    // file is refused before it is read whole, whatever its format. It is
    // read in chunks: a file that grows, or a device file without a size,
    // stops at the cap as well.
    if (file.size() > MaxFirmwareFileBytes) {
        *error = tooLargeMessage();
        return false;
    }
    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = file.read(qMin(ReadChunkBytes, MaxFirmwareFileBytes + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        if (bytes.size() > MaxFirmwareFileBytes) {
            *error = tooLargeMessage();
            return false;
        }
    }
    // A read that breaks off part-way would otherwise flash (and verify) a
    // truncated image.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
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
