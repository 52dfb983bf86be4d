/*
 * Moves settings between the profile parts, QSettings and JSON files, with one profile for each
 * device family. Collecting lets the parts fill a profile in turn; applying hands one back to them
 * in two passes. Saving writes a family's profile twice, under its own key and in a store shared
 * by the families, and loading prefers the own copy to the store's entry. m_profileLoading is set
 * while a load changes the parts and turns saveProfileState into a no-op. Switching saves the old
 * family first, then loads the new one.
 */
#include "workflow/models/profilemodel.h"

#include "core/boundedread.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "i18n/uitr.h"
#include "workflow/models/modelinputs.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/rules/userprompts.h"
#include "workflow/storage/activecalibrationstore.h"
#include "workflow/storage/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <algorithm>

namespace {

const char kStoreKey[] = "profiles/store";
const char kActiveKey[] = "profile/active";
const char kPrefixKey[] = "files/prefix";
const char kAutoSaveDirKey[] = "files/autoSaveDir";
const char kLegacyKey[] = "session/settings";

QString key(const char *name)
{
    return QLatin1String(name);
}

QString ownCopyKey(DeviceKind family)
{
    return ProfileModel::familyKeyPrefix(family) + QStringLiteral("/settings");
}

SettingsStore storedStore(const QSettings &settings)
{
    // An unreadable store falls back to the defaults, never to the profile
    // being saved: that would put one family's settings in another's place.
    return readSettingsStore(settings.value(key(kStoreKey)).toByteArray(), defaultSettingsProfile());
}

// A legacy document without a layout: derived from its charts and the two
// arrangement values older builds kept beside it.
int legacyLayout(const std::array<int, 4> &slotKinds, int layout2, int layout3)
{
    // Counts the used slots: kinds {1, 0, 2, 0} make two charts, so the layout is 2 when layout2
    // is 1 and otherwise 1. Three charts give 3 to 6, where a layout3 of 5 is clamped to 3 and
    // yields 6; four charts give 7.
    const int charts = int(std::count_if(slotKinds.begin(), slotKinds.end(), [](int kind) { return kind != 0; }));
    if (charts <= 1)
        return 0;
    if (charts == 2)
        return layout2 == 1 ? 2 : 1;
    if (charts == 3)
        return 3 + std::clamp(layout3, 0, 3);
    return 7;
}

} // namespace

QString ProfileModel::familyKeyPrefix(DeviceKind family)
{
    // Indexed by StoredFamily::number, so the order must follow those numbers; a swap would
    // exchange two families' stored settings.
    static const char *const prefixes[StoredFamily::count] = {"profiles/tamsel", "profiles/orvane", "profiles/keldor"};
    return QLatin1String(prefixes[StoredFamily::number(family)]);
}

QString ProfileModel::familyName(DeviceKind family)
{
    static const char *const names[StoredFamily::count] = {"Tamsel", "Orvane", "Keldor"};
    return QLatin1String(names[StoredFamily::number(family)]);
}

void ProfileModel::setActiveFamily(DeviceKind family)
{
    const DeviceKind f = StoredFamily::owning(family);
    // Recorded even when the active family stays the same; the signal goes out only on a change.
    m_loadedFamily = f;
    if (f == m_activeFamily)
        return;
    m_activeFamily = f;
    emit profileChanged(f);
}

// --- Collect and apply -------------------------------------------------------------

SettingsProfile ProfileModel::collectSettingsProfile() const
{
    SettingsProfile p;
    for (const ProfilePart *part : m_parts)
        part->collectProfile(p);
    return p;
}

void ProfileModel::applySettingsProfile(const SettingsProfile &p)
{
    if (m_parts.isEmpty())
        return;
    // All parts take their values before the first profileApplied runs, so that step can rely on
    // the other parts' new state. The language is announced in between.
    for (ProfilePart *part : m_parts)
        part->applyProfile(p, m_profileLoading);
    emit languageApplied();
    for (ProfilePart *part : m_parts)
        part->profileApplied();
}

// --- Loading ------------------------------------------------------------------------

bool ProfileModel::migrateTraceDefaults(DeviceKind family, SettingsProfile *profile) const
{
    if (!profile)
        return false;
    const QByteArray bytes = QSettings().value(ownCopyKey(family)).toByteArray();
    if (bytes.isEmpty())
        return false;
    // Parsing works on a copy, so a rejected document leaves the caller's profile untouched. A
    // result of true means that the own copy was taken over, whether or not its palette needed
    // upgrading.
    SettingsProfile copy = *profile;
    if (!settingsProfileFromJson(QJsonDocument::fromJson(bytes).object(), copy))
        return false;
    if (upgradeLegacyTracePalette(&copy, family))
        logMessage(
            LogLevel::Info,
            QStringLiteral("Trace defaults moved to the current set for profile %1").arg(StoredFamily::number(family)));
    *profile = copy;
    return true;
}

void ProfileModel::migrateLegacySettings()
{
    QSettings settings;
    // The Orvane own copy marks the migration as done: saveProfileSettings writes it below, and
    // later starts stop here.
    if (settings.contains(ownCopyKey(DeviceKind::Orvane)))
        return;
    const QByteArray bytes = settings.value(key(kLegacyKey)).toByteArray();
    if (bytes.isEmpty())
        return;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    SettingsProfile profile;
    if (!settingsProfileFromJson(object, profile))
        return;
    // Presence is tested in the JSON because the parsed profile cannot tell a missing layout from
    // a stored one.
    if (!object.value(QStringLiteral("display")).toObject().contains(QStringLiteral("layout")))
        profile.layout = legacyLayout(profile.slotArr, settings.value(QStringLiteral("session/layout2"), 0).toInt(),
                                      settings.value(QStringLiteral("session/layout3"), 0).toInt());
    saveProfileSettings(DeviceKind::Orvane, profile);
    settings.remove(key(kLegacyKey));
    logMessage(LogLevel::Info, QStringLiteral("Migrated legacy settings into the Orvane profile"));
}

void ProfileModel::loadProfileSettings(DeviceKind family)
{
    const DeviceKind f = StoredFamily::owning(family);
    QSettings settings;
    const SettingsStore store = storedStore(settings);
    // The sources in rising precedence: the store's entry or else the defaults, the family's own
    // copy, then the global keys.
    SettingsProfile profile = store.profiles.contains(f) ? store.profiles.value(f) : settingsProfileDefaults(f);
    migrateTraceDefaults(f, &profile);
    // Covers a profile without a readable own copy; migrateTraceDefaults upgrades only what it
    // reads from that copy.
    upgradeLegacyTracePalette(&profile, f);
    // The language, the file prefix and the auto-save folder are shared by
    // the families: their global keys win.
    const QString language = m_parts.isEmpty() ? profile.lang : collectSettingsProfile().lang;
    profile.lang = settings.value(QLatin1String(kUiLanguageSettingKey), language).toString();
    profile.prefix = settings.value(key(kPrefixKey), profile.prefix).toString();
    profile.autoSaveDir = settings.value(key(kAutoSaveDirKey), profile.autoSaveDir).toString();

    if (m_parts.isEmpty()) {
        setActiveFamily(f);
        return;
    }
    // m_activeFamily still names the previous family until setActiveFamily below. A save triggered
    // by a part meanwhile would write the new family's values under the old one's keys.
    m_profileLoading = true;
    for (ProfilePart *part : m_parts)
        part->loadingFamily(f);
    applySettingsProfile(profile);
    for (ProfilePart *part : m_parts)
        part->loadFamilyState(f);
    setActiveFamily(f);
    // Cleared before familyLoaded, so that a part may save from there, now under the new family.
    m_profileLoading = false;
    for (ProfilePart *part : m_parts)
        part->familyLoaded();
}

DeviceKind ProfileModel::restoreActiveProfile()
{
    // Must precede the reading of the store, which then includes a migrated profile.
    migrateLegacySettings();
    QSettings settings;
    const SettingsStore store = storedStore(settings);
    const DeviceKind family =
        StoredFamily::fromNumber(settings.value(key(kActiveKey), StoredFamily::number(store.active)).toInt());
    for (ProfilePart *part : m_parts)
        part->restoreSession();
    loadProfileSettings(family);
    return family;
}

// --- Saving and switching --------------------------------------------------------------

void ProfileModel::saveProfileSettings(DeviceKind family, const SettingsProfile &profile)
{
    QSettings settings;
    const DeviceKind f = StoredFamily::owning(family);
    settings.setValue(ownCopyKey(f), QJsonDocument(settingsProfileToJson(profile)).toJson(QJsonDocument::Compact));
    // The store is read afresh so that the other families' entries are carried into the document
    // written back.
    SettingsStore store = storedStore(settings);
    store.setActive(f, profile);
    settings.setValue(key(kStoreKey), store.toJson());
}

void ProfileModel::saveProfileState()
{
    if (m_profileLoading)
        return;
    const DeviceKind f = m_activeFamily;
    const SettingsProfile profile = collectSettingsProfile();
    saveProfileSettings(f, profile);
    QSettings settings;
    settings.setValue(key(kActiveKey), StoredFamily::number(f));
    settings.setValue(key(kPrefixKey), profile.prefix);
    settings.setValue(key(kAutoSaveDirKey), profile.autoSaveDir);
    for (ProfilePart *part : m_parts)
        part->saveFamilyState(f);
}

void ProfileModel::switchProfile(DeviceKind family)
{
    const DeviceKind f = StoredFamily::owning(family);
    if (f == m_activeFamily)
        return;
    if (m_parts.isEmpty()) {
        setActiveFamily(f);
        return;
    }
    // Must come before the load, which replaces both the parts' values and the active family.
    saveProfileState();
    loadProfileSettings(f);
    // saveProfileState above stored the old family's number; without this line, a restart before
    // another save would restore that family.
    QSettings().setValue(key(kActiveKey), StoredFamily::number(f));
    logMessage(LogLevel::Info, QStringLiteral("Settings profile: %1").arg(familyName(f)));
}

bool ProfileModel::resetSettings()
{
    if (m_parts.isEmpty() || !m_prompts
        || !m_prompts->askYesNo(UiText::translated(QStringLiteral("Reset all settings")),
                                UiText::translated(QStringLiteral("Reset settings for this VNA profile?"))))
        return false;
    // The connection's family wins over the active one when a connection is set.
    const DeviceKind f = m_connection ? m_connection->deviceFamily() : m_activeFamily;
    {
        QSettings settings;
        settings.remove(ownCopyKey(f));
        settings.remove(ActiveCalibrationStore::settingsKey(f));
    }
    const SettingsProfile current = collectSettingsProfile();
    SettingsStore fresh;
    fresh.profiles.clear();
    const SettingsProfile defaults = fresh.profileFor(f, current);

    // What the profile does not carry goes back to nothing first.
    for (ProfilePart *part : m_parts)
        part->resetFamily(f);
    // m_profileLoading is false here, so the parts are told that this is not a load, and the save
    // that follows is not suppressed.
    applySettingsProfile(defaults);
    saveProfileState();
    for (ProfilePart *part : m_parts)
        part->familyReset();
    emit settingsReset();
    return true;
}

// --- Settings files ----------------------------------------------------------------

void ProfileModel::exportSettingsFile()
{
    if (!m_prompts)
        return;
    const UiText title = UiText::translated(QStringLiteral("Export settings"));
    const QString path =
        m_prompts->saveFileName(title, QStringLiteral("Pelorix-settings.json"), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    // Exports the parts' live values, not the last saved ones.
    const QByteArray bytes =
        QJsonDocument(settingsProfileToJson(collectSettingsProfile())).toJson(QJsonDocument::Indented);
    QString reason;
    if (saveWholeFile(path, bytes, &reason)) {
        emit settingsExported(path);
        return;
    }
    logMessage(LogLevel::Error, QStringLiteral("Export settings failed: %1 (%2)").arg(path, reason));
    m_prompts->warn(title, UiText::verbatim(reason));
}

void ProfileModel::importSettingsFile()
{
    if (!m_prompts)
        return;
    const UiText title = UiText::translated(QStringLiteral("Import settings"));
    const QString path = m_prompts->openFileName(title, QString(), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!readFileWithinBound(path, &bytes, &error)) {
        // Said, not swallowed: the user chose this file.
        m_prompts->warn(title, UiText::verbatim(error));
        return;
    }
    // Reading and parsing both finish before anything is applied, so a rejected file leaves the
    // current settings as they are.
    SettingsProfile profile;
    if (!settingsProfileFromJson(QJsonDocument::fromJson(bytes).object(), profile, &error)) {
        m_prompts->warn(title, UiText::verbatim(error));
        return;
    }
    // Taken before the parts change, since profileImported gets the old state beside the new one.
    const SettingsProfile before = collectSettingsProfile();
    applySettingsProfile(profile);
    for (ProfilePart *part : m_parts)
        part->profileImported(before, profile, activeFamily());
}
