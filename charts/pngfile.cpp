/*
 * Encodes an image as PNG into a byte array and passes the finished bytes to the whole-file
 * writer; a failed encoding returns before the path is touched.
 */
#include "charts/pngfile.h"

#include "core/wholefile.h"

#include <QBuffer>
#include <QImageWriter>

bool savePngFile(const QImage &image, const QString &path, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString().isEmpty() ? QStringLiteral("PNG encoding failed") : writer.errorString();
        return false;
    }
    return saveWholeFile(path, bytes, error);
}
