/*
 * Clears the stored settings, then saves one profile for each of the three device families, built
 * from that family's defaults and changed by the caller's function.
 */
#include "tests/support/storedprofiles.h"

#include "workflow/models/profilemodel.h"

#include <QSettings>

void storeProfiles(const std::function<void(SettingsProfile &)> &edit)
{
    QSettings().clear();
    for (const DeviceKind family : {DeviceKind::Tamsel, DeviceKind::Orvane, DeviceKind::Keldor}) {
        SettingsProfile profile = settingsProfileDefaults(family);
        edit(profile);
        ProfileModel::saveProfileSettings(family, profile);
    }
}

void storeProfilesWithPoints(int points, double startMHz, double stopMHz)
{
    storeProfiles([=](SettingsProfile &p) {
        p.points = points;
        // An empty or reversed range, such as the default 0 to 0, keeps the family's own start and
        // stop.
        if (stopMHz > startMHz) {
            p.startMHz = startMHz;
            p.stopMHz = stopMHz;
        }
    });
}
