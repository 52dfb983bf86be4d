/*
 * Holds what the concrete transports share: the device file handle, the request-block call and the
 * decoding of descriptors and error numbers. A subclass sets the handle and sends its requests
 * through deviceIoControl, which leaves the text of a failure in lastError. The descriptor helpers
 * work on bytes as received, which may be fewer than the descriptor claims.
 */
#include "firmware/dfutransport.h"

#include <QtEndian>

DfuTransport::DfuTransport(UsbBackend *backend) : backend(backend)
{
}

DfuTransport::~DfuTransport()
{
    if (fileHandle)
        backend->closeHandle(fileHandle);
}

void DfuTransport::recordError(quint32 code)
{
    lastError = windowsErrorText(code, backend);
}

bool DfuTransport::deviceIoControl(quint32 code, const QByteArray &in, int outSize, QByteArray *out)
{
    QByteArray returned;
    quint32 error = 0;
    if (!backend->ioControl(fileHandle, code, in, qMax(outSize, 0), &returned, &error)) {
        recordError(error);
        return false;
    }
    // Written only on success; a failed call leaves the caller's buffer as it was.
    if (out)
        *out = returned.left(qMax(outSize, 0));
    return true;
}

QString windowsErrorText(quint32 code, const UsbBackend *usb)
{
    QString text = (usb ? usb : systemUsbBackend())->errorText(code).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("error %1").arg(code);
    if (code == UsbError::AccessDenied)
        text += QStringLiteral(" Is another program using the DFU device?");
    return text;
}

int findInterfaceStringIndex(const QByteArray &configuration)
{
    constexpr int InterfaceDescriptorSize = 9;
    int offset = 0;
    // Descriptors lie end to end, each starting with its length and type, so the walk hops by
    // length. After a 9-byte configuration descriptor, the interface starts at 9 and its string
    // index is byte 17.
    while (configuration.size() - offset >= InterfaceDescriptorSize) {
        const int length = quint8(configuration.at(offset));
        // A length of 0 would keep the loop on the same spot for ever.
        if (length < 2)
            return 0;
        if (quint8(configuration.at(offset + 1)) == Dfu::InterfaceDescriptor && configuration.at(offset + 2) == 0
            && configuration.at(offset + 3) == 0)
            return quint8(configuration.at(offset + 8));
        offset += length;
    }
    return 0;
}

QString usbStringDescriptorText(const QByteArray &descriptor)
{
    if (descriptor.size() < 2 || quint8(descriptor.at(1)) != Dfu::StringDescriptor || quint8(descriptor.at(0)) < 2)
        return QString();
    // The two header bytes do not count and an odd last byte is dropped: 9 bytes of a longer
    // descriptor give 3 characters.
    const int characters = (qMin<int>(descriptor.size(), quint8(descriptor.at(0))) - 2) / 2;
    QString text;
    text.reserve(characters);
    for (int i = 0; i < characters; ++i)
        text.append(QChar(qFromLittleEndian<quint16>(descriptor.constData() + 2 + 2 * i)));
    return text;
}
