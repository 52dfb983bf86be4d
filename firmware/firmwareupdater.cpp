/*
 * Carries out each slot as one blocking sequence: open a transport, run a DfuSe engine over it,
 * release both, then report through signals. The engine borrows the transport, so it is destroyed
 * first. Results needed later, such as the error text and deviceGone, are copied out before that.
 * After a restart request, the device listing is polled to learn whether the device really left
 * DFU mode; the answer shapes the messages but does not turn a finished operation into a failure.
 */
#include "firmware/firmwareupdater.h"

#include "core/wholefile.h"
#include "firmware/dfuse.h"

namespace {

QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

QString dfuDeviceLabel(const DfuDevice &device)
{
    return QStringLiteral("%1 (%2 driver)").arg(device.name, device.service);
}

// Sleeps before each listing, so the device gets 100 ms even before the first look; 20 rounds make
// two seconds plus the time the listings take. The device is matched by instanceId, so another DFU
// device that stays connected does not hold up the result.
bool waitForDfuDetach(const DfuDevice &device, MonotonicClock *clock, UsbBackend *backend)
{
    if (!clock)
        clock = MonotonicClock::system();
    for (int i = 0; i < FirmwareUpdater::DetachListings; ++i) {
        clock->sleepMs(FirmwareUpdater::DetachPollMs);
        const QList<DfuDevice> listed = listDfuDevices(backend);
        const bool present = std::any_of(listed.cbegin(), listed.cend(),
                                         [&](const DfuDevice &d) { return d.instanceId == device.instanceId; });
        if (!present)
            return true;
    }
    return false;
}

FirmwareUpdater::FirmwareUpdater(MonotonicClock *clock, UsbBackend *usb, QObject *parent)
    : QObject(parent),
      clock(clock),
      usb(usb)
{
    // Queued calls copy their arguments into an event, which needs the type registered under this
    // name.
    qRegisterMetaType<DfuDevice>("DfuDevice");
}

// A null result means that `finished` has already been emitted with the reason, so the caller must
// return without emitting it again.
std::unique_ptr<DfuTransport> FirmwareUpdater::openDevice(const DfuDevice &dev)
{
    QString error;
    std::unique_ptr<DfuTransport> transport = openDfuTransport(dev, &error, usb);
    if (transport)
        emit log(QStringLiteral("Opened ") + dfuDeviceLabel(dev));
    else
        emit finished(false, QStringLiteral("Cannot open ") + dfuDeviceLabel(dev) + QStringLiteral(": ") + error);
    return transport;
}

void FirmwareUpdater::write(const DfuDevice &dev, const QString &file, bool verify)
{
    FirmwareImage image;
    QString error;
    // Loaded before the device is opened, so an unreadable or malformed file never touches the
    // flash. The base address matters only for raw images, which carry none of their own.
    if (!loadFirmwareImage(file, &image, &error, FlashStart)) {
        emit finished(false, QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + error);
        return;
    }
    for (const FirmwareSegment &segment : std::as_const(image.segments))
        emit log(QStringLiteral("Image: %1 bytes at 0x%2").arg(segment.data.size()).arg(hex8(segment.address)));

    std::unique_ptr<DfuTransport> transport = openDevice(dev);
    if (!transport)
        return;
    // The engine reads the layout while it is constructed, so the size and base can be logged
    // right after this.
    auto engine = std::make_unique<DfuSe>(
        transport.get(), [this](int percent, const QString &step) { emit progress(percent, step); }, clock);
    emit log(
        QStringLiteral("Flash: %1 KB at 0x%2").arg(engine->layout.totalSize() / 1024).arg(hex8(engine->layout.base)));
    if (!engine->write(image, verify, true)) {
        // Copied now because the text belongs to the engine, which the next line destroys.
        const QString message = QStringLiteral("Upload failed: ") + engine->error;
        engine.reset();
        transport.reset();
        emit finished(false, message);
        return;
    }
    const bool gone = engine->deviceGone;
    engine.reset();
    transport.reset(); // release the device before watching it go
    // When the engine already saw the device vanish, the wait is skipped.
    const bool restarted = gone || waitForDfuDetach(dev, clock, usb);
    emit log(restarted ? QStringLiteral("The device restarted into the new firmware")
                       : QStringLiteral("The device did not confirm the restart; power-cycle it if it "
                                        "stays in DFU mode"));
    QString message;
    if (verify)
        message = restarted ? QStringLiteral("Firmware written, verified and restarted")
                            : QStringLiteral("Firmware written and verified");
    else
        message = restarted ? QStringLiteral("Firmware written and restarted") : QStringLiteral("Firmware written");
    // Success even without a confirmed restart: by now the engine has reported the write, and the
    // verification if asked for, as done. The message then just leaves out the restart.
    emit finished(true, message);
}

void FirmwareUpdater::read(const DfuDevice &dev, const QString &file)
{
    std::unique_ptr<DfuTransport> transport = openDevice(dev);
    if (!transport)
        return;
    auto engine = std::make_unique<DfuSe>(
        transport.get(), [this](int percent, const QString &step) { emit progress(percent, step); }, clock);
    QByteArray data;
    bool ok = false;
    QString message;
    if (!engine->readFlash(&data)) {
        message = QStringLiteral("Reading the flash failed: ") + engine->error;
    } else {
        QString reason;
        // The file is written only after the whole flash has been read, so a failed read leaves an
        // existing file alone.
        ok = saveWholeFile(file, data, &reason);
        message = ok ? QStringLiteral("Saved %1 KB of flash to %2").arg(data.size() / 1024).arg(file)
                     : QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + reason;
    }
    // Released before the signal, so a receiver that starts another operation finds the device
    // closed.
    engine.reset();
    transport.reset();
    emit finished(ok, message);
}

void FirmwareUpdater::leave(const DfuDevice &dev)
{
    std::unique_ptr<DfuTransport> transport = openDevice(dev);
    if (!transport)
        return;
    auto engine = std::make_unique<DfuSe>(transport.get(), DfuSe::Progress(), clock);
    if (!engine->leave(FlashStart)) {
        const QString message = QStringLiteral("Leaving DFU failed: ") + engine->error;
        engine.reset();
        transport.reset();
        emit finished(false, message);
        return;
    }
    const bool gone = engine->deviceGone;
    engine.reset();
    transport.reset();
    const bool restarted = gone || waitForDfuDetach(dev, clock, usb);
    emit log(restarted ? QStringLiteral("The device restarted")
                       : QStringLiteral("The device did not respond to the restart"));
    // Reported once the engine's leave call has succeeded; whether the device also vanished from
    // the listing appears only in the log line above.
    emit finished(true, QStringLiteral("The device starts its firmware"));
}
