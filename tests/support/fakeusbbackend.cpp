/*
 * Simulates the Windows USB stack in memory: paths open into numbered handles, and requests on
 * those handles are checked and answered by a device model. Requests for the ioctl drivers arrive
 * through ioControl and are unpacked per driver, while WinUSB calls need a second handle derived
 * from the file handle; both routes meet in classRequest and standardDescriptor. A WinUSB or bulk
 * handle must be freed before its file is closed. Public members other than dfuDevice take the one
 * mutex, and the private helpers rely on it being held, so a helper or a model that called a
 * public member would deadlock.
 */
#include "tests/support/fakeusbbackend.h"

#include <QMutexLocker>

namespace {

// The drivers' request codes, written out here rather than taken from the
// code under test.
constexpr quint32 Lib0SetConfiguration = 0x222004;
constexpr quint32 Lib0GetDescriptor = 0x222024;
constexpr quint32 Lib0ClassOut = 0x222030;
constexpr quint32 Lib0ClassIn = 0x222034;
constexpr quint32 Lib0ClaimInterface = 0x222054;
// The same number as Lib0SetConfiguration. A code has a meaning only together with the driver
// behind the handle, so ioControl picks the driver first and the code second.
constexpr quint32 StTubConfiguration = 0x222004;
constexpr quint32 StTubString = 0x22200C;
constexpr quint32 StTubOpen = 0x222010;
constexpr quint32 StTubControl = 0x222014;
constexpr quint32 RequestTimeoutMs = 5000;

const QUuid WinUsbInterfaceGuid(QStringLiteral("{7b2e0f1a-5c3d-4e8f-9a61-2d4c8b0e7f35}"));
const QUuid StTubInterfaceGuid(QStringLiteral("{3FE809AB-FB91-4CB5-A643-69670D52366E}"));

// Reads a little-endian 16-bit field, so the bytes 83 04 give 0x0483. The quint8 casts stop a byte
// of 0x80 or more from being sign-extended into the high half. The caller must have checked that
// offset + 1 lies inside the array.
quint16 u16(const QByteArray &b, int offset)
{
    return quint16(quint8(b.at(offset)) | quint8(b.at(offset + 1)) << 8);
}

quint32 u32(const QByteArray &b, int offset)
{
    return u16(b, offset) | quint32(u16(b, offset + 2)) << 16;
}

QString hex(quint32 code)
{
    return QStringLiteral("0x%1").arg(code, 6, 16, QLatin1Char('0'));
}

} // namespace

// Builds the record only; the device takes part once addDevice is called with it. The number is
// padded to four digits, so 1 gives the serial part 3276345E0001, which appears in both the
// instance ID and the interface path. Two devices in one test need different numbers, or their
// paths coincide and openPath finds just the first.
FakeUsbBackend::Device FakeUsbBackend::dfuDevice(const QString &service, FakeUsbDeviceModel *model, int number)
{
    Device d;
    const QString serial = QStringLiteral("3276345E%1").arg(number, 4, 10, QLatin1Char('0'));
    d.record.instanceId = QStringLiteral("USB\\VID_0483&PID_DF11\\") + serial;
    d.record.hardwareIds = {QStringLiteral("USB\\VID_0483&PID_DF11&REV_2200"),
                            QStringLiteral("USB\\VID_0483&PID_DF11")};
    d.record.service = service;
    d.record.description = QStringLiteral("STM32  BOOTLOADER");
    d.model = model;
    const QString lower = service.toLower();
    const auto path = [&](const QUuid &guid) {
        return QStringLiteral("\\\\?\\usb#vid_0483&pid_df11#%1#%2").arg(serial, guid.toString());
    };
    // libusbK gets the same interface class and path form as WinUSB. The two part ways in
    // openPath, where the service name decides which driver answers.
    if (lower == QLatin1String("winusb") || lower == QLatin1String("libusbk")) {
        d.properties.insert(QStringLiteral("DeviceInterfaceGUIDs"),
                            {WinUsbInterfaceGuid.toString(QUuid::WithBraces).toUpper()});
        d.interfaces.append({WinUsbInterfaceGuid, path(WinUsbInterfaceGuid)});
    } else if (lower == QLatin1String("libusb0")) {
        // No interface path is registered here: the device is reached by number, as
        // \\.\libusb0-0001 for number 1. A number of 0 would make it impossible to open.
        d.libusb0Number = number;
    } else if (lower == QLatin1String("sttub30")) {
        d.interfaces.append({StTubInterfaceGuid, path(StTubInterfaceGuid)});
    }
    return d;
}

// Devices are only ever appended. Handles store an index into this list, so removing or reordering
// entries would make open handles point at the wrong device. To unplug a device, let its model
// report that it is no longer listed or answering.
void FakeUsbBackend::addDevice(const Device &device)
{
    QMutexLocker lock(&mutex);
    devices << device;
}

void FakeUsbBackend::setListingFails(bool fails)
{
    QMutexLocker lock(&mutex);
    listingFails = fails;
}

QStringList FakeUsbBackend::violations() const
{
    QMutexLocker lock(&mutex);
    return violationList;
}

// Opens, closes, ioctls, WinUSB set-up and freeing, pipe time-outs, bulk claims and serial reads
// are logged, whether or not they succeed. Control transfers, descriptor reads, interface queries
// and bulk reads and writes leave no entry.
QStringList FakeUsbBackend::calls() const
{
    QMutexLocker lock(&mutex);
    return callList;
}

// Counts file, WinUSB and bulk handles alike, so one WinUSB device opened and initialised counts
// as 2.
int FakeUsbBackend::openHandles() const
{
    QMutexLocker lock(&mutex);
    return int(handles.size());
}

quint32 FakeUsbBackend::pipeTimeoutMs() const
{
    QMutexLocker lock(&mutex);
    return lastPipeTimeout;
}

QList<int> FakeUsbBackend::openHandlesAtListings() const
{
    QMutexLocker lock(&mutex);
    return handlesAtListings;
}

// Returns false in every case so that callers can fail in one return statement. A null error
// pointer is accepted.
bool FakeUsbBackend::fail(quint32 *error, quint32 code)
{
    if (error)
        *error = code;
    return false;
}

// For misuse by the calling code, as opposed to fail, which reports conditions a real device or
// system could produce. The mutex must be held, since the list is shared.
bool FakeUsbBackend::violation(quint32 *error, const QString &what)
{
    violationList << what;
    return fail(error, UsbError::InvalidParameter);
}

// The pointer leads into the map, so changes made through it persist, as with stTubOpened. It must
// not be used after its entry is removed.
FakeUsbBackend::Handle *FakeUsbBackend::handle(UsbHandle id)
{
    auto it = handles.find(id);
    return it == handles.end() ? nullptr : &it.value();
}

// Gate for everything that needs a live device. A handle stays open after its device stops
// answering, and requests on it then end in NotConnected. A device without a model also fails
// here, although it is listed and can be opened.
FakeUsbDeviceModel *FakeUsbBackend::answeringModel(const Handle &h, quint32 *error)
{
    FakeUsbDeviceModel *model = devices.value(h.device).model;
    if (!model || !model->answering()) {
        fail(error, UsbError::NotConnected);
        return nullptr;
    }
    return model;
}

QList<UsbDeviceRecord> FakeUsbBackend::presentDevices(bool *ok)
{
    QMutexLocker lock(&mutex);
    // Noted before the failure check, so a listing that is set to fail still adds its entry.
    handlesAtListings << int(handles.size());
    *ok = !listingFails;
    QList<UsbDeviceRecord> records;
    if (listingFails)
        return records;
    for (const Device &d : std::as_const(devices)) {
        if (!d.model || d.model->listed())
            records << d.record;
    }
    return records;
}

// Instance IDs are compared without regard to case, property names exactly. When nothing matches,
// the caller's list is left as it was.
bool FakeUsbBackend::deviceProperty(const QString &instanceId, const QString &name, QStringList *values)
{
    QMutexLocker lock(&mutex);
    for (const Device &d : std::as_const(devices)) {
        if (d.record.instanceId.compare(instanceId, Qt::CaseInsensitive) == 0 && (!d.model || d.model->listed())
            && d.properties.contains(name)) {
            *values = d.properties.value(name);
            return true;
        }
    }
    return false;
}

// An empty instance ID means no filter and collects the paths of all listed devices with this
// interface class.
QStringList FakeUsbBackend::interfacePaths(const QUuid &interfaceClass, const QString &instanceId)
{
    QMutexLocker lock(&mutex);
    QStringList paths;
    for (const Device &d : std::as_const(devices)) {
        if ((d.model && !d.model->listed())
            || (!instanceId.isEmpty() && d.record.instanceId.compare(instanceId, Qt::CaseInsensitive) != 0))
            continue;
        for (const auto &interface : d.interfaces) {
            if (interface.first == interfaceClass)
                paths << interface.second;
        }
    }
    return paths;
}

// Finds the device first, then applies the checks in order: present, forced open error, sharing.
// Returns 0 on failure, which cannot be mistaken for a handle because numbering starts at 1.
UsbHandle FakeUsbBackend::openPath(const QString &path, UsbOpenFlags flags, quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("open ") + path;
    Handle h;
    h.flags = flags;
    const QString lib0Prefix = QStringLiteral("\\\\.\\libusb0-");
    // The search stops at the first device that matches. A path with the libusb0 prefix is
    // compared only with device numbers, other paths only with interface paths.
    for (int i = 0; i < devices.size() && h.device < 0; ++i) {
        const Device &d = devices.at(i);
        if (path.startsWith(lib0Prefix)) {
            if (d.libusb0Number > 0
                && path == lib0Prefix + QStringLiteral("%1").arg(d.libusb0Number, 4, 10, QLatin1Char('0'))) {
                h.device = i;
                h.driver = Driver::Lib0;
            }
            continue;
        }
        for (const auto &interface : d.interfaces) {
            if (interface.second.compare(path, Qt::CaseInsensitive) != 0)
                continue;
            h.device = i;
            const QString service = d.record.service.toLower();
            // Any service other than WinUSB and STTub30 that has an interface path speaks the
            // libusb0 request format, which is how a libusbK device is served.
            h.driver = service == QLatin1String("winusb") ? Driver::WinUsb
                : service == QLatin1String("sttub30")     ? Driver::StTub
                                                          : Driver::Lib0;
        }
    }
    if (h.device < 0) {
        fail(error, UsbError::NotFound);
        return 0;
    }
    const Device &d = devices.at(h.device);
    if (d.model && !d.model->listed()) {
        fail(error, UsbError::NotFound);
        return 0;
    }
    if (d.openError) {
        fail(error, d.openError);
        return 0;
    }
    // Only noted: the open carries on, so the test sees the violation while the calling code sees
    // no error from it.
    if (h.driver == Driver::StTub && flags.shared)
        violationList << QStringLiteral("the STTub30 device was opened for sharing");
    // Two opens of one device can coexist only if both ask for sharing. Handles derived from a
    // file are skipped because they carry a copy of its flags and are not opens of their own.
    for (const Handle &other : std::as_const(handles)) {
        if (other.device == h.device && other.winUsbOf == 0 && (!other.flags.shared || !flags.shared)) {
            fail(error, UsbError::AccessDenied);
            return 0;
        }
    }
    const UsbHandle id = nextHandle++;
    handles.insert(id, h);
    return id;
}

void FakeUsbBackend::closeHandle(UsbHandle id)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("close");
    // The file is removed even when derived handles remain. Those stay in the map and keep
    // counting in openHandles until they are freed themselves.
    for (const Handle &other : std::as_const(handles)) {
        if (other.winUsbOf == id)
            violationList << QStringLiteral("a file was closed before WinUSB was freed on it");
    }
    if (!handles.remove(id))
        violationList << QStringLiteral("closing a handle that is not open");
}

// Checks that the handle is a device file, then passes the block to the driver chosen at opening.
// The output is emptied before dispatch, so a failing request cannot leave old data in it.
bool FakeUsbBackend::ioControl(UsbHandle id, quint32 code, const QByteArray &in, int outSize, QByteArray *out,
                               quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("ioctl ") + hex(code);
    Handle *h = handle(id);
    if (!h || h->winUsbOf)
        return violation(error, QStringLiteral("ioctl %1 on a handle that is no device file").arg(hex(code)));
    out->clear();
    switch (h->driver) {
    case Driver::Lib0:
        return lib0Request(*h, code, in, outSize, out, error);
    case Driver::StTub:
        return stTubRequest(*h, code, in, outSize, out, error);
    default:
        return violation(error, QStringLiteral("ioctl %1 sent to a WinUSB device").arg(hex(code)));
    }
}

// The block starts with six little-endian 32-bit words, 24 bytes in all; outgoing data follows
// them. The first word is the time-out and the rest depend on the code. Unlike the STTub30 side,
// no order between requests is enforced.
bool FakeUsbBackend::lib0Request(Handle &h, quint32 code, const QByteArray &in, int outSize, QByteArray *out,
                                 quint32 *error)
{
    if (in.size() < 24)
        return violation(error, QStringLiteral("libusb0 block of %1 bytes").arg(in.size()));
    const quint32 w[6] = {u32(in, 0), u32(in, 4), u32(in, 8), u32(in, 12), u32(in, 16), u32(in, 20)};
    if (w[0] != RequestTimeoutMs)
        return violation(error, QStringLiteral("libusb0 time-out %1").arg(w[0]));
    // Notes the violation and hands the condition back. Since the caller joins its checks with ||,
    // a block that fails the first one is reported once, not twice.
    const auto expect = [&](bool condition, const char *what) {
        if (!condition)
            violation(error, QStringLiteral("libusb0 %1: %2").arg(hex(code), QLatin1String(what)));
        return condition;
    };
    bool ok = true;
    switch (code) {
    case Lib0SetConfiguration:
        return expect(in.size() == 24 && outSize == 0 && w[1] == 1 && !w[2] && !w[3] && !w[4] && !w[5],
                      "set configuration block");
    case Lib0ClaimInterface:
        return expect(in.size() == 24 && outSize == 0 && !w[1] && !w[2] && !w[3] && !w[4] && !w[5],
                      "claim interface block");
    // Words 1 to 3 carry descriptor type, index and language. The range checks come before the
    // casts, which would otherwise cut an oversized value down to one that looks valid.
    case Lib0GetDescriptor:
        if (!expect(in.size() == 24 && outSize > 0 && w[1] < 256 && w[2] < 256 && w[3] < 65536 && !w[4] && !w[5],
                    "get descriptor block"))
            return false;
        *out = standardDescriptor(h, quint8(w[1]), quint8(w[2]), quint16(w[3]), outSize, error, &ok);
        return ok;
    case Lib0ClassOut:
    case Lib0ClassIn: {
        const bool toDevice = code == Lib0ClassOut;
        // Outgoing data travels behind the header in the input block, so no output space may be
        // asked for. A read sends the bare header, and its output size is the length requested.
        if (!expect(w[1] == 1 && w[2] == 1 && w[3] < 256 && w[4] < 65536 && !w[5], "class request block")
            || !expect(toDevice ? outSize == 0 : in.size() == 24, "class request buffers"))
            return false;
        UsbSetupPacket setup;
        setup.requestType = toDevice ? 0x21 : 0xA1;
        setup.request = quint8(w[3]);
        setup.value = quint16(w[4]);
        // For a write, a block of 30 bytes gives a length of 6. For a read, an output size of 6
        // gives the same.
        setup.length = quint16(toDevice ? in.size() - 24 : outSize);
        return classRequest(h, setup, in.mid(24), out, error);
    }
    default:
        return violation(error, QStringLiteral("unknown libusb0 request %1").arg(hex(code)));
    }
}

// The handle must see the opening request before any other code. The flag lives in the stored
// handle, so each newly opened handle has to send that request again.
bool FakeUsbBackend::stTubRequest(Handle &h, quint32 code, const QByteArray &in, int outSize, QByteArray *out,
                                  quint32 *error)
{
    if (code == StTubOpen) {
        if (in != QByteArray(3, '\0') || outSize != 0)
            return violation(error, QStringLiteral("STTub30 opening request block"));
        h.stTubOpened = true;
        return true;
    }
    if (!h.stTubOpened)
        return violation(error, QStringLiteral("STTub30 request %1 before the opening request").arg(hex(code)));
    bool ok = true;
    switch (code) {
    case StTubConfiguration:
        if (in != QByteArray(4, '\0') || outSize != 512)
            return violation(error, QStringLiteral("STTub30 configuration read block"));
        *out = standardDescriptor(h, 2, 0, 0, outSize, error, &ok);
        return ok;
    case StTubString:
        // Byte 0 is the string index. The language follows with its high byte first, 04 then 09
        // for 0x0409, the reverse of the little-endian fields in the control header.
        if (in.size() != 3 || in.at(1) != 0x04 || in.at(2) != 0x09 || outSize != 255)
            return violation(error, QStringLiteral("STTub30 string read block"));
        *out = standardDescriptor(h, 3, quint8(in.at(0)), 0x0409, outSize, error, &ok);
        return ok;
    case StTubControl: {
        // The size test must come first, because the field reads after it would run past a shorter
        // block. The header is 20 bytes: direction at 4, request at 8, value at 10 and length at
        // 16.
        if (in.size() < 20 || u16(in, 0) != 27 || u16(in, 2) != 0 || u32(in, 4) > 1 || in.at(9) != 0 || u16(in, 12) != 0
            || u16(in, 14) != 0)
            return violation(error, QStringLiteral("STTub30 control header"));
        const bool toHost = u32(in, 4) == 1;
        const quint32 length = u32(in, 16);
        // The stated length must agree with the buffers. Writing 2048 bytes takes an input of 2068
        // and no output; reading 2048 takes the bare 20 bytes and an output size of exactly 2048.
        if (toHost ? (in.size() != 20 || outSize != int(length)) : (in.size() != 20 + int(length) || outSize != 0))
            return violation(error, QStringLiteral("STTub30 control length and buffers"));
        UsbSetupPacket setup;
        setup.requestType = toHost ? 0xA1 : 0x21;
        setup.request = quint8(in.at(8));
        setup.value = u16(in, 10);
        setup.length = quint16(length);
        return classRequest(h, setup, in.mid(20), out, error);
    }
    default:
        return violation(error, QStringLiteral("unknown STTub30 request %1").arg(hex(code)));
    }
}

// The common end of the libusb0, STTub30 and WinUSB control paths, so a model sees the same setup
// packet whichever driver carried it. A non-zero result from the model becomes the caller's error
// number.
bool FakeUsbBackend::classRequest(const Handle &h, const UsbSetupPacket &setup, const QByteArray &outData,
                                  QByteArray *in, quint32 *error)
{
    FakeUsbDeviceModel *model = answeringModel(h, error);
    if (!model)
        return false;
    const quint32 result = model->control(setup, outData, in);
    // Bit 7 of the request type marks device-to-host. A device may send less than was asked for,
    // but the host never receives more.
    if (setup.requestType & 0x80)
        in->truncate(setup.length);
    return result == 0 || fail(error, result);
}

// Returns the bytes and reports success through ok, since the result alone cannot tell why it is
// empty. An empty descriptor from the model counts as a stall.
QByteArray FakeUsbBackend::standardDescriptor(const Handle &h, quint8 type, quint8 index, quint16 language, int length,
                                              quint32 *error, bool *ok)
{
    *ok = false;
    FakeUsbDeviceModel *model = answeringModel(h, error);
    if (!model)
        return QByteArray();
    const QByteArray descriptor = model->descriptor(type, index, language);
    if (descriptor.isEmpty()) {
        fail(error, UsbError::Stalled);
        return QByteArray();
    }
    *ok = true;
    // A request shorter than the descriptor succeeds with its beginning: asking for 9 bytes of a
    // 50-byte configuration yields the first 9.
    return descriptor.left(length);
}

UsbHandle FakeUsbBackend::winUsbInitialize(UsbHandle file, quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("winusb-init");
    Handle *h = handle(file);
    // Another driver's file, or a handle that is itself derived, is an ordinary failure and adds
    // no violation, so calling code may try this to find out.
    if (!h || h->winUsbOf || h->driver != Driver::WinUsb) {
        fail(error, UsbError::InvalidFunction);
        return 0;
    }
    if (!h->flags.overlapped) {
        violation(error, QStringLiteral("WinUSB initialised on a file not opened for overlapped I/O"));
        return 0;
    }
    // The new handle copies the file's device and driver and remembers its parent in winUsbOf. A
    // non-zero winUsbOf is what the WinUSB calls below test for and what ioControl refuses.
    Handle winUsb = *h;
    winUsb.winUsbOf = file;
    const UsbHandle id = nextHandle++;
    handles.insert(id, winUsb);
    return id;
}

void FakeUsbBackend::winUsbFree(UsbHandle winUsb)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("winusb-free");
    Handle *h = handle(winUsb);
    if (!h || !h->winUsbOf)
        violationList << QStringLiteral("freeing a WinUSB handle that is not open");
    handles.remove(winUsb);
}

bool FakeUsbBackend::setPipeTimeout(UsbHandle winUsb, quint8 pipe, quint32 timeoutMs, quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("pipe-timeout %1 %2").arg(pipe).arg(timeoutMs);
    Handle *h = handle(winUsb);
    if (!h || !h->winUsbOf)
        return violation(error, QStringLiteral("pipe policy on a handle without WinUSB"));
    // One value is kept for the whole backend, so a later call for another pipe or device replaces
    // it.
    lastPipeTimeout = timeoutMs;
    return true;
}

// The data buffer is the payload for a write and receives the reply for a read. Only class
// requests to interface 0 are accepted, as 0x21 or 0xA1.
bool FakeUsbBackend::controlTransfer(UsbHandle winUsb, const UsbSetupPacket &setup, QByteArray *data, quint32 *error)
{
    QMutexLocker lock(&mutex);
    Handle *h = handle(winUsb);
    if (!h || !h->winUsbOf)
        return violation(error, QStringLiteral("control transfer on a handle without WinUSB"));
    const bool toHost = setup.requestType & 0x80;
    if ((setup.requestType != 0x21 && setup.requestType != 0xA1) || setup.index != 0)
        return violation(error,
                         QStringLiteral("control transfer type 0x%1 index %2")
                             .arg(setup.requestType, 2, 16, QLatin1Char('0'))
                             .arg(setup.index));
    if (!toHost && data->size() != setup.length)
        return violation(
            error, QStringLiteral("control transfer of %1 bytes with wLength %2").arg(data->size()).arg(setup.length));
    // A separate buffer is needed because classRequest reads the payload by reference while the
    // model fills the reply.
    QByteArray reply;
    const bool ok = classRequest(*h, setup, *data, &reply, error);
    if (toHost)
        *data = ok ? reply : QByteArray();
    return ok;
}

// Answers from the device's own configuration descriptor, looking for interface 0 with the given
// alternate setting, and returns its 9 bytes.
bool FakeUsbBackend::queryInterfaceSettings(UsbHandle winUsb, quint8 alternate, QByteArray *descriptor, quint32 *error)
{
    QMutexLocker lock(&mutex);
    Handle *h = handle(winUsb);
    if (!h || !h->winUsbOf)
        return violation(error, QStringLiteral("interface query on a handle without WinUSB"));
    bool ok = false;
    const QByteArray config = standardDescriptor(*h, 2, 0, 0, 4096, error, &ok);
    // Each descriptor begins with its length, which is the step to the next. With a 9-byte
    // configuration header followed directly by interface descriptors, alternate 0 is at offset 9
    // and alternate 1 at 18. Stopping at a length below 2 prevents an endless loop on a zero
    // length.
    for (int offset = 0; ok && offset + 9 <= config.size() && config.at(offset) >= 2;
         offset += quint8(config.at(offset))) {
        if (config.at(offset + 1) == 4 && config.at(offset + 2) == 0 && quint8(config.at(offset + 3)) == alternate) {
            *descriptor = config.mid(offset, 9);
            return true;
        }
    }
    // If the configuration could not be read, standardDescriptor has already set the error, and
    // NotFound must not overwrite it.
    return ok ? fail(error, UsbError::NotFound) : false;
}

bool FakeUsbBackend::getDescriptor(UsbHandle winUsb, quint8 type, quint8 index, quint16 language, int length,
                                   QByteArray *out, quint32 *error)
{
    QMutexLocker lock(&mutex);
    Handle *h = handle(winUsb);
    if (!h || !h->winUsbOf)
        return violation(error, QStringLiteral("descriptor read on a handle without WinUSB"));
    bool ok = false;
    *out = standardDescriptor(*h, type, index, language, length, error, &ok);
    return ok;
}

int FakeUsbBackend::bulkClaims() const
{
    QMutexLocker lock(&mutex);
    return bulkClaimCount;
}

// Derives a bulk handle from the file, much like winUsbInitialize but tied to the interface
// holding both pipes. It is released with winUsbFree, which also makes the interface available
// again.
UsbHandle FakeUsbBackend::claimBulkInterface(UsbHandle file, quint8 outPipe, quint8 inPipe, quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("bulk-claim");
    Handle *h = handle(file);
    if (!h || h->winUsbOf || h->driver != Driver::WinUsb) {
        fail(error, UsbError::InvalidFunction);
        return 0;
    }
    FakeUsbDeviceModel *model = answeringModel(*h, error);
    if (!model)
        return 0;
    const int interface = model->bulkInterface(outPipe, inPipe);
    if (interface < 0) {
        fail(error, UsbError::NotFound);
        return 0;
    }
    // An interface has one owner at a time, as the system keeps it.
    for (const Handle &other : std::as_const(handles)) {
        // Handles without a claim hold -1 and the interface is at least 0 here, so only bulk
        // handles of the same device can collide.
        if (other.device == h->device && other.bulkInterface == interface) {
            fail(error, UsbError::AccessDenied);
            return 0;
        }
    }
    Handle bulk = *h;
    bulk.winUsbOf = file;
    bulk.bulkInterface = interface;
    const UsbHandle id = nextHandle++;
    handles.insert(id, bulk);
    ++bulkClaimCount;
    return id;
}

bool FakeUsbBackend::writePipe(UsbHandle winUsb, quint8 pipe, const QByteArray &data, int timeoutMs, int *written,
                               quint32 *error)
{
    QMutexLocker lock(&mutex);
    *written = 0;
    Handle *h = handle(winUsb);
    if (!h || h->bulkInterface < 0)
        return violation(error, QStringLiteral("bulk write on a handle without a claimed interface"));
    // Bit 7 of a pipe address means IN, so 0x81 is refused for writing and 0x01 for reading. A
    // time-out below 1 ms is also treated as misuse.
    if (timeoutMs < 1 || (pipe & 0x80))
        return violation(error,
                         QStringLiteral("bulk write to pipe 0x%1 with time-out %2")
                             .arg(pipe, 2, 16, QLatin1Char('0'))
                             .arg(timeoutMs));
    FakeUsbDeviceModel *model = answeringModel(*h, error);
    if (!model)
        return false;
    const quint32 result = model->bulkOut(pipe, data, written);
    return result == 0 || fail(error, result);
}

bool FakeUsbBackend::readPipe(UsbHandle winUsb, quint8 pipe, int maxLength, int timeoutMs, QByteArray *data,
                              quint32 *error)
{
    QMutexLocker lock(&mutex);
    data->clear();
    Handle *h = handle(winUsb);
    if (!h || h->bulkInterface < 0)
        return violation(error, QStringLiteral("bulk read on a handle without a claimed interface"));
    if (timeoutMs < 1 || !(pipe & 0x80) || maxLength < 1)
        return violation(error,
                         QStringLiteral("bulk read from pipe 0x%1 with time-out %2")
                             .arg(pipe, 2, 16, QLatin1Char('0'))
                             .arg(timeoutMs));
    FakeUsbDeviceModel *model = answeringModel(*h, error);
    if (!model)
        return false;
    const quint32 result = model->bulkIn(pipe, maxLength, timeoutMs, data);
    // Done before the result is looked at, because a timed-out read may still have delivered
    // bytes. They stay in the buffer although the call returns false.
    data->truncate(maxLength);
    return result == 0 || fail(error, result);
}

// Works from the path alone, without a handle, so it succeeds even while the device is open
// exclusively.
bool FakeUsbBackend::serialNumberOf(const QString &path, QString *serial, quint32 *error)
{
    QMutexLocker lock(&mutex);
    callList << QStringLiteral("serial ") + path;
    for (const Device &d : std::as_const(devices)) {
        bool matches = false;
        for (const auto &interface : d.interfaces)
            matches = matches || interface.second.compare(path, Qt::CaseInsensitive) == 0;
        if (!matches)
            continue;
        if (!d.model || !d.model->listed())
            break;
        // Byte 16 of the 18-byte device descriptor is the index of the serial number string. Index
        // 0 means the device has none, which is a success with an empty serial.
        const QByteArray device = d.model->descriptor(1, 0, 0);
        const int index = device.size() >= 18 ? quint8(device.at(16)) : 0;
        serial->clear();
        if (index == 0)
            return true;
        const QByteArray text = d.model->descriptor(3, quint8(index), 0x0409);
        // The text is UTF-16 with the low byte first, after a 2-byte header: 06 03 33 00 32 00
        // gives "32". An odd byte at the end is ignored.
        for (int k = 2; k + 1 < text.size(); k += 2)
            serial->append(QChar(char16_t(quint8(text.at(k)) | (quint8(text.at(k + 1)) << 8))));
        return true;
    }
    return fail(error, UsbError::NotFound);
}
