/*
 * Finds a USB device by its vendor and product id, opens it and moves bytes over one bulk OUT and
 * one bulk IN pipe, with all system calls going through a UsbBackend. open() walks the interface
 * paths that contain the id text, openPath() confirms the ids from the device descriptor, and the
 * serial number then decides which device is kept. read(), write() and drain() depend on the
 * handles and pipes stored by a successful open(); close() resets the handles.
 */
#include "devices/keldor/keldortransport.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "platform/usbbackend.h"

#include <QtEndian>
#include <algorithm>

const QUuid keldorInterfaceClass(QStringLiteral("{dee824ef-729b-4a0e-9c14-b7117d33a817}"));

namespace {

constexpr int DeviceDescriptorType = 1;
constexpr int StringDescriptorType = 3;
constexpr int DeviceDescriptorSize = 18;
constexpr int StringBufferSize = 256;
constexpr quint16 LanguageEnglishUs = 0x0409;
constexpr int VendorOffset = 8;
constexpr int ProductOffset = 10;
constexpr int SerialIndexOffset = 16;
constexpr qint64 MaxTransferBytes = 0xFFFFFFFFLL;

void setMessage(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// The interface paths of both classes, in search order, each path once.
QStringList listUsbInterfacePaths(UsbBackend *backend)
{
    QStringList paths;
    for (const QUuid &cls : {keldorInterfaceClass, usbDeviceInterfaceClass}) {
        for (const QString &path : backend->interfacePaths(cls, QString())) {
            if (!paths.contains(path, Qt::CaseInsensitive))
                paths << path;
        }
    }
    return paths;
}

// Compares without regard to case, because usbIdText writes its hex digits in lower case while the
// system's paths may not.
QStringList pathsWithId(UsbBackend *backend, const QString &idText)
{
    QStringList matching;
    for (const QString &path : listUsbInterfacePaths(backend)) {
        if (path.contains(idText, Qt::CaseInsensitive))
            matching << path;
    }
    return matching;
}

// True when some present device has the ids but could not be opened: then
// its driver, not its absence, is the problem.
bool deviceWithIdPresent(UsbBackend *backend, const QString &idText)
{
    bool ok = false;
    for (const UsbDeviceRecord &record : backend->presentDevices(&ok)) {
        // Windows lists the most specific hardware id first, and that one carries both the vendor
        // and the product id.
        if (!record.hardwareIds.isEmpty() && record.hardwareIds.first().contains(idText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Pads each id to four digits, the form used in Windows device paths: 0x12AB and 0x00CD give
// VID_12ab&PID_00cd.
QString usbIdText(quint16 vid, quint16 pid)
{
    return QStringLiteral("VID_%1&PID_%2").arg(vid, 4, 16, QLatin1Char('0')).arg(pid, 4, 16, QLatin1Char('0'));
}

QStringList listWinUsbDevices(quint16 vid, quint16 pid, UsbBackend *usb)
{
    UsbBackend *backend = usbBackendOr(usb);
    QStringList serials;
    for (const QString &path : pathsWithId(backend, usbIdText(vid, pid))) {
        QString serial;
        quint32 code = 0;
        // One device can be reached by more than one path, so each serial is listed once. Devices
        // whose serial cannot be read are left out.
        if (backend->serialNumberOf(path, &serial, &code) && !serials.contains(serial))
            serials << serial;
    }
    std::sort(serials.begin(), serials.end());
    return serials;
}

// A null clock selects the system clock. Neither the clock nor the backend is deleted by this
// class.
WinUsbDevice::WinUsbDevice(MonotonicClock *clock, UsbBackend *usb)
    : clock(clock ? clock : MonotonicClock::system()),
      backend(usbBackendOr(usb))
{
}

WinUsbDevice::~WinUsbDevice()
{
    close();
}

// The WinUSB handle was made from the file handle and so is released before it. Clearing both lets
// close() run again without effect, as in open() and the destructor.
void WinUsbDevice::close()
{
    if (usbHandle)
        backend->winUsbFree(usbHandle);
    if (fileHandle)
        backend->closeHandle(fileHandle);
    usbHandle = 0;
    fileHandle = 0;
    serialText.clear();
}

// Handles stay in local variables until the descriptor matches, so a failure leaves the members
// alone and releases what was acquired, newest first.
bool WinUsbDevice::openPath(const QString &path, quint16 vid, quint16 pid, quint8 out, quint8 in, QString *error)
{
    quint32 code = 0;
    UsbOpenFlags flags;
    flags.shared = true;
    // WinUSB requires a file handle opened for overlapped I/O.
    flags.overlapped = true;
    const UsbHandle file = backend->openPath(path, flags, &code);
    if (!file) {
        setMessage(error, QStringLiteral("CreateFile failed (error %1).").arg(code));
        return false;
    }
    const UsbHandle usb = backend->claimBulkInterface(file, out, in, &code);
    if (!usb) {
        setMessage(error, QStringLiteral("WinUsb_Initialize failed (error %1).").arg(code));
        backend->closeHandle(file);
        return false;
    }
    QByteArray descriptor;
    // The path matched by text alone; the descriptor gives the ids as the device itself reports
    // them.
    if (!backend->getDescriptor(usb, DeviceDescriptorType, 0, 0, DeviceDescriptorSize, &descriptor, &code)
        || descriptor.size() != DeviceDescriptorSize
        || qFromLittleEndian<quint16>(descriptor.constData() + VendorOffset) != vid
        || qFromLittleEndian<quint16>(descriptor.constData() + ProductOffset) != pid) {
        setMessage(error, QStringLiteral("Could not read a matching WinUSB device descriptor."));
        backend->winUsbFree(usb);
        backend->closeHandle(file);
        return false;
    }
    fileHandle = file;
    usbHandle = usb;
    serialText.clear();
    const quint8 serialIndex = quint8(descriptor.at(SerialIndexOffset));
    QByteArray text;
    // Index 0 means that the device has no serial string. A missing or unreadable serial does not
    // fail the open; serialText just stays empty.
    if (serialIndex != 0
        && backend->getDescriptor(usb, StringDescriptorType, serialIndex, LanguageEnglishUs, StringBufferSize, &text,
                                  &code)
        && text.size() >= 2 && text.size() <= StringBufferSize) {
        // The first two bytes are the descriptor's length and type, the rest is UTF-16: 26 bytes
        // hold 12 characters.
        const qsizetype chars = (text.size() - 2) / 2;
        for (qsizetype i = 0; i < chars; ++i)
            serialText.append(QChar(qFromLittleEndian<quint16>(text.constData() + 2 + 2 * i)));
    }
    return true;
}

// Closes the present device first, so it is gone even when the new open fails. An empty serial
// accepts the first device that opens.
bool WinUsbDevice::open(quint16 vid, quint16 pid, const QString &serial, QString *error, quint8 out, quint8 in)
{
    close();
    const QString idText = usbIdText(vid, pid);
    bool matched = false;
    bool taken = false;
    QString lastError;
    for (const QString &path : pathsWithId(backend, idText)) {
        QString pathError;
        if (!openPath(path, vid, pid, out, in, &pathError)) {
            lastError = pathError;
            continue;
        }
        // Remembers that a device did open, so that a wrong serial can be told apart from a driver
        // problem or an absent device in the message below.
        matched = true;
        if (serial.isEmpty() || serialText == serial) {
            taken = true;
            break;
        }
        // A device with another serial is released before the next path is tried.
        close();
    }
    if (!taken) {
        if (matched) {
            setMessage(error, QStringLiteral("No WinUSB device with serial %1 found (%2).").arg(serial, idText));
        } else if (deviceWithIdPresent(backend, idText)) {
            QString text = QStringLiteral("Could not open the USB device (%1). Check that it has a "
                                          "WinUSB-compatible driver.")
                               .arg(idText);
            if (!lastError.isEmpty())
                text += QLatin1Char(' ') + lastError;
            setMessage(error, text);
        } else {
            setMessage(error, QStringLiteral("No matching WinUSB device found (%1).").arg(idText));
        }
        return false;
    }
    outPipe = out;
    inPipe = in;
    logMessage(LogLevel::Info,
               QStringLiteral("WinUSB device %1 opened (bulk OUT %2 / IN %3)")
                   .arg(serialText.isEmpty() ? QStringLiteral("(no serial)") : serialText, hex2(out), hex2(in)));
    return true;
}

// An empty result has two meanings: after a time-out `error` is left unchanged, after a real
// failure it is set.
QByteArray WinUsbDevice::read(int timeoutMs, QString *error)
{
    if (!isOpen()) {
        setMessage(error, QStringLiteral("WinUSB device is closed."));
        return QByteArray();
    }
    QByteArray data;
    quint32 code = 0;
    // At least 1 ms, because WinUSB takes a pipe time-out of 0 as waiting without end.
    if (backend->readPipe(usbHandle, inPipe, ReadBufferSize, qMax(timeoutMs, 1), &data, &code))
        return data;
    // A time-out keeps what came before it: those bytes may start a frame
    // whose rest the next read brings.
    if (code == UsbError::TimedOut)
        return data;
    setMessage(error, QStringLiteral("WinUSB read failed (error %1).").arg(code));
    return QByteArray();
}

bool WinUsbDevice::write(const QByteArray &data, QString *error)
{
    if (!isOpen()) {
        setMessage(error, QStringLiteral("WinUSB device is closed."));
        return false;
    }
    // WinUSB takes the transfer length as a 32-bit number.
    if (qint64(data.size()) > MaxTransferBytes) {
        setMessage(error, QStringLiteral("WinUSB write exceeds the maximum transfer size."));
        return false;
    }
    int written = 0;
    quint32 code = 0;
    if (!backend->writePipe(usbHandle, outPipe, data, WriteTimeoutMs, &written, &code)) {
        setMessage(error, QStringLiteral("WinUSB write failed (error %1).").arg(code));
        return false;
    }
    // The rest is not sent again: a partial transfer counts as a failure, so true means that every
    // byte was written.
    if (written < data.size()) {
        setMessage(error, QStringLiteral("WinUSB wrote %1 of %2 bytes.").arg(written).arg(data.size()));
        return false;
    }
    return true;
}

// Reads and discards until one slice brings nothing or the total time is over. With slices of 20
// ms and a total of 100, a quiet device costs about 20 ms and one that keeps sending about 100. A
// read error also gives an empty result and ends the loop.
void WinUsbDevice::drain(int sliceMs, int totalMs)
{
    const qint64 start = clock->nowMs();
    for (;;) {
        const qint64 left = totalMs - (clock->nowMs() - start);
        if (left <= 0 || !isOpen())
            return;
        if (read(int(qMin<qint64>(sliceMs, left)), nullptr).isEmpty())
            return;
    }
}
