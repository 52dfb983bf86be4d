/*
 * Finds USB devices in DFU mode and opens a transport that suits the driver bound to each. The
 * service name stored while listing decides later which of the three opening routes is taken. Each
 * route builds a new transport per attempt and passes ownership of the first one that works to the
 * caller. Failure text gathers in one local string and reaches the caller only when no transport
 * was opened.
 */
#include "firmware/dfudevice.h"

#include "firmware/lib0transport.h"
#include "firmware/sttubtransport.h"
#include "firmware/winusbtransport.h"

#include <algorithm>

namespace {

const QString DfuHardwareId = QStringLiteral("VID_0483&PID_DF11");
constexpr int Lib0DeviceCount = 256;
constexpr quint16 DfuVendorId = 0x0483;
constexpr quint16 DfuProductId = 0xDF11;
constexpr int DeviceDescriptorSize = 18;
// The vendor and product ids occupy bytes 8 to 11, so a reply of 12 bytes is the shortest that can
// be checked.
constexpr int DeviceDescriptorIdsSize = 12;
const QUuid StTubInterfaceClass(QStringLiteral("{3FE809AB-FB91-4CB5-A643-69670D52366E}"));

QList<QUuid> dfuInterfaceGuids(UsbBackend *backend, const QString &instanceId)
{
    QList<QUuid> guids;
    // The GUID may be stored under the plural or the singular name, so both are read. Text that
    // does not parse gives a null QUuid and is left out.
    for (const QString &name : {QStringLiteral("DeviceInterfaceGUIDs"), QStringLiteral("DeviceInterfaceGUID")}) {
        QStringList values;
        if (!backend->deviceProperty(instanceId, name, &values))
            continue;
        for (const QString &value : std::as_const(values)) {
            const QUuid guid(value);
            if (!guid.isNull())
                guids << guid;
        }
    }
    return guids;
}

QString dfuInterfacePath(UsbBackend *backend, const QString &instanceId, const QUuid &guid)
{
    const QStringList paths = backend->interfacePaths(guid, instanceId);
    // When several paths match, the first is used; an empty result means there is none.
    return paths.isEmpty() ? QString() : paths.first();
}

// WinUSB and libusbK reach the device through its registered interfaces.
std::unique_ptr<DfuTransport> openByInterface(UsbBackend *backend, const DfuDevice &device, bool winUsb, QString *error)
{
    // Interfaces are tried in turn until one opens. Each failure overwrites the text of the one
    // before, so the caller sees the reason of the last attempt.
    for (const QUuid &guid : dfuInterfaceGuids(backend, device.instanceId)) {
        const QString path = dfuInterfacePath(backend, device.instanceId, guid);
        if (path.isEmpty())
            continue;
        if (winUsb) {
            auto transport = std::make_unique<WinUsbTransport>(backend);
            if (transport->open(path))
                return transport;
            *error = transport->lastError;
        } else {
            // libusbK shares Lib0Transport with the libusb-win32 route, but is opened by interface
            // path rather than by device number.
            auto transport = std::make_unique<Lib0Transport>(backend);
            if (transport->open(path)) {
                transport->claimInterface();
                return transport;
            }
            *error = transport->lastError;
        }
    }
    // Still empty here means that no GUID led to a path, so no open was attempted. This relies on
    // the caller passing in an empty string.
    if (error->isEmpty())
        *error = QStringLiteral("no device interface registered by the ") + device.service + QStringLiteral(" driver");
    return nullptr;
}

// The libusb-win32 driver numbers its devices; the first one with the DFU ids
// is taken, whichever was listed.
std::unique_ptr<DfuTransport> openLib0(UsbBackend *backend, QString *error)
{
    for (int n = 1; n <= Lib0DeviceCount; ++n) {
        auto transport = std::make_unique<Lib0Transport>(backend);
        // The number is padded to four digits, so device 7 is opened as libusb0-0007. Numbers that
        // do not open are skipped, because gaps may occur.
        const QString name = QStringLiteral("\\\\.\\libusb0-%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!openLib0Device(transport.get(), name))
            continue;
        const QByteArray d = transport->getDescriptor(Dfu::DeviceDescriptor, 0, 0, DeviceDescriptorSize);
        // The size test must come first, since at() needs the bytes to exist. Each id is stored
        // low byte first: 0x83 and 0x04 give 131 + 256 * 4 = 1155, which is 0x0483. A device that
        // does not match is dropped with its transport at the end of the pass.
        if (d.size() >= DeviceDescriptorIdsSize && quint8(d.at(8)) + 256 * quint8(d.at(9)) == DfuVendorId
            && quint8(d.at(10)) + 256 * quint8(d.at(11)) == DfuProductId) {
            transport->claimInterface();
            return transport;
        }
    }
    *error = QStringLiteral("the libusb-win32 device was not found");
    return nullptr;
}

std::unique_ptr<DfuTransport> openStTub(UsbBackend *backend, const DfuDevice &device, QString *error)
{
    // The STTub30 driver's own interface class is tried first, then the general USB device class
    // as a fallback.
    for (const QUuid &guid : {StTubInterfaceClass, usbDeviceInterfaceClass}) {
        const QString path = dfuInterfacePath(backend, device.instanceId, guid);
        auto transport = std::make_unique<StTubTransport>(backend);
        if (path.isEmpty())
            continue;
        if (transport->open(path))
            return transport;
        *error = transport->lastError;
    }
    if (error->isEmpty())
        *error = QStringLiteral("the STTub30 device was not found");
    return nullptr;
}

} // namespace

QList<DfuDevice> listDfuDevices(UsbBackend *backend)
{
    QList<DfuDevice> devices;
    bool ok = false;
    const QList<UsbDeviceRecord> present = usbBackendOr(backend)->presentDevices(&ok);
    // A failed enumeration returns the same empty list as having no device, so callers cannot tell
    // the two apart.
    if (!ok)
        return devices;
    for (const UsbDeviceRecord &record : present) {
        // The ids also hold a bus prefix and often a revision, so the vendor and product part is
        // searched for inside them.
        const bool dfu = std::any_of(record.hardwareIds.cbegin(), record.hardwareIds.cend(),
                                     [](const QString &id) { return id.contains(DfuHardwareId, Qt::CaseInsensitive); });
        if (!dfu)
            continue;
        DfuDevice device;
        device.instanceId = record.instanceId;
        // The placeholder matches no known driver, so opening such a device ends in the message
        // about installing one.
        device.service = record.service.isEmpty() ? QStringLiteral("no") : record.service;
        device.name = record.friendlyName.isEmpty() ? record.description : record.friendlyName;
        devices << device;
    }
    return devices;
}

std::unique_ptr<DfuTransport> openDfuTransport(const DfuDevice &device, QString *error, UsbBackend *usb)
{
    QString reason;
    UsbBackend *backend = usbBackendOr(usb);
    // Lower case makes the comparisons independent of how the system spells the name, such as
    // "WinUSB".
    const QString service = device.service.toLower();
    std::unique_ptr<DfuTransport> transport;
    if (service == QLatin1String("winusb") || service == QLatin1String("libusbk"))
        transport = openByInterface(backend, device, service == QLatin1String("winusb"), &reason);
    else if (service == QLatin1String("libusb0"))
        transport = openLib0(backend, &reason);
    else if (service == QLatin1String("sttub30"))
        transport = openStTub(backend, device, &reason);
    else
        reason = QStringLiteral("The DFU device uses the '%1' driver, which the app cannot talk to. "
                                "Install the WinUSB driver for it, e.g. with STM32CubeProgrammer or Zadig.")
                     .arg(device.service);
    // On success the text is emptied, even if an earlier interface had failed to open.
    if (error)
        *error = transport ? QString() : reason;
    return transport;
}
