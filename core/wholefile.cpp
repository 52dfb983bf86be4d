/*
 * Saves go straight into a device or pipe, or through QSaveFile, whose commit renames a temporary
 * file over the target. Both ways keep one order: open, body, flush, error check, and only then
 * close or commit. The overload taking bytes wraps them in a body function and joins this path, as
 * does the copying branch of setAsideDamagedFile.
 */
#include "core/wholefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

// A device or pipe has no old contents to keep, and a temporary file renamed
// over it would put a plain file in its place: written straight, with the
// same checks.
bool writeDevice(const QString &path, const std::function<bool(QIODevice &device, QString *reason)> &writeBody,
                 QString *error, QIODevice::OpenMode openMode)
{
    QFile file(path);
    QString reason;
    bool ok = file.open(openMode) && writeBody(file, &reason) && file.flush() && file.error() == QFileDevice::NoError;
    // Read before close(), which may reset the error state; close() can also fail by itself, hence
    // the second check after it.
    if (!ok && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    file.close();
    if (ok && file.error() != QFileDevice::NoError) {
        ok = false;
        reason = file.errorString();
    }
    if (error)
        *error = ok ? QString() : (reason.isEmpty() ? QStringLiteral("Writing %1 failed").arg(path) : reason);
    return ok;
}

} // namespace

bool saveWholeFile(const QString &path, const std::function<bool(QIODevice &device, QString *reason)> &writeBody,
                   QString *error, FileMode mode)
{
    QIODevice::OpenMode openMode = QIODevice::WriteOnly;
    if (mode == FileMode::Text)
        openMode |= QIODevice::Text;
    const QFileInfo target(path);
    // A folder is let through on purpose: QSaveFile refuses to open it and gives the reason.
    if (target.exists() && !target.isFile() && !target.isDir())
        return writeDevice(path, writeBody, error, openMode);

    QSaveFile file(path);
    QString reason;
    // Picks the reason in the order device error, text set by the body, fallback. Cancelling drops
    // the temporary file, so the target stays as it was.
    auto fail = [&](const QString &fallback) {
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        if (reason.isEmpty())
            reason = fallback;
        file.cancelWriting();
        if (error)
            *error = reason;
        return false;
    };
    if (!file.open(openMode))
        return fail(QStringLiteral("Cannot open %1 for writing").arg(path));
    if (!writeBody(file, &reason))
        return fail(QStringLiteral("Writing %1 failed").arg(path));
    // A short text sits in the device's buffer until here: this flush is the
    // write that meets a full disk.
    if (!file.flush())
        return fail(QStringLiteral("Writing %1 failed").arg(path));
    // Catches a body that ignored a failed write and still returned true; the device has its own
    // text here, so the fallback is empty.
    if (file.error() != QFileDevice::NoError)
        return fail(QString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString().isEmpty() ? QStringLiteral("Cannot replace %1").arg(path) : file.errorString();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *error, FileMode mode)
{
    // Both -1 and a short count differ from the size and fail the save; empty bytes give 0 == 0
    // and leave an empty file.
    return saveWholeFile(
        path, [&bytes](QIODevice &device, QString *) { return device.write(bytes) == bytes.size(); }, error, mode);
}

bool folderAcceptsFiles(const QString &folder, QString *reason)
{
    // The X's become a free name, so no existing file is touched, and the destructor removes the
    // probe on return.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (probe.open())
        return true;
    if (reason)
        *reason = probe.errorString();
    return false;
}

QString setAsideDamagedFile(const QString &path, QString *reason, SetAside how)
{
    QFile file(path);
    QByteArray bytes;
    if (how == SetAside::Copy) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (reason)
                *reason = file.errorString();
            return QString();
        }
        bytes = file.readAll();
        file.close();
        const QFileInfo info(path);
        // Comparing contents keeps repeated calls on the same damaged file from piling up copies.
        const QStringList earlier = info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        for (const QString &name : earlier) {
            QFile kept(info.dir().filePath(name));
            if (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes)
                return kept.fileName();
        }
    }
    const QString stem =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    constexpr int tries = 100;
    // Files set aside within one second share the stem: the first gets it bare, the next "-2", and
    // so on up to "-100".
    for (int n = 1; n <= tries; ++n) {
        const QString aside = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        if (QFileInfo::exists(aside))
            continue;
        if (how == SetAside::Copy)
            return saveWholeFile(aside, bytes, reason) ? aside : QString();
        // Only a taken name leads to another try; a failed rename ends the search with the file
        // still at its old path.
        if (file.rename(aside))
            return aside;
        if (reason)
            *reason = file.errorString();
        return QString();
    }
    if (reason)
        *reason = QStringLiteral("No free name beside %1").arg(path);
    return QString();
}
