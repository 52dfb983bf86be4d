/*
 * Keeps named calibration slots in memory, one map per device family, and mirrors them to a JSON
 * store in the application data folder. Loading checks the file, lifts an older layout into the
 * current one and may take in a separate single-slot file. Saving or deleting a slot changes the
 * map first, rewrites the whole store from the maps and puts the map back if the write fails.
 * Recalling and exporting go through the session, which applies a slot object or supplies one. An
 * error recorded while loading blocks later writes, so a store that could not be understood is not
 * overwritten.
 */
#include "workflow/models/calslotstore.h"

#include "core/boundedread.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "i18n/uitr.h"
#include "workflow/models/calibrationsession.h"
#include "workflow/models/profilemodel.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/rules/userprompts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

namespace {

constexpr int storeVersion = 2;
constexpr int familyCount = StoredFamily::count;
const QString storeName = QStringLiteral("cal-slots.json");
const QString singleSlotName = QStringLiteral("cal-slot.json");
// The older single-slot file is kept under this name once the store holds it.
const QString takenOverSuffix = QStringLiteral(".imported");
constexpr int takenOverNames = 100;

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A file that opens but holds no JSON object also comes back empty, so the caller checks opened
// and then looks for a key it needs.
QJsonObject readObject(const QString &path, bool *opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    if (!*opened)
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

CalSlotStore::CalSlotStore(CalibrationSession *session, ProfileModel *profiles, QObject *parent)
    : QObject(parent),
      m_session(session),
      m_profiles(profiles)
{
    // slotNames depends on the active family, so a profile change alters the list even though no
    // slot was touched.
    connect(m_profiles, &ProfileModel::profileChanged, this, &CalSlotStore::slotsChanged);
}

QString CalSlotStore::storePath()
{
    return dataFolder() + QLatin1Char('/') + storeName;
}

QString CalSlotStore::singleSlotPath()
{
    return dataFolder() + QLatin1Char('/') + singleSlotName;
}

int CalSlotStore::family() const
{
    // Listing, saving, recalling and deleting all work on one family; the
    // slots are kept by its stored number.
    return StoredFamily::number(m_profiles->activeFamily());
}

QStringList CalSlotStore::slotNames() const
{
    return m_calSlots[family()].keys();
}

// Without prompts the text goes to the log, so a refusal still leaves a trace.
void CalSlotStore::warn(const UiText &title, const UiText &text)
{
    if (m_prompts)
        m_prompts->warn(title, text);
    else
        logMessage(LogLevel::Warning, uiTrText(title) + QStringLiteral(": ") + uiTrText(text));
}

bool CalSlotStore::failLoad(const QString &message)
{
    // The message doubles as a lock: saveCalSlots refuses to write while it is not empty.
    m_calSlotsError = message;
    // Nothing writes the store for the rest of the run; a copy of it is kept
    // all the same, so that a later run or the user mending it loses nothing.
    const QString path = QDir::toNativeSeparators(storePath());
    QString reason;
    // An empty name back means no copy was made, and the message then mentions none.
    const QString kept = setAsideDamagedFile(storePath(), &reason, SetAside::Copy);
    const UiText text = kept.isEmpty()
        ? UiText::translated(QStringLiteral("The calibration slot file {0} cannot be read: {1}"), {path, message})
        : UiText::translated(
            QStringLiteral("The calibration slot file {0} cannot be read: {1} (a copy is kept as {2})"),
            {path, message, QDir::toNativeSeparators(kept)});
    logMessage(LogLevel::Warning, uiTrText(text));
    emit statusText(text);
    return false;
}

void CalSlotStore::loadCalSlots()
{
    const QString path = storePath();
    QJsonObject root;
    // A missing store is no error: root stays empty, both format branches below are passed over
    // and the families start without slots.
    if (QFile::exists(path)) {
        QFile file(path);
        QString error;
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            QJsonParseError parse;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
            // The read error is tested before the parse error, because a read that broke off would
            // usually fail to parse as well and hide the real cause.
            if (file.error() != QFileDevice::NoError)
                error = file.errorString();
            else if (parse.error != QJsonParseError::NoError)
                error = parse.errorString();
            else if (!document.isObject())
                error = QStringLiteral("Calibration slot file must contain a JSON object.");
            else
                root = document.object();
        }
        if (!error.isEmpty()) {
            failLoad(error);
            return;
        }
    }

    if (root.contains(QLatin1String("profiles"))) {
        // A missing or non-numeric version reads as -1 and is refused like a wrong one.
        if (!root.value(QLatin1String("profiles")).isObject()
            || root.value(QLatin1String("version")).toInt(-1) != storeVersion) {
            failLoad(QStringLiteral("Unsupported calibration slot file format."));
            return;
        }
    } else if (!root.isEmpty()) {
        // An older store: slot name to bare slot object, all of the Orvane family.
        QJsonObject collection;
        for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
            const QJsonObject slot = it.value().toObject();
            if (slot.contains(QLatin1String("freqs")))
                collection.insert(it.key(), QJsonObject{{QStringLiteral("cal"), slot}});
        }
        // One entry without "freqs" refuses the whole file: with three entries of which two are
        // slots, 2 < 3 fails the load. Converting only the two would lose the third at the next
        // save.
        if (collection.isEmpty() || collection.size() < root.size()) {
            failLoad(QStringLiteral("Unsupported legacy calibration slot file format."));
            return;
        }
        const QString backup = path + QStringLiteral(".legacy.json");
        // An existing backup is kept as it is. If the copy fails, loading still goes on and the
        // slots can be recalled, but the recorded error keeps the legacy file from being
        // overwritten.
        if (!QFile::exists(backup) && !QFile::copy(path, backup))
            failLoad(QStringLiteral("Could not back up the legacy calibration slots."));
        // The conversion happens in memory only; the file takes the new layout at the next
        // successful save.
        root = QJsonObject{{QStringLiteral("version"), storeVersion},
                           {QStringLiteral("profiles"),
                            QJsonObject{{QString::number(StoredFamily::number(DeviceKind::Orvane)), collection}}}};
    }

    const QJsonObject profiles = root.value(QLatin1String("profiles")).toObject();
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
        bool number = false;
        const int f = it.key().toInt(&number);
        // The key must be the plain form of the number. "01" parses to 1 but is refused, since the
        // lookup below asks for "1" and would silently miss its slots.
        if (!number || f < 0 || f >= familyCount || it.key() != QString::number(f) || !it.value().isObject()) {
            failLoad(QStringLiteral("Unsupported device profile in the calibration slot file."));
            return;
        }
    }
    // The maps are changed only after the keys have passed, so a refused file leaves them as they
    // were.
    for (int f = 0; f < familyCount; ++f) {
        SlotMap &map = m_calSlots[f];
        map.clear();
        const QJsonObject entries = profiles.value(QString::number(f)).toObject();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            map.insert(it.key(), it.value().toObject());
    }
    // Has to follow the filling of the maps, because the takeover depends on whether the Orvane
    // family has slots.
    takeOverSingleSlotFile();
    emit slotsChanged();
}

void CalSlotStore::takeOverSingleSlotFile()
{
    SlotMap &orvane = m_calSlots[StoredFamily::number(DeviceKind::Orvane)];
    if (!orvane.isEmpty())
        return;
    const QString path = singleSlotPath();
    bool opened = false;
    const QJsonObject slot = readObject(path, &opened);
    if (!opened || !slot.contains(QLatin1String("freqs")))
        return;
    const QJsonValue name = slot.value(QLatin1String("name"));
    const QString slotName = name.isString() ? name.toString() : QStringLiteral("Imported");
    // Wrapped under "cal" like the converted legacy slots; loadNamedCalSlot unwraps it.
    orvane.insert(slotName, QJsonObject{{QStringLiteral("cal"), slot}});
    // Taken over once: when the store holds the slot, the old file goes aside,
    // so a slot deleted later does not come back at the next start.
    QString error;
    // On failure the slot stays usable in memory and the old file stays in place, so a later start
    // can try again.
    if (!saveCalSlots(&error)) {
        logMessage(LogLevel::Warning,
                   QStringLiteral("Could not store the calibration slot of %1: %2").arg(path, error));
        return;
    }
    // Looks for a free name: first "cal-slot.json.imported", then "cal-slot.json.imported-2", up
    // to "-100". Names already taken are skipped, which keeps files set aside earlier.
    for (int n = 0; n < takenOverNames; ++n) {
        const QString aside = path + takenOverSuffix + (n == 0 ? QString() : QStringLiteral("-%1").arg(n + 1));
        if (QFile::exists(aside))
            continue;
        if (QFile::rename(path, aside)) {
            logMessage(LogLevel::Info,
                       QStringLiteral("Calibration slot '%1' taken over from %2; the file is kept as %3")
                           .arg(slotName, path, aside));
            return;
        }
        break;
    }
    // The store already holds the slot here, so nothing is lost. The old file would be read again
    // only at a start where the Orvane family has no slots.
    logMessage(LogLevel::Warning,
               QStringLiteral("Could not rename %1 after taking its calibration slot over").arg(path));
}

bool CalSlotStore::saveCalSlots(QString *error)
{
    // Refusing here covers saving, deleting and the takeover alike, and hands the load error to
    // the caller as the reason.
    if (!m_calSlotsError.isEmpty()) {
        if (error)
            *error = m_calSlotsError;
        return false;
    }
    QJsonObject profiles;
    for (int f = 0; f < familyCount; ++f) {
        // A family without slots gets no key; loading reads a missing key as an empty map.
        if (m_calSlots[f].isEmpty())
            continue;
        QJsonObject entries;
        for (auto it = m_calSlots[f].cbegin(); it != m_calSlots[f].cend(); ++it)
            entries.insert(it.key(), it.value());
        profiles.insert(QString::number(f), entries);
    }
    const QJsonObject document{{QStringLiteral("version"), storeVersion}, {QStringLiteral("profiles"), profiles}};
    const QString folder = dataFolder();
    // mkpath also succeeds when the folder already exists, so this fails only if no location is
    // known or the folder cannot be made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Could not create the calibration slot directory: %1").arg(folder);
        return false;
    }
    const QString path = folder + QLatin1Char('/') + storeName;
    QString reason;
    if (!saveWholeFile(path, QJsonDocument(document).toJson(QJsonDocument::Indented), &reason)) {
        logMessage(LogLevel::Error, QStringLiteral("Saving %1 failed: %2").arg(path, reason));
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

void CalSlotStore::saveNamedCalSlot(const QString &name)
{
    if (name.isEmpty())
        return;
    const UiText title = UiText::translated(QStringLiteral("Save calibration slot"));
    if (!m_session->canSaveSlot()) {
        warn(title, UiText::translated(QStringLiteral("Apply the calibration before saving it.")));
        return;
    }
    const int f = family();
    SlotMap &map = m_calSlots[f];
    // Remembered separately because value() gives an empty object for an unknown name, which could
    // not be told from a stored one when undoing.
    const bool had = map.contains(name);
    const QJsonObject before = map.value(name);
    map.insert(name, m_session->appliedSlotObject());
    QString error;
    if (!saveCalSlots(&error)) {
        // Undoes the change so the list matches the file: an overwritten slot gets its earlier
        // content back, a new name disappears.
        if (had)
            map.insert(name, before);
        else
            map.remove(name);
        warn(title, UiText::verbatim(error));
        return;
    }
    // Both signals wait for the successful write, so listeners do not hear of a slot that was then
    // withdrawn.
    emit slotSaved();
    emit slotsChanged();
    logMessage(LogLevel::Info, QStringLiteral("Saved named calibration slot '%1' for profile %2").arg(name).arg(f));
}

void CalSlotStore::loadNamedCalSlot(const QString &name)
{
    const int f = family();
    if (!m_calSlots[f].contains(name))
        return;
    QJsonObject slot = m_calSlots[f].value(name);
    // Slots taken over from older files are wrapped.
    if (slot.value(QLatin1String("cal")).isObject())
        slot = slot.value(QLatin1String("cal")).toObject();
    UiText error;
    // The family goes along because the session refuses a two-port calibration outside the profile
    // that supports it; the applied calibration then stays.
    if (!m_session->applySlotObject(slot, m_profiles->activeFamily(), &error)) {
        warn(UiText::translated(QStringLiteral("Load calibration slot")), error);
        return;
    }
    logMessage(LogLevel::Info, QStringLiteral("Loaded named calibration slot '%1' for profile %2").arg(name).arg(f));
}

void CalSlotStore::deleteCalSlot(const QString &name)
{
    const int f = family();
    SlotMap &map = m_calSlots[f];
    if (!map.contains(name))
        return;
    // The entry is held until the store is written, so a failed write can put it back under its
    // name.
    const QJsonObject entry = map.take(name);
    QString error;
    if (!saveCalSlots(&error)) {
        map.insert(name, entry);
        warn(UiText::translated(QStringLiteral("Delete calibration slot")), UiText::verbatim(error));
        return;
    }
    emit slotsChanged();
    logMessage(LogLevel::Info, QStringLiteral("Deleted calibration slot '%1' for profile %2").arg(name).arg(f));
}

void CalSlotStore::exportCalSlotFile()
{
    const UiText title = UiText::translated(QStringLiteral("Export calibration slot"));
    // A slot file without a calibration in it would be refused on import.
    if (!m_session->hasStorableCalibration()) {
        warn(title, UiText::translated(QStringLiteral("Apply the calibration before saving it.")));
        return;
    }
    const QString path = m_prompts
        ? m_prompts->saveFileName(UiText::translated(QStringLiteral("Save calibration slot")),
                                  QStringLiteral("cal-slot.json"), QStringLiteral("JSON (*.json)"))
        : QString();
    if (path.isEmpty())
        return;
    QString error;
    // Written as the bare slot object, without a "cal" wrapper, which is the form loadCalSlotFile
    // hands to the session.
    if (saveWholeFile(path, QJsonDocument(m_session->appliedSlotObject()).toJson(QJsonDocument::Indented), &error)) {
        logMessage(LogLevel::Info, QStringLiteral("Saved to %1").arg(path));
        return;
    }
    warn(title, UiText::verbatim(error));
}

void CalSlotStore::loadCalSlotFile()
{
    const UiText title = UiText::translated(QStringLiteral("Load calibration slot"));
    const QString path =
        m_prompts ? m_prompts->openFileName(title, QString(), QStringLiteral("JSON (*.json)")) : QString();
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!readFileWithinBound(path, &bytes, &error)) {
        warn(title, UiText::verbatim(error));
        return;
    }
    // Text that does not parse becomes an empty object; judging the content is left to
    // applySlotObject, whose message is shown.
    const QJsonObject slot = QJsonDocument::fromJson(bytes).object();
    UiText refusal;
    if (!m_session->applySlotObject(slot, m_profiles->activeFamily(), &refusal))
        warn(title, refusal);
}

// Must run before a slot is saved or deleted: a save rewrites the file from the maps, so slots not
// yet loaded would be dropped from it.
void CalSlotStore::restoreSession()
{
    loadCalSlots();
}
