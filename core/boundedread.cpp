#include "core/boundedread.h"

#include <QFile>

namespace {

constexpr qint64 ReadChunkBytes = 1 << 20;

} // namespace

bool readFileWithinBound(const QString &path, QByteArray *bytes, QString *error, bool *tooLarge)
{
    bytes->clear();
    if (tooLarge)
        *tooLarge = false;
    auto fail = [&](const QString &why, bool large) {
        bytes->clear();
        if (error)
            *error = why;
        if (tooLarge)
            *tooLarge = large;
        return false;
    };
    const QString largeText = QStringLiteral("The file is larger than 64 MiB.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString(), false);
    // Refused before it is read whole; read in chunks, so that a file that
    // grows, or a device file without a size, stops at the bound as well.
    if (file.size() > MaxReadFileBytes)
        return fail(largeText, true);
    for (;;) {
        const QByteArray chunk = file.read(qMin(ReadChunkBytes, MaxReadFileBytes + 1 - bytes->size()));
        if (chunk.isEmpty())
            break;
        bytes->append(chunk);
        if (bytes->size() > MaxReadFileBytes)
            return fail(largeText, true);
    }
    // A read that broke off part-way is not the file.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString(), false);
    return true;
}
