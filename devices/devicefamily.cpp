/*
 * Fallbacks for the hooks a family does not override; they leave driver and output arguments
 * untouched, so outputs count only after a success result.
 */
#include "devices/devicefamily.h"

DeviceFamily::~DeviceFamily() = default;

bool DeviceFamily::canUseDeviceCalibration(VnaDevice &)
{
    return false;
}

void DeviceFamily::applyDeviceCalibration(VnaDevice &, bool)
{
}

// True here, since a family without a range rule must not block sweeps.
bool DeviceFamily::checkSweepRange(VnaDevice &, double, double, int, QString *)
{
    return true;
}

bool DeviceFamily::readStatus(VnaDevice &, double *, double *)
{
    return false;
}

int DeviceFamily::deviceProtocol(VnaDevice &)
{
    return -1;
}

bool DeviceFamily::applySettings(VnaDevice &, const DeviceSettingsRequest &, double *)
{
    return false;
}

DeviceFamily::FlashOutcome DeviceFamily::flashFirmware(VnaDevice &, const QByteArray &, bool, const FlashPercent &,
                                                       QString *)
{
    return FlashOutcome::NotHandled;
}
