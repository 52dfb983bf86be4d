// The device service's worker side: what runs on the device thread to open,
// close, sweep, flash and watch the driver. Split from deviceservice.cpp, which
// holds the requests and the cached state the window reads.
#include "devices/deviceservice.h"

#include "core/logsink.h"
#include "devices/devicecapabilities.h"
#include "devices/devicefamily.h"
#include "devices/deviceservicetexts.h"
#include "devices/probe.h"
#include "devices/simulator/simulatordevice.h"
#include "devices/vnadevice.h"

#include <QThread>

// ---- worker bodies ---------------------------------------------------------

void DeviceService::destroyDevice()
{
    // Does nothing without a device, so callers need not check. The connection flags and the
    // cached identity are left to the callers.
    if (!m_device)
        return;
    if (m_device->isOpen()) {
        // Undoes the pause made at opening; it has to come before the close, while the link still
        // exists.
        m_device->resumeDeviceSweep();
        m_device->close();
    }
    m_device.reset();
    m_simulatorDut.exchange(-1);
    m_deviceProtocol.exchange(-1);
}

void DeviceService::cacheIdentity()
{
    // The driver is asked before the lock is taken, so a slow device call does not hold up GUI
    // threads reading the cached state. Needs a device, and m_capabilities must already belong to
    // it.
    const DeviceInfo info = m_device->info();
    const QString serial = m_device->serialNumber();
    const TransportStats stats = *m_device->transportStats();
    m_connected.exchange(m_device->isOpen());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info = info;
    m_info.capabilities = m_capabilities;
    m_serial = serial;
    m_stats = stats;
}

// Takes ownership of a probed device and derives its cached traits from the families. It does not
// set m_connected or the identity; openImpl does that afterwards through cacheIdentity.
void DeviceService::adoptDevice(std::unique_ptr<VnaDevice> device)
{
    m_device = std::move(device);
    VnaDevice &dev = *m_device;
    bool canCalibrate = false;
    int protocol = -1;
    for (const auto &family : std::as_const(m_setup.families)) {
        // One family's yes is enough for calibration, while the protocol comes from the first
        // family that answers with a value of 0 or more; -1 means none did.
        canCalibrate = canCalibrate || family->canUseDeviceCalibration(dev);
        if (protocol < 0)
            protocol = family->deviceProtocol(dev);
    }
    // A probed driver is a serial text device unless it says otherwise.
    const DeviceKind kind =
        dev.kind == DeviceKind::Keldor || dev.kind == DeviceKind::Orvane ? dev.kind : DeviceKind::Tamsel;
    m_capabilities = familyCapabilities(kind, dev);
    // The families' answer overrides whatever familyCapabilities put in this field.
    m_capabilities.deviceCalibration = canCalibrate;
    m_simulated.exchange(false);
    m_twoPort.exchange(dev.isTwoPort());
    m_kind.exchange(kind);
    m_simulatorTwoPort.exchange(false);
    m_canUseDeviceCalibration.exchange(canCalibrate);
    // The new device has not been told the calibration setting yet, so the first sweep must send
    // it even if the wanted value is the same as before.
    m_deviceCalibrationSent.exchange(false);
    m_deviceProtocol.exchange(protocol);
    m_simulatorDut.exchange(-1);
    m_emptyResults = 0;
}

// Tries the candidates in order and keeps the first that the probe recognises. Every failure is
// logged, but only the first error text is reported if none succeeds.
void DeviceService::openImpl(const QStringList &candidates)
{
    QString firstError;
    for (const QString &name : candidates) {
        // The previous device is released before the probe, since it may hold the very port about
        // to be tried.
        destroyDevice();
        QString error;
        std::unique_ptr<VnaDevice> device = m_setup.probe(name, &error);
        if (!device) {
            if (firstError.isEmpty())
                firstError = error;
            deviceServiceWarn(QStringLiteral("%1: %2").arg(name, error));
            continue;
        }
        adoptDevice(std::move(device));
        m_port = name;
        // State and identity are cached before opened is emitted, so a receiver that reads the
        // getters at once sees the new device.
        refreshDeviceState();
        cacheIdentity();
        m_device->pauseDeviceSweep();
        emit opened(true, name, QString());
        return;
    }
    destroyDevice();
    // Still empty when there were no candidates at all, or when the probes failed without giving a
    // text.
    if (firstError.isEmpty())
        firstError = QStringLiteral("No compatible VNA found on the available serial ports.");
    emit opened(false, QString(), firstError);
}

void DeviceService::simulatorImpl(int dut, bool twoPort)
{
    // The simulator skips the probe and the families, so what adoptDevice works out for a real
    // device is set by hand here.
    destroyDevice();
    auto sim = std::make_unique<SimulatorVna>(twoPort);
    sim->open(QString(), nullptr);
    sim->setDutModel(dut);
    // Read before the move below, after which sim is null.
    const bool simTwoPort = sim->isTwoPort();
    m_device = std::move(sim);
    m_simulated.exchange(true);
    // Keeps the requested port count, while m_twoPort takes the driver's own answer.
    m_simulatorTwoPort.exchange(twoPort);
    m_port.clear();
    m_capabilities = simulatorCapabilities(twoPort);
    m_twoPort.exchange(simTwoPort);
    m_kind.exchange(DeviceKind::Simulator);
    m_simulatorDut.exchange(dut);
    m_deviceProtocol.exchange(-1);
    // The window sends the profile's bandwidth right after the open; it must
    // see the simulator's choices, not those of the device before it.
    cacheIfBandwidth(*m_device);
    cacheIdentity();
    m_device->pauseDeviceSweep();
    emit opened(true, QString(), QString());
}

void DeviceService::closeImpl()
{
    destroyDevice();
    {
        // The inner block releases the mutex before closed is emitted. A directly connected slot
        // that reads deviceInfo would otherwise lock the same non-recursive mutex again and hang.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info = DeviceInfo();
        m_serial.clear();
    }
    m_connected.exchange(false);
    m_deviceCalibrationSent.exchange(false);
    emit closed();
}

// Releases the device without emitting a signal, unlike closeImpl, and leaves the cached info and
// serial number as they are.
void DeviceService::releaseImpl()
{
    destroyDevice();
    m_connected.exchange(false);
    m_flashing.exchange(false);
    m_simulated.exchange(false);
    m_twoPort.exchange(false);
    m_kind.exchange(DeviceKind::None);
}

// Each path ends in one screenshotReady: with the picture, or with an empty one and an error text.
// A lost link is also announced through checkDeviceLost before that.
void DeviceService::screenshotImpl()
{
    Screenshot shot;
    QString error;
    if (reportLostLink()) {
        error = lostLinkReason();
    } else if (m_device && m_device->isOpen()) {
        // The device's own sweep is held while the picture is read and resumed whether or not that
        // worked.
        m_device->pauseDeviceSweep();
        const bool ok = m_device->screenshot(&shot, &error);
        m_device->resumeDeviceSweep();
        // Success with a width of 0 counts as a failure and, without a text from the driver, is
        // reported as not supported.
        if (ok && shot.width > 0) {
            emit screenshotReady(shot, error);
            return;
        }
    } else {
        error = DeviceServiceText::notConnected();
    }
    if (error.isEmpty())
        error = QStringLiteral("Screenshot not supported");
    deviceServiceWarn(error);
    emit screenshotReady(Screenshot(), error);
}

void DeviceService::flashImpl(const QByteArray &image)
{
    if (m_shutDown.load()) {
        // Cleared before the signal, here as further down, so a receiver of flashFinished already
        // sees isFlashing as false.
        m_flashing.exchange(false);
        emit flashFinished(false, DeviceServiceText::shutDown());
        return;
    }
    DeviceFamily::FlashOutcome outcome = DeviceFamily::FlashOutcome::NotHandled;
    QString error;
    if (m_device) {
        bool inBootloader;
        {
            // m_info is guarded by the mutex; the lock ends with this block so that it is not held
            // during the flash itself.
            std::lock_guard<std::mutex> lock(m_mutex);
            inBootloader = m_connected.load() && m_info.maxPoints == 0;
        }
        const DeviceFamily::FlashPercent progress = [this](int percent) { emit flashProgress(percent); };
        // The image is offered to the families in order. The first one that takes it decides the
        // outcome, even when it fails, and the rest are not asked.
        for (const auto &family : std::as_const(m_setup.families)) {
            outcome = family->flashFirmware(*m_device, image, inBootloader, progress, &error);
            if (outcome != DeviceFamily::FlashOutcome::NotHandled)
                break;
        }
    }
    m_flashing.exchange(false);
    // Also reached without a device, because the outcome then keeps its initial value. Past this
    // return m_device is therefore not null.
    if (outcome == DeviceFamily::FlashOutcome::NotHandled) {
        emit flashFinished(false,
                           QStringLiteral("Firmware update over the serial link is only implemented for the Orvane."));
        return;
    }
    const bool ok = outcome == DeviceFamily::FlashOutcome::Succeeded;
    // Emitted before the check below, so receivers learn the result of the update before they hear
    // that the device restarts or is lost.
    emit flashFinished(ok, error);
    // A Keldor restarts after a good update and drops off after a failed one.
    if (m_device->isKeldor() && !m_device->isOpen())
        checkDeviceLost(false, ok);
}

void DeviceService::refreshDeviceState()
{
    if (!m_device)
        return;
    const TransportStats stats = *m_device->transportStats();
    // The first family that can read the status supplies the values. When none can, power,
    // temperature and protocol keep what was cached before.
    for (const auto &family : std::as_const(m_setup.families)) {
        double power = 0.0;
        double temperature = 0.0;
        if (family->readStatus(*m_device, &power, &temperature)) {
            m_sourcePowerDbm.exchange(power);
            m_deviceTemperature.exchange(temperature);
            m_deviceProtocol.exchange(family->deviceProtocol(*m_device));
            break;
        }
    }
    // Must stay ahead of the lock below: cacheIfBandwidth takes m_mutex itself, and locking it
    // twice on one thread would hang.
    cacheIfBandwidth(*m_device);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats = stats;
}

void DeviceService::cacheIfBandwidth(VnaDevice &device)
{
    // Both values are fetched from the driver without the lock; only copying them into the cache
    // is guarded.
    const int bandwidth = device.ifBandwidth();
    const QList<int> bandwidths = device.ifBandwidthOptions();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ifBandwidths != bandwidths)
        m_ifBandwidths = bandwidths;
    m_ifBandwidthHz.exchange(bandwidth);
}

bool DeviceService::reportLostLink()
{
    // Without a device there is no link to lose, so the answer is false and callers handle that
    // case themselves.
    if (!m_device || (m_device->isOpen() && !m_device->isLost()))
        return false;
    checkDeviceLost(false, false);
    return true;
}

QString DeviceService::lostLinkReason()
{
    return QStringLiteral("cable unplugged?");
}

// Decides whether the device is gone and, if so, resets the cached flags and announces it.
// stoppedAnswering reports silence on a link that may still be open; otherwise the driver must say
// that it is lost or closed. The device object itself stays until destroyDevice.
bool DeviceService::checkDeviceLost(bool stoppedAnswering, bool restarting)
{
    if (!m_device)
        return false;
    if (!stoppedAnswering && !m_device->isLost() && m_device->isOpen())
        return false;
    // Read before the flags are reset below, because deviceLost has to say what was lost.
    const bool wasSimulated = m_simulated.load();
    // A driver that knows its connection is gone (port vanished, dropped)
    // names the cable even when the sweep also failed without a sign of life.
    const bool connectionGone = m_device->isLost() || !m_device->isOpen();
    const QString reason =
        stoppedAnswering && !connectionGone ? QStringLiteral("device stopped answering") : lostLinkReason();
    // All flags are reset before either signal goes out, so a receiver finds the service already
    // disconnected.
    m_connected.exchange(false);
    m_flashing.exchange(false);
    m_canUseDeviceCalibration.exchange(false);
    m_deviceCalibrationSent.exchange(false);
    m_simulated.exchange(false);
    m_twoPort.exchange(false);
    m_kind.exchange(DeviceKind::None);
    m_emptyResults = 0;
    // An expected restart is announced as such, with no warning and no deviceLost.
    if (restarting) {
        emit deviceRestarting(m_port);
        return true;
    }
    deviceServiceWarn(QStringLiteral("Device lost: it stopped answering (%1)").arg(reason));
    emit deviceLost(reason, m_port, wasSimulated);
    return true;
}

void DeviceService::applyDeviceCalibration(bool raw)
{
    // A raw sweep switches the device's calibration off whatever the user setting is. With the
    // setting on, a normal sweep followed by two raw ones sends on, then off, then nothing, as the
    // last value is remembered.
    const bool wanted = !raw && m_useDeviceCalibration.load();
    if (m_deviceCalibrationSent.load() && m_appliedDeviceCalibration.load() == wanted)
        return;
    // Every family is called, not just the first that matches, and needs an open m_device to act
    // on.
    for (const auto &family : std::as_const(m_setup.families))
        family->applyDeviceCalibration(*m_device, wanted);
    m_appliedDeviceCalibration.exchange(wanted);
    m_deviceCalibrationSent.exchange(true);
}

// The first family to refuse ends the check, and its message stays in *error. Without families
// every range passes. In a logarithmic sweep this runs once per segment, with that segment's own
// limits and point count.
bool DeviceService::checkSweepRange(double startHz, double stopHz, int points, QString *error)
{
    for (const auto &family : std::as_const(m_setup.families))
        if (!family->checkSweepRange(*m_device, startHz, stopHz, points, error))
            return false;
    return true;
}
