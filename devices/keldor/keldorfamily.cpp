#include "devices/keldor/keldorfamily.h"

#include "devices/keldor/keldordevice.h"

#include <cmath>

bool KeldorFamily::readKeldorStatus(VnaDevice &device, double *powerDbm, double *temperatureC)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor)
        return false;
    *powerDbm = keldor->powerDbm();
    *temperatureC = keldor->temperature();
    return true;
}

int KeldorFamily::keldorProtocol(VnaDevice &device)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    return keldor && keldor->isConnected() ? keldor->deviceProtocol() : -1;
}

bool KeldorFamily::setKeldorPowerDbm(VnaDevice &device, double dbm, double *appliedDbm)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor)
        return false;
    keldor->setPowerDbm(dbm);
    *appliedDbm = keldor->powerDbm();
    return true;
}

DeviceFamily::FlashOutcome KeldorFamily::flashFirmware(VnaDevice &device, const QByteArray &image, bool,
                                                       const FlashPercent &progress, QString *error)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor || !keldor->isConnected())
        return FlashOutcome::NotHandled;
    const auto percent = [&progress](double fraction) {
        if (progress)
            progress(int(std::lround(fraction * 100.0)));
    };
    return keldor->updateFirmware(image, percent, error) ? FlashOutcome::Succeeded : FlashOutcome::Failed;
}
