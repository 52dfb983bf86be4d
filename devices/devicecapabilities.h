// The capability record of each device family, for the device service to
// attach to an adopted driver's identity, and what a family's devices reach
// before one of them is open.
#pragma once

#include "devices/devicerecords.h"

class VnaDevice;

// What an opened driver of the family offers; the device's own calibration
// is left off (the family hooks tell whether the driver can deliver it).
DeviceCapabilities familyCapabilities(DeviceKind family, const VnaDevice &device);

// What the devices of a family reach at most, for the stimulus limits and a
// new settings profile while none of them is open. An open device's own
// identity tells its true limits.
struct FamilyReach {
    double maxHz = 6.3e9;
    int maxPoints = 65535;
    bool twoPort = false; // its calibrations may hold the twelve-term model
};

FamilyReach familyReach(DeviceKind family);
