#include "workflow/storage/settingsfile.h"

#include "core/wholefile.h"
#include "i18n/uitr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QSettings>
#include <QStringList>

namespace {

// Values the program keeps as JSON text: a cut inside one of them shows as
// JSON that does not parse.
bool isJsonKey(const QString &key)
{
    return key == QLatin1String("profiles/store") || key == QLatin1String("session/settings")
        || (key.startsWith(QLatin1String("profiles/")) && key.endsWith(QLatin1String("/settings")))
        || key.startsWith(QLatin1String("profiles/activeCalibration/"));
}

QSet<QString> topGroups(const QStringList &keys)
{
    QSet<QString> groups;
    for (const QString &key : keys)
        groups.insert(key.section(QLatin1Char('/'), 0, 0));
    return groups;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // The file gives strings back for values written as numbers or flags.
    return a == b || a.toString() == b.toString();
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString SettingsFile::lastGoodPath(const QString &path)
{
    return path + QStringLiteral(".last-good");
}

bool SettingsFile::isSound(const QString &path, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    file.close();
    // The program never writes an empty settings file, and every line it
    // writes ends in a line feed: anything else was cut short.
    if (bytes.isEmpty())
        return fail(QStringLiteral("the file is empty"));
    if (!bytes.endsWith('\n'))
        return fail(QStringLiteral("the file ends inside a line"));

    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("the file is not in the settings format"));
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!isJsonKey(key))
            continue;
        QJsonParseError parse;
        QJsonDocument::fromJson(settings.value(key).toByteArray(), &parse);
        if (parse.error != QJsonParseError::NoError)
            return fail(QStringLiteral("the value %1 is cut or damaged (%2)").arg(key, parse.errorString()));
    }
    // A file cut at a line end lost whole groups the last good copy has.
    const QString good = lastGoodPath(path);
    if (QFileInfo::exists(good)) {
        const QSet<QString> have = topGroups(keys);
        const QStringList goodKeys = QSettings(good, QSettings::IniFormat).allKeys();
        for (const QString &group : topGroups(goodKeys)) {
            if (!have.contains(group))
                return fail(QStringLiteral("the group %1 is missing").arg(group));
        }
    }
    return true;
}

UiText SettingsFile::recoverAtStart(const QString &path)
{
    if (!QFileInfo::exists(path))
        return UiText();
    QString why;
    if (isSound(path, &why))
        return UiText();

    QString reason;
    const QString kept = setAsideDamagedFile(path, &reason);
    if (kept.isEmpty()) {
        return UiText::translated(
            QStringLiteral("The settings file {0} cannot be read ({1}) and could not be set aside ({2})."),
            {nativePath(path), why, reason});
    }
    const QString good = lastGoodPath(path);
    QString goodWhy;
    if (QFileInfo::exists(good) && isSound(good, &goodWhy)) {
        QFile copy(good);
        const QByteArray bytes = copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
        if (!bytes.isEmpty() && saveWholeFile(path, bytes, &reason)) {
            return UiText::translated(
                QStringLiteral("The settings file {0} was damaged ({1}): it is kept as {2}, and the "
                               "last good copy {3} is used in its place."),
                {nativePath(path), why, nativePath(kept), nativePath(good)});
        }
        return UiText::translated(QStringLiteral("The settings file {0} was damaged ({1}): it is kept as {2}; the last "
                                                 "good copy {3} could not be put in its place ({4})."),
                                  {nativePath(path), why, nativePath(kept), nativePath(good), reason});
    }
    return UiText::translated(
        QStringLiteral("The settings file {0} was damaged ({1}): it is kept as {2}, and there is no "
                       "last good copy; the settings start from their defaults."),
        {nativePath(path), why, nativePath(kept)});
}

bool SettingsFile::confirmSaved(QSettings &settings, UiText *error)
{
    const QString path = settings.fileName();
    // The reasons below are the system's or English; only the copy's is translated.
    auto fail = [&](const UiText &why) {
        if (error)
            *error = UiText::translated(QStringLiteral("The settings could not be saved to {0}: {1}"),
                                        {UiText::verbatim(nativePath(path)), why});
        m_confirmedBytes.clear();
        return false;
    };
    // The status sticks from the object's construction (Qt sets an access
    // error for settings without an organisation name): only a change counts.
    const QSettings::Status before = settings.status();
    settings.sync();
    if (before == QSettings::NoError && settings.status() == QSettings::AccessError)
        return fail(UiText::verbatim(QStringLiteral("the file cannot be written")));
    if (before == QSettings::NoError && settings.status() == QSettings::FormatError)
        return fail(UiText::verbatim(QStringLiteral("the file is not in the settings format")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(UiText::verbatim(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    if (!m_confirmedBytes.isEmpty() && bytes == m_confirmedBytes)
        return true;

    // Read back through a copy: a second QSettings on the same file would
    // answer from the one in memory. A name of its own each time, as QSettings
    // keeps files it read.
    QString reason;
    const QString check = path + QStringLiteral(".check-%1").arg(++m_checks);
    if (!saveWholeFile(check, bytes, &reason))
        return fail(UiText::verbatim(reason));
    bool same = true;
    int missing = 0;
    {
        const QSettings readBack(check, QSettings::IniFormat);
        const QStringList written = settings.allKeys();
        same = readBack.status() == QSettings::NoError && readBack.allKeys().size() == written.size();
        for (const QString &key : written) {
            if (!readBack.contains(key) || !sameValue(readBack.value(key), settings.value(key))) {
                same = false;
                ++missing;
            }
        }
    }
    QFile::remove(check);
    if (!same)
        return fail(UiText::verbatim(missing > 0 ? QStringLiteral("%1 values do not read back as written").arg(missing)
                                                 : QStringLiteral("the file does not read back as written")));
    if (!saveWholeFile(lastGoodPath(path), bytes, &reason))
        return fail(UiText::translated(QStringLiteral("the last good copy cannot be kept ({0})"), {reason}));
    m_confirmedBytes = bytes;
    if (error)
        *error = UiText();
    return true;
}
