// Keldor firmware files (.vnafw) and the guard of the USB update: the
// validator is a pure function (any thread, also the flash dialog); the
// update itself is KeldorDevice::updateFirmware on the device worker.
#pragma once

#include <QByteArray>
#include <QString>

class KeldorDevice;

namespace keldorfw {
constexpr int HeaderSize = 24;
constexpr int PageSize = 256;
constexpr int MaxFileSize = 1048576;
constexpr quint32 MaxFpgaSize = 512000;
constexpr quint32 MaxCpuSize = 131072;
constexpr char MinRevision = 'B';
constexpr int StopTimeoutMs = 2000;
constexpr int EraseTimeoutMs = 20000;
constexpr int PageTimeoutMs = 2000;
constexpr int ApplyTimeoutMs = 10000;
constexpr double EraseDoneFraction = 0.02;
constexpr double PagesFraction = 0.96;
} // namespace keldorfw

// The four magic bytes a file for this hardware id starts with; empty when
// the hardware takes no update.
QByteArray keldorFirmwareMagic(quint8 hardwareId);

// True when the file may be flashed to a device with that hardware id and
// revision letter; skipMagic when the device speaks another protocol.
bool validateKeldorFirmware(const QByteArray &image, quint8 hardwareId, quint8 hardwareRevision, QString *error,
                            bool skipMagic);

// Closes the device's link when destroyed while armed: an update that
// failed part-way leaves no half-known state behind.
class KeldorUpdateGuard {
public:
    explicit KeldorUpdateGuard(KeldorDevice *device) : device(device) {}
    ~KeldorUpdateGuard();
    KeldorUpdateGuard(const KeldorUpdateGuard &) = delete;
    KeldorUpdateGuard &operator=(const KeldorUpdateGuard &) = delete;
    void disarm() { armed = false; }

private:
    KeldorDevice *device;
    bool armed = true;
};
