// DFU transport over the request blocks of ST's STTub30 driver.
// Lives on the firmware updater's thread.
#pragma once

#include "firmware/dfutransport.h"

namespace StTub {
constexpr quint32 ConfigurationDescriptor = 0x222004;
constexpr quint32 StringDescriptor = 0x22200C;
constexpr quint32 Open = 0x222010;
constexpr quint32 Control = 0x222014;
constexpr int HeaderSize = 20;
constexpr quint16 ControlFunction = 27;
} // namespace StTub

class StTubTransport : public DfuTransport {
public:
    explicit StTubTransport(UsbBackend *backend);

    // Opens the device path for this program alone and sends the opening
    // request; on failure `lastError` holds the reason.
    bool open(const QString &path);

    bool controlOut(quint8 request, quint16 value, const QByteArray &data) override;
    bool controlIn(quint8 request, quint16 value, int length, QByteArray *out) override;
    QString interfaceString() override;

    // The 20-byte control header; direction 1 is device to host.
    static QByteArray controlHeader(quint32 direction, quint8 request, quint16 value, quint32 length);
};
