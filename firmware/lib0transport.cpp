/*
 * Carries DFU class requests over a driver that takes fixed-size request blocks through I/O
 * control calls. Each block starts with the timeout and five parameters, and outgoing data follows
 * it in the same buffer. The device file must be open before any other call, since they all go
 * through its handle.
 */
#include "firmware/lib0transport.h"

#include <QtEndian>

namespace {
constexpr quint32 ClassType = 1;
constexpr quint32 RecipientInterface = 1;
constexpr int ConfigurationBufferSize = 512;
constexpr int StringBufferSize = 255;
} // namespace

Lib0Transport::Lib0Transport(UsbBackend *backend) : DfuTransport(backend)
{
}

// The six words fill the first 24 bytes in little-endian order; the rest of the block stays zero.
QByteArray Lib0Transport::request(quint32 p1, quint32 p2, quint32 p3, quint32 p4, quint32 p5)
{
    QByteArray block(Lib0::RequestSize, '\0');
    const quint32 words[6] = {Dfu::ControlTimeoutMs, p1, p2, p3, p4, p5};
    for (int i = 0; i < 6; ++i)
        qToLittleEndian<quint32>(words[i], block.data() + 4 * i);
    return block;
}

bool Lib0Transport::open(const QString &path)
{
    quint32 error = 0;
    fileHandle = backend->openPath(path, UsbOpenFlags{}, &error);
    if (!fileHandle) {
        recordError(error);
        return false;
    }
    return true;
}

bool openLib0Device(Lib0Transport *transport, const QString &name)
{
    return transport->open(name);
}

// Neither result is checked, and the error text is cleared so that a refusal here is not mistaken
// for the reason of a later failure.
void Lib0Transport::claimInterface()
{
    deviceIoControl(Lib0::SetConfiguration, request(1), 0, nullptr);
    deviceIoControl(Lib0::ClaimInterface, request(0), 0, nullptr);
    lastError.clear();
}

// A failed read returns an empty array, which the descriptor helpers turn into index 0 or an empty
// text.
QByteArray Lib0Transport::getDescriptor(quint8 type, quint8 index, quint16 language, int length)
{
    QByteArray out;
    deviceIoControl(Lib0::GetDescriptor, request(type, index, language), length, &out);
    return out;
}

bool Lib0Transport::controlOut(quint8 request, quint16 value, const QByteArray &data)
{
    // The class name is needed because the parameter `request` hides the method.
    return deviceIoControl(Lib0::ClassOut, Lib0Transport::request(ClassType, RecipientInterface, request, value) + data,
                           0, nullptr);
}

bool Lib0Transport::controlIn(quint8 request, quint16 value, int length, QByteArray *out)
{
    return deviceIoControl(Lib0::ClassIn, Lib0Transport::request(ClassType, RecipientInterface, request, value), length,
                           out);
}

QString Lib0Transport::interfaceString()
{
    const int index =
        findInterfaceStringIndex(getDescriptor(Dfu::ConfigurationDescriptor, 0, 0, ConfigurationBufferSize));
    // Index 0 means that the interface has no string; in USB, string descriptor 0 is the table of
    // languages.
    if (index == 0)
        return QString();
    return usbStringDescriptorText(
        getDescriptor(Dfu::StringDescriptor, quint8(index), Dfu::LanguageEnglishUs, StringBufferSize));
}
