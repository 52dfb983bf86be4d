// A control-transfer channel to interface 0 of a device in DFU mode, whichever
// driver is bound to it, plus the descriptor helpers the transports share.
// A transport is created, used and destroyed on the firmware updater's thread.
#pragma once

#include "platform/usbbackend.h"

#include <QByteArray>
#include <QString>

namespace Dfu {
constexpr quint8 ClassOut = 0x21; // class request, host to interface
constexpr quint8 ClassIn = 0xA1;  // class request, interface to host
constexpr quint32 ControlTimeoutMs = 5000;
constexpr quint16 LanguageEnglishUs = 0x0409;
constexpr quint8 DeviceDescriptor = 1;
constexpr quint8 ConfigurationDescriptor = 2;
constexpr quint8 StringDescriptor = 3;
constexpr quint8 InterfaceDescriptor = 4;
} // namespace Dfu

class DfuTransport {
public:
    virtual ~DfuTransport();
    DfuTransport(const DfuTransport &) = delete;
    DfuTransport &operator=(const DfuTransport &) = delete;

    virtual bool controlOut(quint8 request, quint16 value, const QByteArray &data) = 0;
    // On success `out` holds the bytes received, possibly fewer than asked.
    virtual bool controlIn(quint8 request, quint16 value, int length, QByteArray *out) = 0;
    // The string of interface 0, alternate setting 0 (the DfuSe memory layout);
    // empty when there is none or it cannot be read.
    virtual QString interfaceString() = 0;

    QString lastError;    // text of the latest failed call; kept after a success
    bool stalled = false; // the latest WinUSB control transfer stalled

protected:
    explicit DfuTransport(UsbBackend *backend);
    void recordError(quint32 code);
    // A driver request block on the device file, shared by the request-block
    // drivers; `outSize` 0 passes no output buffer.
    bool deviceIoControl(quint32 code, const QByteArray &in, int outSize, QByteArray *out);

    UsbBackend *backend;
    UsbHandle fileHandle = 0;
};

// The backend's text of an error number (null: the system's), or "error N";
// access denied adds a hint.
QString windowsErrorText(quint32 code, const UsbBackend *backend = nullptr);
// iInterface of interface 0, alternate setting 0, in a configuration
// descriptor; 0 when absent.
int findInterfaceStringIndex(const QByteArray &configuration);
// The UTF-16LE text of a string descriptor, cut to the bytes received.
QString usbStringDescriptorText(const QByteArray &descriptor);
