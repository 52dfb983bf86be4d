#include "devices/devicefamily.h"

DeviceFamily::~DeviceFamily() = default;

bool DeviceFamily::canUseDeviceCalibration(VnaDevice &)
{
    return false;
}

void DeviceFamily::applyDeviceCalibration(VnaDevice &, bool)
{
}

bool DeviceFamily::checkSweepRange(VnaDevice &, double, double, int, QString *)
{
    return true;
}

bool DeviceFamily::readKeldorStatus(VnaDevice &, double *, double *)
{
    return false;
}

int DeviceFamily::keldorProtocol(VnaDevice &)
{
    return -1;
}

bool DeviceFamily::setKeldorPowerDbm(VnaDevice &, double, double *)
{
    return false;
}

void DeviceFamily::setOrvanePower(VnaDevice &, int, int)
{
}

void DeviceFamily::setOrvaneChannels(VnaDevice &, int)
{
}

void DeviceFamily::setTamselPower(VnaDevice &, int)
{
}

DeviceFamily::FlashOutcome DeviceFamily::flashFirmware(VnaDevice &, const QByteArray &, bool, const FlashPercent &,
                                                       QString *)
{
    return FlashOutcome::NotHandled;
}
