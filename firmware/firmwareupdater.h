// Runs the DFU operations of the firmware update dialog on a worker thread of
// its own: write an image, read the whole flash, leave DFU mode. Driven only by
// queued invocation of its slots; every invocation ends with one `finished`.
#pragma once

#include "core/monotonicclock.h"
#include "firmware/dfudevice.h"

#include <QObject>
#include <memory>

// "<name> (<service> driver)".
QString dfuDeviceLabel(const DfuDevice &device);
// True once the device is no longer listed by `backend` (null: the
// system's); about two seconds at most.
bool waitForDfuDetach(const DfuDevice &device, MonotonicClock *clock = nullptr, UsbBackend *backend = nullptr);

class FirmwareUpdater : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 FlashStart = 0x08000000;
    static constexpr int DetachListings = 20;
    static constexpr int DetachPollMs = 100;

    // `clock` (not owned) paces the engine and the detach wait; null uses the
    // system clock. `usb` (not owned) reaches the devices; null: the system's.
    explicit FirmwareUpdater(MonotonicClock *clock = nullptr, UsbBackend *usb = nullptr, QObject *parent = nullptr);

    std::unique_ptr<DfuTransport> openDevice(const DfuDevice &dev);

signals:
    void progress(int percent, const QString &step);
    void log(const QString &line);
    void finished(bool ok, const QString &message);

public slots:
    void write(const DfuDevice &dev, const QString &file, bool verify);
    void read(const DfuDevice &dev, const QString &file);
    void leave(const DfuDevice &dev);

private:
    MonotonicClock *clock;
    UsbBackend *usb;
};
