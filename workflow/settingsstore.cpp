/*
 * Keeps one settings profile per device family together with the active family, and converts the
 * set to and from JSON. Family numbers are clamped on the way in, so the map's keys stay valid for
 * setActive and profileFor. Reading builds a fresh store and falls back step by step: the
 * versioned form, then a single older profile, then the caller's fallback or the defaults.
 */
#include "workflow/settingsstore.h"

#include "workflow/deviceprofile.h"
#include "workflow/settingsprofilejson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int storeVersion = 2;

} // namespace

SettingsStore::SettingsStore()
{
    reset();
}

void SettingsStore::reset()
{
    version = storeVersion;
    active = DeviceProfile::Orvane;
    profiles.clear();
    profiles.insert(DeviceProfile::Orvane, settingsProfileDefaults(DeviceProfile::Orvane));
}

QByteArray SettingsStore::toJson() const
{
    QJsonObject members;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        members.insert(QString::number(it.key()), settingsProfileToJson(it.value()));
    QJsonObject root;
    root.insert(QStringLiteral("version"), storeVersion);
    root.insert(QStringLiteral("active"), DeviceProfile::clamped(active));
    root.insert(QStringLiteral("profiles"), members);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void SettingsStore::setActive(int family, const SettingsProfile &profile)
{
    const int f = DeviceProfile::clamped(family);
    profiles.insert(f, profile);
    active = f;
}

// Language, prefix and autosave folder follow the user rather than the device, so they are taken
// from the current profile even when the family has a stored one.
SettingsProfile SettingsStore::profileFor(int family, const SettingsProfile &current) const
{
    const int f = DeviceProfile::clamped(family);
    SettingsProfile p = profiles.contains(f) ? profiles.value(f) : settingsProfileDefaults(f);
    p.lang = current.lang;
    p.prefix = current.prefix;
    p.autoSaveDir = current.autoSaveDir;
    return p;
}

SettingsStore readSettingsStore(const QByteArray &text, const SettingsProfile &fallback)
{
    // The constructor has already filled in the Orvane defaults, so each early return below hands
    // back a usable store.
    SettingsStore store;
    if (text.isEmpty())
        return store;
    const QJsonObject root = QJsonDocument::fromJson(text).object();

    const int version = jsonInt(root.value(QLatin1String("version")), 0);
    const QJsonValue members = root.value(QLatin1String("profiles"));
    if (version >= storeVersion && members.isObject()) {
        const int active = DeviceProfile::clamped(jsonInt(root.value(QLatin1String("active")), DeviceProfile::Orvane));
        QMap<int, SettingsProfile> read;
        const QJsonObject all = members.toObject();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            bool ok = false;
            const int family = it.key().toInt(&ok, 10);
            // A key that is no number or names no known family is skipped instead of clamped;
            // clamping could let it overwrite a genuine profile.
            if (!ok || family < DeviceProfile::Tamsel || family > DeviceProfile::Keldor)
                continue;
            SettingsProfile profile = settingsProfileDefaults(family);
            if (settingsProfileFromJson(it.value().toObject(), profile))
                read.insert(family, profile);
        }
        if (read.isEmpty())
            return store;
        store.version = storeVersion;
        store.profiles = read;
        // The active family must have a profile in the map. If Keldor is named but just Tamsel and
        // Orvane were read, the lowest key is taken.
        store.active = read.contains(active) ? active : read.firstKey();
        return store;
    }

    // The older form: one profile standing alone, read as the Orvane one.
    SettingsProfile profile = settingsProfileDefaults(DeviceProfile::Orvane);
    store.profiles.clear();
    // Text that is not valid JSON also arrives here, as an empty object with version 0. A fallback
    // with fewer than one point counts as unset and gives way to the defaults.
    if (settingsProfileFromJson(root, profile))
        store.profiles.insert(DeviceProfile::Orvane, profile);
    else
        store.profiles.insert(DeviceProfile::Orvane,
                              fallback.points >= 1 ? fallback : settingsProfileDefaults(DeviceProfile::Orvane));
    store.version = storeVersion;
    store.active = DeviceProfile::Orvane;
    return store;
}
