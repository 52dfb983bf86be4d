// The USB backend for real devices on Linux, over libusb-1.0. Every device is
// listed as bound to "WinUSB" and served through the WinUSB-style operations;
// driver request blocks are not available here. Thread-safe: transfers run
// on the caller's thread outside the handle table's lock.
#pragma once

#include "platform/usbbackend.h"

#include <QHash>
#include <QMutex>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

class LibUsbBackend : public UsbBackend {
public:
    LibUsbBackend();
    ~LibUsbBackend() override;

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

    // The error number of a libusb error code.
    static quint32 errorFromLibusb(int code);
    // "<bus>-<port>.<port>..." for a device; empty for a root hub.
    static QString locationOf(libusb_device *device);

private:
    struct Listed {
        UsbDeviceRecord record;
        QString location;
        QString path;
    };
    struct WinUsbHandle {
        UsbHandle file = 0;
        quint32 timeoutMs = 0;   // 0: wait without limit, as WinUSB's default
        int interfaceNumber = 0; // the claimed interface
    };

    libusb_context *context();
    QList<Listed> listDevices(bool *ok);
    libusb_device_handle *fileHandle(UsbHandle handle);
    libusb_device_handle *winUsbHandle(UsbHandle winUsb, quint32 *timeoutMs);
    UsbHandle claimInterface(UsbHandle file, int interfaceNumber, quint32 *error);
    bool bulkTransfer(UsbHandle winUsb, quint8 endpoint, unsigned char *data, int length, int timeoutMs,
                      int *transferred, quint32 *error);

    QMutex mutex;
    libusb_context *ctx = nullptr;
    bool initTried = false;
    UsbHandle nextHandle = 1;
    QHash<UsbHandle, libusb_device_handle *> files;
    QHash<UsbHandle, WinUsbHandle> winUsbHandles;
};
