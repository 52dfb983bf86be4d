/*
 * Reads the bytes within the size bound, then parses them as UTF-8 text.
 */
#include "workflow/storage/touchstonefile.h"

#include "core/boundedread.h"
#include "core/touchstone.h"

TouchstoneFileRead readTouchstoneFile(const QString &path, QList<SweepPoint> *points, QString *error, bool *twoPort)
{
    points->clear();
    QByteArray bytes;
    bool tooLarge = false;
    // Only an oversized file is refused at this stage; other read failures count as not openable.
    // The points are already cleared either way.
    if (!readFileWithinBound(path, &bytes, error, &tooLarge))
        return tooLarge ? TouchstoneFileRead::Refused : TouchstoneFileRead::CannotOpen;
    return parseTouchstone(QString::fromUtf8(bytes), points, error, twoPort) ? TouchstoneFileRead::Read
                                                                             : TouchstoneFileRead::Refused;
}
