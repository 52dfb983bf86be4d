// The settings profiles of the three device families and the active family,
// kept together as one compact JSON text under "profiles/store". A short-lived
// value: read, changed in one family and written back in one step. Any thread.
#pragma once

#include "devices/devicerecords.h"
#include "workflow/rules/settingsprofile.h"

#include <QByteArray>
#include <QMap>

struct SettingsStore {
    // Constructed in the initial state (see reset).
    SettingsStore();

    int version = 2;
    DeviceKind active = DeviceKind::Orvane;
    // One entry per family that was saved: Tamsel, Orvane or Keldor.
    QMap<DeviceKind, SettingsProfile> profiles;

    // Compact JSON: "version" 2, "active" the family's stored number,
    // "profiles" keyed by the family numbers as text.
    QByteArray toJson() const;
    // Stores the profile as the family's and makes it active.
    void setActive(DeviceKind family, const SettingsProfile &profile);
    // The family's stored profile, or its defaults, with the language, file
    // name prefix and auto-save folder of `current`; the store is unchanged.
    SettingsProfile profileFor(DeviceKind family, const SettingsProfile &current) const;
    // Version 2, Orvane active, only the Orvane defaults stored.
    void reset();
};

// Reads a stored store, or the older single-profile form as the Orvane
// profile. Never fails: damaged text keeps what can be read, else the
// initial state, else `fallback` (when it has points) as the Orvane profile.
SettingsStore readSettingsStore(const QByteArray &text, const SettingsProfile &fallback);
