/*
 * Packs each DFU class request into a 20-byte header followed by any outgoing bytes and passes it
 * to the driver through deviceIoControl. open has to succeed first, because it obtains the file
 * handle and sends the opening request. interfaceString takes two steps: it reads the
 * configuration descriptor, finds the string index in it, then asks for that string.
 */
#include "firmware/sttubtransport.h"

#include <QtEndian>

namespace {
constexpr int ConfigurationBufferSize = 512;
constexpr int StringBufferSize = 255;
} // namespace

StTubTransport::StTubTransport(UsbBackend *backend) : DfuTransport(backend)
{
}

QByteArray StTubTransport::controlHeader(quint32 direction, quint8 request, quint16 value, quint32 length)
{
    // Zero fill matters: bytes 2-3, 9 and 12-15 are never written below. A length of 2048 is
    // stored from offset 16 as 00 08 00 00.
    QByteArray header(StTub::HeaderSize, '\0');
    char *p = header.data();
    qToLittleEndian<quint16>(StTub::ControlFunction, p);
    qToLittleEndian<quint32>(direction, p + 4);
    p[8] = char(request);
    qToLittleEndian<quint16>(value, p + 10);
    qToLittleEndian<quint32>(length, p + 16);
    return header;
}

bool StTubTransport::open(const QString &path)
{
    quint32 error = 0;
    UsbOpenFlags flags;
    flags.shared = false;
    fileHandle = backend->openPath(path, flags, &error);
    if (!fileHandle) {
        recordError(error);
        return false;
    }
    return deviceIoControl(StTub::Open, QByteArray(3, '\0'), 0, nullptr);
}

bool StTubTransport::controlOut(quint8 request, quint16 value, const QByteArray &data)
{
    return deviceIoControl(StTub::Control, controlHeader(0, request, value, quint32(data.size())) + data, 0, nullptr);
}

bool StTubTransport::controlIn(quint8 request, quint16 value, int length, QByteArray *out)
{
    return deviceIoControl(StTub::Control, controlHeader(1, request, value, quint32(length)), length, out);
}

QString StTubTransport::interfaceString()
{
    QByteArray configuration;
    if (!deviceIoControl(StTub::ConfigurationDescriptor, QByteArray(4, '\0'), ConfigurationBufferSize, &configuration))
        return QString();
    const int index = findInterfaceStringIndex(configuration);
    // In USB descriptors index 0 means that there is no string.
    if (index == 0)
        return QString();
    QByteArray descriptor;
    // The language, 0x0409 for US English, goes high byte first here, unlike the little-endian
    // control header.
    const char in[3] = {char(index), 0x04, 0x09};
    if (!deviceIoControl(StTub::StringDescriptor, QByteArray(in, 3), StringBufferSize, &descriptor))
        return QString();
    return usbStringDescriptorText(descriptor);
}
