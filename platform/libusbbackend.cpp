/*
 * Serves WinUSB-style handles over libusb. Enumeration builds ids and paths around a bus-and-port
 * location; opening a path cuts that location out again and looks for it in a fresh device list.
 * Two tables share one id counter: files holds open libusb handles, winUsbHandles holds claimed
 * interfaces that name their file by id. Transfers resolve a claimed id under the mutex and then
 * run without it. Free a claimed interface before closing its file, because the release looks the
 * file up.
 */
#include "platform/libusbbackend.h"

#include <QFile>
#include <QMutexLocker>

#include <libusb.h>

namespace {

// Size of the port array in locationOf; for a deeper chain libusb returns an error, and the
// location is then empty.
constexpr int MaxPortDepth = 8;
// Bounds the buffer that getDescriptor allocates for a caller's length.
constexpr int MaxDescriptorBytes = 4096;

// Pads to four digits, so 0x12A gives "012a". Ids use the upper-case form, paths the lower-case
// one.
QString hexId(quint16 value, bool upper)
{
    const QString text = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
    return upper ? text.toUpper() : text;
}

// Reads the text from sysfs, so the device need not be opened. Empty when the file cannot be read,
// and on systems other than Linux.
QString productName(const QString &location)
{
#ifdef Q_OS_LINUX
    QFile file(QStringLiteral("/sys/bus/usb/devices/%1/product").arg(location));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).trimmed();
#else
    Q_UNUSED(location);
#endif
    return QString();
}

// The location part of a device path: "\\?\usb#vid_x&pid_y#<location>#{class}".
QString locationInPath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('#'));
    return parts.size() >= 4 ? parts.at(2) : QString();
}

void setError(quint32 *error, quint32 code)
{
    if (error)
        *error = code;
}

} // namespace

LibUsbBackend::LibUsbBackend() = default;

LibUsbBackend::~LibUsbBackend()
{
    // Handles have to be closed before the context they belong to is shut down.
    for (libusb_device_handle *handle : std::as_const(files))
        libusb_close(handle);
    if (ctx)
        libusb_exit(ctx);
}

quint32 LibUsbBackend::errorFromLibusb(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS:
        return UsbError::None;
    case LIBUSB_ERROR_PIPE:
        return UsbError::Stalled;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbError::TimedOut;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbError::NotConnected;
    case LIBUSB_ERROR_ACCESS:
        return UsbError::AccessDenied;
    // Another program claimed the interface: what the callers know as a
    // refused open.
    case LIBUSB_ERROR_BUSY:
        return UsbError::AccessDenied;
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbError::NotFound;
    case LIBUSB_ERROR_NO_MEM:
        return UsbError::NoMemory;
    case LIBUSB_ERROR_INVALID_PARAM:
        return UsbError::InvalidParameter;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return UsbError::NotSupported;
    case LIBUSB_ERROR_OVERFLOW:
        return UsbError::MoreData;
    case LIBUSB_ERROR_INTERRUPTED:
        return UsbError::Aborted;
    // LIBUSB_ERROR_IO, LIBUSB_ERROR_OTHER and codes without a case of their own end here.
    default:
        return UsbError::IoError;
    }
}

QString LibUsbBackend::locationOf(libusb_device *device)
{
    quint8 ports[MaxPortDepth];
    const int depth = libusb_get_port_numbers(device, ports, MaxPortDepth);
    // Zero means a root hub and a negative value a libusb error; both give an empty location.
    if (depth <= 0)
        return QString();
    QStringList numbers;
    for (int i = 0; i < depth; ++i)
        numbers << QString::number(ports[i]);
    // Bus 1 with ports 2 and 3 gives "1-2.3", which is also the device's directory name in Linux
    // sysfs; productName and serialNumberOf depend on that match.
    return QStringLiteral("%1-%2").arg(libusb_get_bus_number(device)).arg(numbers.join(QLatin1Char('.')));
}

// Starts libusb on first use. It takes the mutex itself, and a QMutex is not recursive by default,
// so callers must not hold it.
libusb_context *LibUsbBackend::context()
{
    QMutexLocker lock(&mutex);
    // A failed start is not repeated: ctx stays null, and later calls return null at once.
    if (!initTried) {
        initTried = true;
        if (libusb_init(&ctx) != LIBUSB_SUCCESS)
            ctx = nullptr;
    }
    return ctx;
}

QList<LibUsbBackend::Listed> LibUsbBackend::listDevices(bool *ok)
{
    QList<Listed> result;
    libusb_context *c = context();
    libusb_device **list = nullptr;
    // Without a context the count is -1, so ok turns false just as for a libusb error, and the
    // loop below does not run.
    const ssize_t count = c ? libusb_get_device_list(c, &list) : -1;
    if (ok)
        *ok = count >= 0;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device *device = list[i];
        libusb_device_descriptor desc;
        const QString location = locationOf(device);
        // A device without a location could not be found again through a path, so it is left out,
        // as is one whose descriptor cannot be read.
        if (location.isEmpty() || libusb_get_device_descriptor(device, &desc) != LIBUSB_SUCCESS)
            continue;
        const QString ids =
            QStringLiteral("USB\\VID_%1&PID_%2").arg(hexId(desc.idVendor, true), hexId(desc.idProduct, true));
        Listed entry;
        entry.location = location;
        // Vendor 0x1234, product 0xABCD at 1-2.3 gives "USB\VID_1234&PID_ABCD\1-2.3". The location
        // keeps two devices of the same model apart.
        entry.record.instanceId = ids + QLatin1Char('\\') + location;
        entry.record.hardwareIds << ids + QStringLiteral("&REV_") + hexId(desc.bcdDevice, true) << ids;
        entry.record.service = QStringLiteral("WinUSB");
        entry.record.description = productName(location);
        // The location has to stay the third field between # signs, because locationInPath takes
        // it from there.
        entry.path = QStringLiteral("\\\\?\\usb#vid_%1&pid_%2#%3#%4")
                         .arg(hexId(desc.idVendor, false), hexId(desc.idProduct, false), location,
                              usbDeviceInterfaceClass.toString(QUuid::WithBraces));
        result << entry;
    }
    // The 1 also drops the list's reference on each device. The entries hold only text, so they
    // stay valid afterwards.
    if (list)
        libusb_free_device_list(list, 1);
    return result;
}

QList<UsbDeviceRecord> LibUsbBackend::presentDevices(bool *ok)
{
    QList<UsbDeviceRecord> records;
    for (const Listed &entry : listDevices(ok))
        records << entry.record;
    return records;
}

// Writes values only on success. A failed enumeration gives an empty list and so looks the same as
// an unknown instance id.
bool LibUsbBackend::deviceProperty(const QString &instanceId, const QString &name, QStringList *values)
{
    // Every device is reachable through the standard USB device interface.
    if (name != QLatin1String("DeviceInterfaceGUIDs"))
        return false;
    for (const Listed &entry : listDevices(nullptr)) {
        if (entry.record.instanceId.compare(instanceId, Qt::CaseInsensitive) == 0) {
            *values = {usbDeviceInterfaceClass.toString(QUuid::WithBraces)};
            return true;
        }
    }
    return false;
}

QStringList LibUsbBackend::interfacePaths(const QUuid &interfaceClass, const QString &instanceId)
{
    QStringList paths;
    // Paths exist for the standard USB device class alone; another class gives an empty list
    // without an enumeration.
    if (interfaceClass != usbDeviceInterfaceClass)
        return paths;
    for (const Listed &entry : listDevices(nullptr)) {
        if (instanceId.isEmpty() || entry.record.instanceId.compare(instanceId, Qt::CaseInsensitive) == 0)
            paths << entry.path;
    }
    return paths;
}

// The location alone selects the device; vendor, product and class in the path are not compared,
// and the open flags have no effect.
UsbHandle LibUsbBackend::openPath(const QString &path, UsbOpenFlags, quint32 *error)
{
    const QString location = locationInPath(path);
    libusb_context *c = context();
    libusb_device **list = nullptr;
    // With no context or no location the loop is skipped and result keeps LIBUSB_ERROR_NOT_FOUND,
    // which the caller sees as NotFound.
    const ssize_t count = (c && !location.isEmpty()) ? libusb_get_device_list(c, &list) : 0;
    libusb_device_handle *handle = nullptr;
    int result = LIBUSB_ERROR_NOT_FOUND;
    for (ssize_t i = 0; i < count; ++i) {
        if (locationOf(list[i]) == location) {
            result = libusb_open(list[i], &handle);
            break;
        }
    }
    // An opened handle keeps its own reference on the device, so the list can be freed before the
    // handle is used.
    if (list)
        libusb_free_device_list(list, 1);
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return 0;
    }
    QMutexLocker lock(&mutex);
    // Ids count up from 1 for files and claimed interfaces together, so 0 can mean failure and an
    // id of one kind does not occur in the other table.
    const UsbHandle id = nextHandle++;
    files.insert(id, handle);
    return id;
}

void LibUsbBackend::closeHandle(UsbHandle handle)
{
    QMutexLocker lock(&mutex);
    // An unknown id yields null, so a second close does nothing. Claimed entries that name this
    // file remain, but lookups through them now give null.
    if (libusb_device_handle *h = files.take(handle))
        libusb_close(h);
}

// Refuses each request with InvalidFunction and leaves the output buffer as it was.
bool LibUsbBackend::ioControl(UsbHandle, quint32, const QByteArray &, int, QByteArray *, quint32 *error)
{
    setError(error, UsbError::InvalidFunction);
    return false;
}

// Gives null for an id that is unknown or already closed. The lock covers the lookup only, not the
// use of the returned handle.
libusb_device_handle *LibUsbBackend::fileHandle(UsbHandle handle)
{
    QMutexLocker lock(&mutex);
    return files.value(handle, nullptr);
}

// Looks up twice: the claimed id gives its entry, and the entry's file id gives the libusb handle.
// Null when either is gone. The time-out is written as soon as the entry is found; pass null if it
// is not wanted.
libusb_device_handle *LibUsbBackend::winUsbHandle(UsbHandle winUsb, quint32 *timeoutMs)
{
    QMutexLocker lock(&mutex);
    const auto it = winUsbHandles.constFind(winUsb);
    if (it == winUsbHandles.constEnd())
        return nullptr;
    if (timeoutMs)
        *timeoutMs = it->timeoutMs;
    return files.value(it->file, nullptr);
}

// Takes interface 0, the one whose descriptors queryInterfaceSettings reads; claimBulkInterface
// chooses by endpoints instead.
UsbHandle LibUsbBackend::winUsbInitialize(UsbHandle file, quint32 *error)
{
    return claimInterface(file, 0, error);
}

UsbHandle LibUsbBackend::claimInterface(UsbHandle file, int interfaceNumber, quint32 *error)
{
    libusb_device_handle *handle = fileHandle(file);
    if (!handle) {
        setError(error, UsbError::InvalidParameter);
        return 0;
    }
    // Lets libusb detach a kernel driver when claiming and attach it again on release. The result
    // is ignored because some platforms do not support this, and the claim is tried there all the
    // same.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    const int result = libusb_claim_interface(handle, interfaceNumber);
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return 0;
    }
    QMutexLocker lock(&mutex);
    const UsbHandle id = nextHandle++;
    // Stores the file's id rather than its pointer, so that a closed file is noticed at the next
    // lookup. Control transfers have no time limit until setPipeTimeout is called.
    winUsbHandles.insert(id, WinUsbHandle{file, 0, interfaceNumber});
    return id;
}

void LibUsbBackend::winUsbFree(UsbHandle winUsb)
{
    libusb_device_handle *handle = nullptr;
    WinUsbHandle entry;
    {
        QMutexLocker lock(&mutex);
        // For an unknown id this is a default entry with file 0, an id no file gets, so handle is
        // null and nothing is released.
        entry = winUsbHandles.take(winUsb);
        handle = files.value(entry.file, nullptr);
    }
    // Releasing blocks while the device is asked to return to its first alternate setting, so the
    // mutex is no longer held here.
    if (handle)
        libusb_release_interface(handle, entry.interfaceNumber);
}

// Accepts pipe 0 only: the stored value serves controlTransfer, while bulk transfers are given a
// time-out with each call.
bool LibUsbBackend::setPipeTimeout(UsbHandle winUsb, quint8 pipe, quint32 timeoutMs, quint32 *error)
{
    QMutexLocker lock(&mutex);
    auto it = winUsbHandles.find(winUsb);
    if (it == winUsbHandles.end() || pipe != 0) {
        setError(error, UsbError::InvalidParameter);
        return false;
    }
    it->timeoutMs = timeoutMs;
    return true;
}

bool LibUsbBackend::controlTransfer(UsbHandle winUsb, const UsbSetupPacket &setup, QByteArray *data, quint32 *error)
{
    quint32 timeoutMs = 0;
    libusb_device_handle *handle = winUsbHandle(winUsb, &timeoutMs);
    if (!handle) {
        setError(error, UsbError::InvalidParameter);
        return false;
    }
    // The top bit of requestType is the direction: 0xA1 reads from the device, 0x21 writes to it.
    const bool in = setup.requestType & LIBUSB_ENDPOINT_IN;
    // A read needs room for the full length before the call. For a write the sizes must agree,
    // because libusb takes setup.length bytes from the buffer whatever its real size.
    if (in)
        data->resize(setup.length);
    else if (data->size() != setup.length) {
        setError(error, UsbError::InvalidParameter);
        return false;
    }
    const int result =
        libusb_control_transfer(handle, setup.requestType, setup.request, setup.value, setup.index,
                                reinterpret_cast<unsigned char *>(data->data()), setup.length, timeoutMs);
    if (result < 0) {
        // The buffer was sized in advance, so without this its filler could be taken for an
        // answer.
        if (in)
            data->clear();
        setError(error, errorFromLibusb(result));
        return false;
    }
    // A short answer is a success: 64 bytes asked for and 18 received leave 18 in data.
    if (in)
        data->resize(result);
    return true;
}

bool LibUsbBackend::queryInterfaceSettings(UsbHandle winUsb, quint8 alternate, QByteArray *descriptor, quint32 *error)
{
    libusb_device_handle *handle = winUsbHandle(winUsb, nullptr);
    libusb_config_descriptor *config = nullptr;
    // A missing handle is turned into a libusb code so that one check reports both failures.
    // libusb reads the active configuration; an unconfigured device gives NotFound.
    const int result =
        handle ? libusb_get_active_config_descriptor(libusb_get_device(handle), &config) : LIBUSB_ERROR_INVALID_PARAM;
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return false;
    }
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor &d = interface.altsetting[a];
            if (d.bInterfaceNumber != 0 || d.bAlternateSetting != alternate)
                continue;
            // Rebuilt one field at a time in the order of the USB descriptor, because libusb's
            // struct has further members, pointers among them, after these nine bytes.
            const char bytes[9] = {
                char(d.bLength),       char(d.bDescriptorType), char(d.bInterfaceNumber),   char(d.bAlternateSetting),
                char(d.bNumEndpoints), char(d.bInterfaceClass), char(d.bInterfaceSubClass), char(d.bInterfaceProtocol),
                char(d.iInterface)};
            *descriptor = QByteArray(bytes, 9);
            found = true;
        }
    }
    // d points into config, so the bytes had to be copied before this.
    libusb_free_config_descriptor(config);
    if (!found)
        setError(error, UsbError::NotFound);
    return found;
}

bool LibUsbBackend::getDescriptor(UsbHandle winUsb, quint8 type, quint8 index, quint16 language, int length,
                                  QByteArray *out, quint32 *error)
{
    libusb_device_handle *handle = winUsbHandle(winUsb, nullptr);
    if (!handle || length < 0 || length > MaxDescriptorBytes) {
        setError(error, UsbError::InvalidParameter);
        return false;
    }
    QByteArray buffer(length, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data());
    // A string request has to carry the language id, which libusb_get_descriptor has no parameter
    // for.
    const int result = type == LIBUSB_DT_STRING ? libusb_get_string_descriptor(handle, index, language, bytes, length)
                                                : libusb_get_descriptor(handle, type, index, bytes, length);
    if (result < 0) {
        setError(error, errorFromLibusb(result));
        return false;
    }
    // The device may send less than was asked for: with length 255 and 18 bytes received, out
    // holds 18. On failure out is not touched.
    buffer.resize(result);
    *out = buffer;
    return true;
}

UsbHandle LibUsbBackend::claimBulkInterface(UsbHandle file, quint8 outPipe, quint8 inPipe, quint32 *error)
{
    libusb_device_handle *handle = fileHandle(file);
    libusb_config_descriptor *config = nullptr;
    const int result =
        handle ? libusb_get_active_config_descriptor(libusb_get_device(handle), &config) : LIBUSB_ERROR_INVALID_PARAM;
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return 0;
    }
    // Interface 0 is a valid result, so -1 marks "none yet". The first match ends both outer
    // loops.
    int found = -1;
    for (int i = 0; i < config->bNumInterfaces && found < 0; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting && found < 0; ++a) {
            const libusb_interface_descriptor &d = interface.altsetting[a];
            bool hasOut = false;
            bool hasIn = false;
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor &ep = d.endpoint[e];
                // The low two bits of bmAttributes are the transfer type: 2 is bulk, 3 is
                // interrupt.
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                // Full addresses are compared, direction bit included, so a pair is given as 0x01
                // and 0x81, for example. Both must occur in the same alternate setting.
                hasOut = hasOut || ep.bEndpointAddress == outPipe;
                hasIn = hasIn || ep.bEndpointAddress == inPipe;
            }
            if (hasOut && hasIn)
                found = d.bInterfaceNumber;
        }
    }
    libusb_free_config_descriptor(config);
    if (found < 0) {
        setError(error, UsbError::NotFound);
        return 0;
    }
    return claimInterface(file, found, error);
}

// Common part of writePipe and readPipe, which put the direction bit into endpoint beforehand. The
// count is zeroed first, so an early refusal reports that nothing moved.
bool LibUsbBackend::bulkTransfer(UsbHandle winUsb, quint8 endpoint, unsigned char *data, int length, int timeoutMs,
                                 int *transferred, quint32 *error)
{
    *transferred = 0;
    libusb_device_handle *handle = winUsbHandle(winUsb, nullptr);
    if (!handle || length < 0) {
        setError(error, UsbError::InvalidParameter);
        return false;
    }
    // libusb takes 0 as "no limit"; a caller's deadline never means that.
    const unsigned int timeout = unsigned(qMax(timeoutMs, 1));
    // After a time-out the count can be above 0, since part of the data may have moved before the
    // deadline.
    const int result = libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout);
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return false;
    }
    return true;
}

bool LibUsbBackend::writePipe(UsbHandle winUsb, quint8 pipe, const QByteArray &data, int timeoutMs, int *written,
                              quint32 *error)
{
    QByteArray bytes = data; // libusb takes a mutable buffer
    int moved = 0;
    // Clearing the top bit forces the OUT direction: 0x81 becomes 0x01. The count is passed on
    // even when the transfer failed.
    const bool ok =
        bulkTransfer(winUsb, quint8(pipe & ~LIBUSB_ENDPOINT_IN), reinterpret_cast<unsigned char *>(bytes.data()),
                     int(bytes.size()), timeoutMs, &moved, error);
    if (written)
        *written = moved;
    return ok;
}

bool LibUsbBackend::readPipe(UsbHandle winUsb, quint8 pipe, int maxLength, int timeoutMs, QByteArray *data,
                             quint32 *error)
{
    // libusb writes straight into this buffer, so it gets its full size first; a negative
    // maxLength counts as 0. If the device sends a packet larger than the room left, the result is
    // MoreData, so whole multiples of the packet size are the sound choice.
    data->resize(qMax(maxLength, 0));
    int moved = 0;
    // Setting the top bit forces the IN direction: 0x01 becomes 0x81.
    const bool ok =
        bulkTransfer(winUsb, quint8(pipe | LIBUSB_ENDPOINT_IN), reinterpret_cast<unsigned char *>(data->data()),
                     int(data->size()), timeoutMs, &moved, error);
    data->resize(moved); // bytes that arrived before a time-out are kept
    return ok;
}

bool LibUsbBackend::serialNumberOf(const QString &path, QString *serial, quint32 *error)
{
    const QString location = locationInPath(path);
    if (location.isEmpty()) {
        setError(error, UsbError::NotFound);
        return false;
    }
#ifdef Q_OS_LINUX
    // The kernel keeps the string it read at enumeration; reading it opens
    // nothing, so neither the device's permissions nor a driver using it matter.
    const QString sysfs = QStringLiteral("/sys/bus/usb/devices/%1").arg(location);
    // A device directory without a readable serial file counts as a device without a serial
    // number: success with an empty string. Only a missing directory leads on to libusb.
    if (QFile::exists(sysfs)) {
        QFile file(sysfs + QStringLiteral("/serial"));
        *serial = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        return true;
    }
#endif
    // Elsewhere: ask the device on its default pipe, claiming nothing.
    libusb_context *c = context();
    libusb_device **list = nullptr;
    const ssize_t count = c ? libusb_get_device_list(c, &list) : 0;
    int result = LIBUSB_ERROR_NOT_FOUND;
    QString text;
    for (ssize_t i = 0; i < count; ++i) {
        if (locationOf(list[i]) != location)
            continue;
        libusb_device_descriptor desc;
        result = libusb_get_device_descriptor(list[i], &desc);
        // String index 0 means the device has no serial number. result is then LIBUSB_SUCCESS and
        // text is empty, so the call succeeds without opening the device.
        if (result != LIBUSB_SUCCESS || desc.iSerialNumber == 0)
            break;
        libusb_device_handle *handle = nullptr;
        result = libusb_open(list[i], &handle);
        if (result != LIBUSB_SUCCESS)
            break;
        // A descriptor states its length in one byte, so it cannot exceed 255 bytes.
        unsigned char buffer[256];
        const int got = libusb_get_string_descriptor(handle, desc.iSerialNumber, 0x0409, buffer, int(sizeof buffer));
        libusb_close(handle);
        // A positive value is a byte count, not a status, so it is folded into success.
        result = got < 0 ? got : LIBUSB_SUCCESS;
        // Skips the length and type bytes, then joins little-endian UTF-16 units: 06 03 41 00 42
        // 00 gives "AB". The bound k + 1 < got drops an odd last byte.
        for (int k = 2; k + 1 < got; k += 2)
            text.append(QChar(char16_t(buffer[k] | (buffer[k + 1] << 8))));
        break;
    }
    if (list)
        libusb_free_device_list(list, 1);
    if (result != LIBUSB_SUCCESS) {
        setError(error, errorFromLibusb(result));
        return false;
    }
    *serial = text;
    return true;
}
