// The program's one door to USB devices: enumeration, device paths, driver
// request blocks and control transfers, with the error numbers the callers
// test for. The system's backend speaks libusb-1.0; its users take a backend
// through their constructors or calls, so that tests hand in an in-process
// fake. Backends are called from any thread and keep their own locks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// Error numbers reported by every backend; callers compare against these.
namespace UsbError {
constexpr quint32 None = 0;
constexpr quint32 InvalidFunction = 1;
constexpr quint32 NotFound = 2;
constexpr quint32 AccessDenied = 5; // also: another program holds the device
constexpr quint32 NoMemory = 8;
constexpr quint32 Stalled = 31; // the device stalled the control pipe
constexpr quint32 NotSupported = 50;
constexpr quint32 InvalidParameter = 87;
constexpr quint32 TimedOut = 121;
constexpr quint32 MoreData = 234;
constexpr quint32 Aborted = 995;
constexpr quint32 IoError = 1117;
constexpr quint32 NotConnected = 1167; // the device left the bus
} // namespace UsbError

// One present USB device as the system lists it.
struct UsbDeviceRecord {
    QString instanceId;      // stable while the device stays plugged in
    QStringList hardwareIds; // "USB\VID_xxxx&PID_xxxx&REV_xxxx", "USB\VID_xxxx&PID_xxxx"
    QString service;         // bound driver; empty when none
    QString friendlyName;
    QString description;
};

// The standard 8-byte setup packet of a control transfer.
struct UsbSetupPacket {
    quint8 requestType = 0;
    quint8 request = 0;
    quint16 value = 0;
    quint16 index = 0;
    quint16 length = 0;
};

// Handles are small numbers handed out by the backend; 0 is no handle.
using UsbHandle = quint64;

struct UsbOpenFlags {
    bool shared = true;      // others may open the device too
    bool overlapped = false; // opened for asynchronous I/O (WinUSB needs it)
};

// The standard class of USB device interfaces.
extern const QUuid usbDeviceInterfaceClass;

class UsbBackend {
public:
    virtual ~UsbBackend();

    // Enumeration. `ok` is false when the device list cannot be obtained.
    virtual QList<UsbDeviceRecord> presentDevices(bool *ok) = 0;
    // A multi-string value of the device's settings ("DeviceInterfaceGUIDs").
    virtual bool deviceProperty(const QString &instanceId, const QString &name, QStringList *values) = 0;
    // Paths of the present interfaces of a class, for one device or, with an
    // empty instance id, for all devices.
    virtual QStringList interfacePaths(const QUuid &interfaceClass, const QString &instanceId) = 0;

    // Device files.
    virtual UsbHandle openPath(const QString &path, UsbOpenFlags flags, quint32 *error) = 0;
    virtual void closeHandle(UsbHandle handle) = 0;
    // A driver request block, answered synchronously; `out` gets the bytes
    // the driver returned (at most outSize).
    virtual bool ioControl(UsbHandle handle, quint32 code, const QByteArray &in, int outSize, QByteArray *out,
                           quint32 *error) = 0;

    // WinUSB-style access on an opened device file.
    virtual UsbHandle winUsbInitialize(UsbHandle file, quint32 *error) = 0;
    virtual void winUsbFree(UsbHandle winUsb) = 0;
    virtual bool setPipeTimeout(UsbHandle winUsb, quint8 pipe, quint32 timeoutMs, quint32 *error) = 0;
    // Control transfer on the default pipe. Host to device: `data` is sent.
    // Device to host: `data` is resized to the bytes received.
    virtual bool controlTransfer(UsbHandle winUsb, const UsbSetupPacket &setup, QByteArray *data, quint32 *error) = 0;
    // The 9-byte interface descriptor of interface 0 at an alternate setting.
    virtual bool queryInterfaceSettings(UsbHandle winUsb, quint8 alternate, QByteArray *descriptor, quint32 *error) = 0;
    virtual bool getDescriptor(UsbHandle winUsb, quint8 type, quint8 index, quint16 language, int length,
                               QByteArray *out, quint32 *error) = 0;

    // Bulk pipes of a USB analyser. Claims the interface of an opened device
    // file that holds both pipes and returns a WinUSB-style handle for it
    // (descriptors can be read through it; freed with winUsbFree).
    virtual UsbHandle claimBulkInterface(UsbHandle file, quint8 outPipe, quint8 inPipe, quint32 *error);
    // One bulk transfer with a time-out (at least 1 ms). On a time-out
    // (TimedOut) or another failure `written` / `data` still hold what moved.
    virtual bool writePipe(UsbHandle winUsb, quint8 pipe, const QByteArray &data, int timeoutMs, int *written,
                           quint32 *error);
    virtual bool readPipe(UsbHandle winUsb, quint8 pipe, int maxLength, int timeoutMs, QByteArray *data,
                          quint32 *error);
    // The serial-number string of the device behind a path, read without
    // claiming any interface, so that a device a driver holds open can still
    // be listed. An empty string when the device has none.
    virtual bool serialNumberOf(const QString &path, QString *serial, quint32 *error);

    // The system's text for an error number; empty when it has none.
    virtual QString errorText(quint32 code) const;
};

// The system's backend (libusb-1.0), shared by the whole process.
UsbBackend *systemUsbBackend();
// `backend`, or the system's where it is null.
inline UsbBackend *usbBackendOr(UsbBackend *backend)
{
    return backend ? backend : systemUsbBackend();
}
