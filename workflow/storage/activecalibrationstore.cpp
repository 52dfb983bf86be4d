#include "workflow/storage/activecalibrationstore.h"

#include "calibration/calslotjson.h"
#include "core/wholefile.h"
#include "workflow/rules/storedfamily.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// An older store kept the slot JSON itself in the key.
bool isInlineSlot(const QByteArray &value)
{
    return value.trimmed().startsWith('{');
}

QString filePrefix(int family)
{
    return QStringLiteral("active-calibration-%1-").arg(family);
}

// Only a name this store made is followed: the key comes from a file the
// user can edit, and must not lead the program elsewhere.
bool isOwnFileName(int family, const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^active-calibration-[0-2]-[0-9a-f]{16}\\.json$"));
    return name.startsWith(filePrefix(family)) && pattern.match(name).hasMatch();
}

bool sameCalibration(const std::optional<StoredCalibration> &a, const std::optional<StoredCalibration> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->slot == b->slot && a->correction == b->correction && a->twelveTerm == b->twelveTerm;
}

// Every file of the family but `keep`: what earlier saves left behind.
void removeOtherFiles(int family, const QString &keep)
{
    QDir dir(ActiveCalibrationStore::folder());
    const QStringList names = dir.entryList({filePrefix(family) + QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : names) {
        if (name != keep && isOwnFileName(family, name))
            dir.remove(name);
    }
}

} // namespace

QString ActiveCalibrationStore::settingsKey(DeviceKind family)
{
    return QStringLiteral("profiles/activeCalibration/%1").arg(StoredFamily::number(family));
}

QString ActiveCalibrationStore::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool ActiveCalibrationStore::save(DeviceKind family, const std::optional<StoredCalibration> &calibration,
                                  QString *error)
{
    const int f = StoredFamily::number(family);
    Known &known = m_known[f];
    QSettings settings;
    // Someone else may have changed the key since (a reset, an import).
    if (known.known && sameCalibration(known.calibration, calibration)
        && settings.value(settingsKey(family)).toString() == known.fileName) {
        if (error)
            error->clear();
        return true;
    }
    if (!calibration) {
        settings.remove(settingsKey(family));
        removeOtherFiles(f, QString());
        known = {true, std::nullopt, QString()};
        if (error)
            error->clear();
        return true;
    }
    const QByteArray bytes =
        QJsonDocument(writeCalibrationSlot(calibration->slot, calibration->correction, calibration->twelveTerm))
            .toJson(QJsonDocument::Compact);
    const QString name = filePrefix(f)
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16))
        + QStringLiteral(".json");
    const QString dir = folder();
    QDir().mkpath(dir);
    // The file first, then the key that names it: a run stopped in between
    // leaves the key naming the older file, which is still there.
    const QString path = QDir(dir).filePath(name);
    if (!saveWholeFile(path, bytes, error))
        return false;
    settings.setValue(settingsKey(family), name);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("The settings file could not be written");
        return false;
    }
    removeOtherFiles(f, name);
    known = {true, calibration, name};
    if (error)
        error->clear();
    return true;
}

QByteArray ActiveCalibrationStore::read(DeviceKind family, QString *error, QString *source) const
{
    const int f = StoredFamily::number(family);
    if (error)
        error->clear();
    const QByteArray value = QSettings().value(settingsKey(family)).toByteArray();
    if (source)
        *source = settingsKey(family);
    if (value.isEmpty() || isInlineSlot(value))
        return value;
    const QString name = QString::fromUtf8(value);
    if (!isOwnFileName(f, name)) {
        if (error)
            *error = QStringLiteral("%1 names no calibration file").arg(settingsKey(family));
        return QByteArray();
    }
    const QString path = QDir(folder()).filePath(name);
    if (source)
        *source = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return QByteArray();
    }
    return file.readAll();
}

void ActiveCalibrationStore::noteRead(DeviceKind family, const std::optional<StoredCalibration> &calibration)
{
    const int f = StoredFamily::number(family);
    // Bytes kept inline in the settings are moved to a file by the next
    // save, so they do not count as stored.
    const QByteArray value = QSettings().value(settingsKey(family)).toByteArray();
    if (isInlineSlot(value))
        m_known[f] = Known();
    else
        m_known[f] = {true, calibration, calibration ? QString::fromUtf8(value) : QString()};
}
