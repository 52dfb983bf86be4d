/*
 * Lets the generic device service drive a Tamsel through the VnaDevice interface. Each override
 * casts the device it is given and acts only when the cast succeeds. The capability record is
 * filled from constants and needs no device.
 */
#include "devices/tamsel/tamselfamily.h"

#include "devices/tamsel/tamseldevice.h"

DeviceCapabilities tamselCapabilities()
{
    DeviceCapabilities c;
    c.family = DeviceKind::Tamsel;
    c.power = PowerControl::Code;
    c.powerCodes = {tamsel::kPowerAuto, 0, 1, 2, 3};
    c.ifBandwidth = IfBandwidthControl::Optional;
    c.screenshot = true;
    c.firmware = FirmwareRoute::Dfu;
    return c;
}

bool TamselFamily::canUseDeviceCalibration(VnaDevice &device)
{
    auto *tamsel = dynamic_cast<Tamsel *>(&device);
    // Only ScanMask commands carry the bit that selects corrected or raw data.
    return tamsel && tamsel->scanMethod() == tamsel::ScanMask;
}

void TamselFamily::applyDeviceCalibration(VnaDevice &device, bool wanted)
{
    if (auto *tamsel = dynamic_cast<Tamsel *>(&device))
        tamsel->setUseDeviceCalibration(wanted);
}

bool TamselFamily::applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *)
{
    auto *tamsel = dynamic_cast<Tamsel *>(&device);
    if (!tamsel)
        return false;
    // An unset power leaves the device's level alone and still counts as success.
    if (request.powerCode)
        tamsel->setPower(*request.powerCode);
    return true;
}
