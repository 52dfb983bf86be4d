// The capability record of each device family, for the device service to
// attach to an adopted driver's identity.
#pragma once

#include "devices/devicerecords.h"

class VnaDevice;

// What an opened driver of the family offers; the device's own calibration
// is left off (the family hooks tell whether the driver can deliver it).
DeviceCapabilities familyCapabilities(DeviceKind family, const VnaDevice &device);
