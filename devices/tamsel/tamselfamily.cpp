#include "devices/tamsel/tamselfamily.h"

#include "devices/tamsel/tamseldevice.h"

bool TamselFamily::canUseDeviceCalibration(VnaDevice &device)
{
    auto *tamsel = dynamic_cast<Tamsel *>(&device);
    return tamsel && tamsel->scanMethod() == tamsel::ScanMask;
}

void TamselFamily::applyDeviceCalibration(VnaDevice &device, bool wanted)
{
    if (auto *tamsel = dynamic_cast<Tamsel *>(&device))
        tamsel->setUseDeviceCalibration(wanted);
}

void TamselFamily::setTamselPower(VnaDevice &device, int power)
{
    if (auto *tamsel = dynamic_cast<Tamsel *>(&device))
        tamsel->setPower(power);
}
