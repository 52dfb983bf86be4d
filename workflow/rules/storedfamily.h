// A device family is stored by number: its settings profile in the profile
// store and in settings files, its calibration slots in the slot file, and
// its settings keys ("profiles/activeCalibration/%1", "profile/active", the
// per-family language). The program names a family by its DeviceKind; the
// numbers are converted here, at the storage edge, so that every stored file
// and key reads and writes as it always did.
#pragma once

#include "devices/devicerecords.h"

namespace StoredFamily {

// Tamsel 0, Orvane 1, Keldor 2: the families that own a settings profile.
inline constexpr int count = 3;

// The number the family is stored under; a kind without a profile of its own
// is stored as the Tamsel, as a device of no known family always was.
constexpr int number(DeviceKind family)
{
    switch (family) {
    case DeviceKind::Orvane:
        return 1;
    case DeviceKind::Keldor:
        return 2;
    default:
        return 0;
    }
}

// The family stored under the number; numbers outside 0..2 are clamped.
constexpr DeviceKind fromNumber(int number)
{
    return number <= 0 ? DeviceKind::Tamsel : number == 1 ? DeviceKind::Orvane : DeviceKind::Keldor;
}

// Whether a family is stored under the number.
constexpr bool isNumber(int number)
{
    return number >= 0 && number < count;
}

// The family as it is stored and read back: one that owns a profile.
constexpr DeviceKind owning(DeviceKind family)
{
    return fromNumber(number(family));
}

} // namespace StoredFamily
