// An in-process USB backend for tests. It lists the devices it was given and
// plays the drivers bound to them: each request block is decoded by the
// driver the device was opened through, every field is checked (a bad block
// fails with "invalid parameter" and is noted in violations()), and the
// decoded request goes to the device's model. Thread-safe.
#pragma once

#include "platform/usbbackend.h"
#include "tests/support/fakeusbdevicemodel.h"

#include <QMap>
#include <QMutex>

class FakeUsbBackend : public UsbBackend {
public:
    struct Device {
        UsbDeviceRecord record;
        QMap<QString, QStringList> properties;   // e.g. "DeviceInterfaceGUIDs"
        QList<QPair<QUuid, QString>> interfaces; // interface class, device path
        int libusb0Number = 0;                   // \\.\libusb0-NNNN, 0 for none
        FakeUsbDeviceModel *model = nullptr;     // not owned
        quint32 openError = 0;                   // opening fails with this
    };

    // A device in DFU mode as the given driver ("WinUSB", "libusbK",
    // "libusb0", "STTub30", or empty for none) would register it.
    static Device dfuDevice(const QString &service, FakeUsbDeviceModel *model, int number = 1);

    void addDevice(const Device &device);
    void setListingFails(bool fails);

    // What the code under test did, for assertions.
    QStringList violations() const;
    QStringList calls() const; // "open <path>", "ioctl 0x222004", "winusb-init", ...
    int openHandles() const;
    quint32 pipeTimeoutMs() const;            // last WinUSB pipe time-out set
    QList<int> openHandlesAtListings() const; // handles open at each listing

    QList<UsbDeviceRecord> presentDevices(bool *ok) override;
    bool deviceProperty(const QString &instanceId, const QString &name, QStringList *values) override;
    QStringList interfacePaths(const QUuid &interfaceClass, const QString &instanceId) override;
    UsbHandle openPath(const QString &path, UsbOpenFlags flags, quint32 *error) override;
    void closeHandle(UsbHandle handle) override;
    bool ioControl(UsbHandle handle, quint32 code, const QByteArray &in, int outSize, QByteArray *out,
                   quint32 *error) override;
    UsbHandle winUsbInitialize(UsbHandle file, quint32 *error) override;
    void winUsbFree(UsbHandle winUsb) override;
    bool setPipeTimeout(UsbHandle winUsb, quint8 pipe, quint32 timeoutMs, quint32 *error) override;
    bool controlTransfer(UsbHandle winUsb, const UsbSetupPacket &setup, QByteArray *data, quint32 *error) override;
    bool queryInterfaceSettings(UsbHandle winUsb, quint8 alternate, QByteArray *descriptor, quint32 *error) override;
    bool getDescriptor(UsbHandle winUsb, quint8 type, quint8 index, quint16 language, int length, QByteArray *out,
                       quint32 *error) override;
    UsbHandle claimBulkInterface(UsbHandle file, quint8 outPipe, quint8 inPipe, quint32 *error) override;
    bool writePipe(UsbHandle winUsb, quint8 pipe, const QByteArray &data, int timeoutMs, int *written,
                   quint32 *error) override;
    bool readPipe(UsbHandle winUsb, quint8 pipe, int maxLength, int timeoutMs, QByteArray *data,
                  quint32 *error) override;
    bool serialNumberOf(const QString &path, QString *serial, quint32 *error) override;
    int bulkClaims() const; // bulk interfaces claimed so far

private:
    enum class Driver { None, WinUsb, Lib0, StTub };
    struct Handle {
        int device = -1;
        Driver driver = Driver::None;
        UsbOpenFlags flags;
        bool stTubOpened = false;
        UsbHandle winUsbOf = 0; // for a WinUSB handle: its file handle
        int bulkInterface = -1; // for a bulk handle: the claimed interface
    };

    bool fail(quint32 *error, quint32 code);
    bool violation(quint32 *error, const QString &what);
    Handle *handle(UsbHandle id);
    FakeUsbDeviceModel *answeringModel(const Handle &h, quint32 *error);
    bool lib0Request(Handle &h, quint32 code, const QByteArray &in, int outSize, QByteArray *out, quint32 *error);
    bool stTubRequest(Handle &h, quint32 code, const QByteArray &in, int outSize, QByteArray *out, quint32 *error);
    bool classRequest(const Handle &h, const UsbSetupPacket &setup, const QByteArray &outData, QByteArray *in,
                      quint32 *error);
    QByteArray standardDescriptor(const Handle &h, quint8 type, quint8 index, quint16 language, int length,
                                  quint32 *error, bool *ok);

    mutable QMutex mutex;
    QList<Device> devices;
    QMap<UsbHandle, Handle> handles;
    UsbHandle nextHandle = 1;
    bool listingFails = false;
    QStringList violationList;
    QStringList callList;
    quint32 lastPipeTimeout = 0;
    int bulkClaimCount = 0;
    QList<int> handlesAtListings;
};
