/*
 * Turns the per-family profiles into one JSON text and back. Writing and reading share
 * storeVersion and the StoredFamily numbers: toJson uses those numbers as member keys, and
 * readSettingsStore skips a member whose key is not one of them. Reading begins with a freshly
 * constructed store, so an early return hands back the reset state. setActive and profileFor both
 * map the family through StoredFamily::owning, so a profile is looked up under the same key it was
 * stored under.
 */
#include "workflow/storage/settingsstore.h"

#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"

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
    active = DeviceKind::Orvane;
    profiles.clear();
    profiles.insert(DeviceKind::Orvane, settingsProfileDefaults(DeviceKind::Orvane));
}

QByteArray SettingsStore::toJson() const
{
    QJsonObject members;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        members.insert(QString::number(StoredFamily::number(it.key())), settingsProfileToJson(it.value()));
    QJsonObject root;
    root.insert(QStringLiteral("version"), storeVersion);
    root.insert(QStringLiteral("active"), StoredFamily::number(active));
    root.insert(QStringLiteral("profiles"), members);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void SettingsStore::setActive(DeviceKind family, const SettingsProfile &profile)
{
    const DeviceKind f = StoredFamily::owning(family);
    profiles.insert(f, profile);
    active = f;
}

SettingsProfile SettingsStore::profileFor(DeviceKind family, const SettingsProfile &current) const
{
    const DeviceKind f = StoredFamily::owning(family);
    // Defaults stand in for a family without an entry and are not inserted, so asking for a
    // profile does not make it count as saved.
    SettingsProfile p = profiles.contains(f) ? profiles.value(f) : settingsProfileDefaults(f);
    p.lang = current.lang;
    p.prefix = current.prefix;
    p.autoSaveDir = current.autoSaveDir;
    return p;
}

SettingsStore readSettingsStore(const QByteArray &text, const SettingsProfile &fallback)
{
    SettingsStore store;
    if (text.isEmpty())
        return store;
    const QJsonObject root = QJsonDocument::fromJson(text).object();

    const int version = jsonInt(root.value(QLatin1String("version")), 0);
    const QJsonValue members = root.value(QLatin1String("profiles"));
    // A missing version counts as 0 and takes the older path below. A higher one, say 3, is read
    // here and becomes 2 in the returned store.
    if (version >= storeVersion && members.isObject()) {
        const DeviceKind active = StoredFamily::fromNumber(
            jsonInt(root.value(QLatin1String("active")), StoredFamily::number(DeviceKind::Orvane)));
        QMap<DeviceKind, SettingsProfile> read;
        const QJsonObject all = members.toObject();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            bool ok = false;
            const int number = it.key().toInt(&ok, 10);
            if (!ok || !StoredFamily::isNumber(number))
                continue;
            const DeviceKind family = StoredFamily::fromNumber(number);
            SettingsProfile profile = settingsProfileDefaults(family);
            // A member that is rejected is left out alone; the other families are still read.
            if (settingsProfileFromJson(it.value().toObject(), profile))
                read.insert(family, profile);
        }
        if (read.isEmpty())
            return store;
        store.version = storeVersion;
        store.profiles = read;
        // The active family's own member may have been skipped above. The first key in map order
        // then takes over, which exists because an empty map has already returned.
        store.active = read.contains(active) ? active : read.firstKey();
        return store;
    }

    // The older form: one profile standing alone, read as the Orvane one.
    SettingsProfile profile = settingsProfileDefaults(DeviceKind::Orvane);
    store.profiles.clear();
    if (settingsProfileFromJson(root, profile))
        store.profiles.insert(DeviceKind::Orvane, profile);
    else
        store.profiles.insert(DeviceKind::Orvane,
                              fallback.points >= 1 ? fallback : settingsProfileDefaults(DeviceKind::Orvane));
    store.version = storeVersion;
    store.active = DeviceKind::Orvane;
    return store;
}
