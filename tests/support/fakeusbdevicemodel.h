// What a simulated USB device offers the fake backend: its descriptors and
// its answers to control requests. Called under the backend's lock from
// whichever thread drives the device.
#pragma once

#include "platform/usbbackend.h"

class FakeUsbDeviceModel {
public:
    virtual ~FakeUsbDeviceModel();

    // A whole standard descriptor; empty when the device has none (a stall).
    virtual QByteArray descriptor(quint8 type, quint8 index, quint16 language) = 0;
    // A control request to interface 0. Returns 0 or an error number; for a
    // device-to-host request `in` receives the reply.
    virtual quint32 control(const UsbSetupPacket &setup, const QByteArray &out, QByteArray *in) = 0;
    // Still enumerated by the system.
    virtual bool listed() const = 0;
    // Still answering requests.
    virtual bool answering() const = 0;

    // Bulk pipes; the defaults have none. The interface that holds both
    // pipes, -1 when none does.
    virtual int bulkInterface(quint8 outPipe, quint8 inPipe);
    // The host wrote to an OUT pipe: 0 or an error number; `accepted` bytes taken.
    virtual quint32 bulkOut(quint8 pipe, const QByteArray &data, int *accepted);
    // At most maxLength bytes for an IN pipe within timeoutMs: 0, TimedOut
    // (with the bytes that came, possibly none) or an error number.
    virtual quint32 bulkIn(quint8 pipe, int maxLength, int timeoutMs, QByteArray *data);
};
