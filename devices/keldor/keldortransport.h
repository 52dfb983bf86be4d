// The USB transport below the Keldor driver: listing devices by vendor and
// product id with their serial numbers, opening one by serial number with
// its bulk pipes, and bulk transfers with time-outs, over the platform USB
// layer. One object is used by one thread at a time (the device worker);
// listWinUsbDevices may run on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

class MonotonicClock;
class UsbBackend;

// The interface class a Keldor registers for its bulk pipes; searched before
// the standard USB device class.
extern const QUuid keldorInterfaceClass;

// "VID_1209&PID_4121": four lower-case hexadecimal digits each.
QString usbIdText(quint16 vid, quint16 pid);

// Serial numbers of the present devices with the ids, sorted, duplicates
// removed, "" for a device without one. Claims no interface, so a device the
// driver holds open is listed too; empty without USB access. Null backend:
// the system's, here and below.
QStringList listWinUsbDevices(quint16 vid, quint16 pid, UsbBackend *backend = nullptr);

class WinUsbDevice {
public:
    static constexpr int ReadBufferSize = 4096;
    static constexpr int WriteTimeoutMs = 2000;

    explicit WinUsbDevice(MonotonicClock *clock = nullptr, UsbBackend *backend = nullptr);
    ~WinUsbDevice();
    WinUsbDevice(const WinUsbDevice &) = delete;
    WinUsbDevice &operator=(const WinUsbDevice &) = delete;

    // Closes first, then opens the first present device with the ids whose
    // serial equals `serial` exactly (any device when it is empty).
    bool open(quint16 vid, quint16 pid, const QString &serial, QString *error, quint8 outPipe, quint8 inPipe);
    void close();
    bool isOpen() const { return usbHandle != 0; }
    QString serial() const { return serialText; }

    // One bulk IN transfer of at most 4096 bytes. A time-out is no error: it
    // returns what arrived before it (possibly nothing) without a message.
    QByteArray read(int timeoutMs, QString *error);
    // One bulk OUT transfer of the whole array with a 2000 ms time-out.
    bool write(const QByteArray &data, QString *error);
    // Reads and discards input until totalMs passed or a read brings nothing.
    void drain(int sliceMs, int totalMs);

private:
    bool openPath(const QString &path, quint16 vid, quint16 pid, quint8 outPipe, quint8 inPipe, QString *error);

    MonotonicClock *clock;
    UsbBackend *backend; // never null
    quint64 fileHandle = 0;
    quint64 usbHandle = 0;
    quint8 outPipe = 0;
    quint8 inPipe = 0;
    QString serialText;
};
