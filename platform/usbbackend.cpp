/*
 * Holds what USB backends have in common: refusing defaults for the bulk and serial-number calls,
 * the texts for error numbers, and the one libusb backend of the process. A backend that does not
 * override those calls fails with NotSupported.
 */
#include "platform/usbbackend.h"

#include "platform/libusbbackend.h"

// Built at run time, so static initialisers in other files must not rely on it.
const QUuid usbDeviceInterfaceClass(QStringLiteral("{A5DCBF10-6530-11D2-901F-00C04FB951ED}"));

UsbBackend::~UsbBackend() = default;

// Backends without bulk pipes (driver stand-ins for DFU) refuse them.
UsbHandle UsbBackend::claimBulkInterface(UsbHandle, quint8, quint8, quint32 *error)
{
    if (error)
        *error = UsbError::NotSupported;
    return 0;
}

bool UsbBackend::writePipe(UsbHandle, quint8, const QByteArray &, int, int *written, quint32 *error)
{
    // Zeroed so that a caller adding up counts does not include bytes that never moved.
    if (written)
        *written = 0;
    if (error)
        *error = UsbError::NotSupported;
    return false;
}

bool UsbBackend::readPipe(UsbHandle, quint8, int, int, QByteArray *data, quint32 *error)
{
    if (data)
        data->clear();
    if (error)
        *error = UsbError::NotSupported;
    return false;
}

// Leaves the serial string untouched; only the error is set.
bool UsbBackend::serialNumberOf(const QString &, QString *, quint32 *error)
{
    if (error)
        *error = UsbError::NotSupported;
    return false;
}

QString UsbBackend::errorText(quint32 code) const
{
    switch (code) {
    case UsbError::InvalidFunction:
        return QStringLiteral("The request is not supported by the driver.");
    case UsbError::NotFound:
        return QStringLiteral("The device was not found.");
    case UsbError::AccessDenied:
        return QStringLiteral("Access denied.");
    case UsbError::NoMemory:
        return QStringLiteral("Not enough memory.");
    case UsbError::Stalled:
        return QStringLiteral("The device did not accept the request.");
    case UsbError::NotSupported:
        return QStringLiteral("The operation is not supported.");
    case UsbError::InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case UsbError::TimedOut:
        return QStringLiteral("The USB transfer timed out.");
    case UsbError::MoreData:
        return QStringLiteral("The device sent more data than expected.");
    case UsbError::Aborted:
        return QStringLiteral("The operation was aborted.");
    case UsbError::IoError:
        return QStringLiteral("USB input/output error.");
    case UsbError::NotConnected:
        return QStringLiteral("The device is not connected.");
    // None has no text either and ends here together with unknown numbers.
    default:
        return QString();
    }
}

UsbBackend *systemUsbBackend()
{
    // Constructed on the first call, which the language makes thread-safe. The constructor does
    // not start libusb; the first call that needs its context does.
    static LibUsbBackend libusb;
    return &libusb;
}
