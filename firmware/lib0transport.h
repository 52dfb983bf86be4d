// DFU transport over the request blocks of the libusb-win32 driver interface,
// which the libusbK driver serves too. Lives on the firmware updater's thread.
#pragma once

#include "firmware/dfutransport.h"

namespace Lib0 {
constexpr quint32 SetConfiguration = 0x222004;
constexpr quint32 GetDescriptor = 0x222024;
constexpr quint32 ClassOut = 0x222030;
constexpr quint32 ClassIn = 0x222034;
constexpr quint32 ClaimInterface = 0x222054;
constexpr int RequestSize = 24;
} // namespace Lib0

class Lib0Transport : public DfuTransport {
public:
    explicit Lib0Transport(UsbBackend *backend);

    // Opens a device file (a device path or a "\\.\libusb0-NNNN" name).
    bool open(const QString &path);
    // Configuration 1, interface 0; failures do not count.
    void claimInterface();
    QByteArray getDescriptor(quint8 type, quint8 index, quint16 language, int length);

    bool controlOut(quint8 request, quint16 value, const QByteArray &data) override;
    bool controlIn(quint8 request, quint16 value, int length, QByteArray *out) override;
    QString interfaceString() override;

    // The 24-byte request block: time-out, then five parameters.
    static QByteArray request(quint32 p1, quint32 p2 = 0, quint32 p3 = 0, quint32 p4 = 0, quint32 p5 = 0);
};

// Opens a numbered libusb-win32 device.
bool openLib0Device(Lib0Transport *transport, const QString &name);
