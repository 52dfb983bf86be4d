// A model's share of a settings profile: the profile code collects, applies,
// loads, saves and resets through this and knows no model. The parts are
// visited in the order they were handed to the profile model; each does
// only what its model keeps, and all but collect and apply default to
// nothing.
#pragma once

#include "devices/devicerecords.h"

struct SettingsProfile;

class ProfilePart {
public:
    virtual ~ProfilePart() = default;

    // Writes this model's fields into the profile.
    virtual void collectProfile(SettingsProfile &) const {}
    // Takes this model's fields; while `loading` a family's profile is
    // loaded and nothing is sent to the device.
    virtual void applyProfile(const SettingsProfile &, bool /*loading*/) {}
    // Every part has taken the profile: what shows it follows.
    virtual void profileApplied() {}

    // A family's profile is about to be applied.
    virtual void loadingFamily(DeviceKind /*family*/) {}
    // The profile is in; the family's own stored state (beside the profile)
    // is loaded, still while loading.
    virtual void loadFamilyState(DeviceKind /*family*/) {}
    // The load is over.
    virtual void familyLoaded() {}
    // The family's own stored state is saved.
    virtual void saveFamilyState(DeviceKind /*family*/) {}

    // Start-up: what the session keeps outside the profiles is read.
    virtual void restoreSession() {}

    // A reset to the family's defaults: before they are applied, and once
    // they are applied and saved.
    virtual void resetFamily(DeviceKind /*family*/) {}
    virtual void familyReset() {}

    // A settings file was applied over `before` for the family.
    virtual void profileImported(const SettingsProfile & /*before*/, const SettingsProfile & /*imported*/,
                                 DeviceKind /*family*/)
    {
    }
};
