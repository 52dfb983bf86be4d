/*
 * Sends DFU class requests as USB setup packets over a WinUSB handle layered on an ordinary file
 * handle. open must succeed before any transfer, since it creates both handles. controlOut and
 * controlIn differ only in how they fill the packet and buffer; both end in transfer, which
 * records errors and keeps the stalled flag current.
 */
#include "firmware/winusbtransport.h"

namespace {
constexpr int StringBufferSize = 256;
constexpr int InterfaceStringIndexOffset = 8;
} // namespace

WinUsbTransport::WinUsbTransport(UsbBackend *backend) : DfuTransport(backend)
{
}

// Needs the backend to be alive still, so the backend has to outlive the transport.
WinUsbTransport::~WinUsbTransport()
{
    if (winUsbHandle)
        backend->winUsbFree(winUsbHandle);
}

bool WinUsbTransport::open(const QString &path)
{
    quint32 error = 0;
    UsbOpenFlags flags;
    flags.shared = true;
    // WinUSB initialisation requires a file handle opened for overlapped I/O.
    flags.overlapped = true;
    fileHandle = backend->openPath(path, flags, &error);
    if (fileHandle)
        winUsbHandle = backend->winUsbInitialize(fileHandle, &error);
    // One check covers both steps: when the path fails to open, initialisation is skipped and
    // error still holds the reason for the open failure.
    if (!fileHandle || !winUsbHandle) {
        recordError(error);
        return false;
    }
    // The result does not matter: without it transfers just wait longer.
    backend->setPipeTimeout(winUsbHandle, 0, Dfu::ControlTimeoutMs, &error);
    return true;
}

bool WinUsbTransport::transfer(const UsbSetupPacket &setup, QByteArray *data)
{
    quint32 error = 0;
    if (backend->controlTransfer(winUsbHandle, setup, data, &error)) {
        stalled = false;
        return true;
    }
    // Each transfer rewrites the flag, so it describes the latest one only: true after a stall,
    // false after success or another error.
    stalled = error == UsbError::Stalled;
    recordError(error);
    return false;
}

bool WinUsbTransport::controlOut(quint8 request, quint16 value, const QByteArray &data)
{
    UsbSetupPacket setup;
    setup.requestType = Dfu::ClassOut;
    setup.request = request;
    setup.value = value;
    // The setup packet's length field has 16 bits, so data may hold at most 65535 bytes.
    setup.length = quint16(data.size());
    QByteArray bytes = data;
    return transfer(setup, &bytes);
}

bool WinUsbTransport::controlIn(quint8 request, quint16 value, int length, QByteArray *out)
{
    UsbSetupPacket setup;
    setup.requestType = Dfu::ClassIn;
    setup.request = request;
    setup.value = value;
    setup.length = quint16(length);
    // The buffer is given its full size before the transfer, and the caller's out is assigned only
    // after success.
    QByteArray bytes(length, '\0');
    if (!transfer(setup, &bytes))
        return false;
    *out = bytes.left(length);
    return true;
}

QString WinUsbTransport::interfaceString()
{
    QByteArray interface;
    quint32 error = 0;
    if (!backend->queryInterfaceSettings(winUsbHandle, 0, &interface, &error)) {
        recordError(error);
        return QString();
    }
    // A descriptor of 8 bytes or fewer counts as having no string. The quint8 cast keeps an index
    // such as 200 from turning into -56 where char is signed.
    const int index =
        interface.size() > InterfaceStringIndexOffset ? quint8(interface.at(InterfaceStringIndexOffset)) : 0;
    if (index == 0)
        return QString();
    QByteArray descriptor;
    if (!backend->getDescriptor(winUsbHandle, Dfu::StringDescriptor, quint8(index), Dfu::LanguageEnglishUs,
                                StringBufferSize, &descriptor, &error)) {
        recordError(error);
        return QString();
    }
    return usbStringDescriptorText(descriptor);
}
