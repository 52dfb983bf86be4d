// DFU transport over the WinUSB-style control transfers of the USB layer
// (the WinUSB driver, and every device served by the libusb backend).
// Lives on the firmware updater's thread.
#pragma once

#include "firmware/dfutransport.h"

class WinUsbTransport : public DfuTransport {
public:
    explicit WinUsbTransport(UsbBackend *backend);
    ~WinUsbTransport() override;

    // Opens the device file and initialises WinUSB on it; on failure
    // `lastError` holds the reason.
    bool open(const QString &path);

    bool controlOut(quint8 request, quint16 value, const QByteArray &data) override;
    bool controlIn(quint8 request, quint16 value, int length, QByteArray *out) override;
    QString interfaceString() override;

private:
    bool transfer(const UsbSetupPacket &setup, QByteArray *data);

    UsbHandle winUsbHandle = 0;
};
