#include "firmware/firmwareimage.h"

#include "firmware/dfusefile.h"
#include "firmware/intelhex.h"

#include <QFile>

bool loadFirmwareImage(const QString &path, FirmwareImage *image, QString *error,
                       quint32 rawBase)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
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
