// Opening an analyser loads its family's stored settings profile. A test
// whose stimulus must survive that stores every family's profile first: the
// family defaults with its own changes.
#pragma once

#include "workflow/rules/settingsprofile.h"

#include <functional>

// Clears the settings, then stores the three families' profiles.
void storeProfiles(const std::function<void(SettingsProfile &)> &edit);
// The common case: the defaults with this many points (and, when given, this range).
void storeProfilesWithPoints(int points, double startMHz = 0.0, double stopMHz = 0.0);
