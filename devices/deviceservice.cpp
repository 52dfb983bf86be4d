#include "devices/deviceservice.h"

#include "core/logsink.h"
#include "devices/devicecapabilities.h"
#include "devices/devicefamily.h"
#include "devices/deviceservicetexts.h"
#include "devices/handoff.h"
#include "devices/keldor/keldorprotocol.h"
#include "devices/probe.h"
#include "devices/simulator/simulatordevice.h"
#include "devices/vnadevice.h"
#include "platform/usbbackend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

DeviceServiceSetup DeviceServiceSetup::standard()
{
    DeviceServiceSetup setup;
    setup.families = deviceFamilies();
    return setup;
}

DeviceService::DeviceService() : DeviceService(DeviceServiceSetup::standard())
{
}

DeviceService::DeviceService(DeviceServiceSetup setup)
    : m_thread(std::make_unique<QThread>()),
      m_ownerThread(QThread::currentThread()),
      m_setup(std::move(setup))
{
    m_setup.usb = usbBackendOr(m_setup.usb);
    if (!m_setup.probe) {
        UsbBackend *usb = m_setup.usb;
        m_setup.probe = [usb](const QString &port, QString *error) {
            return probeVnaDeviceWithClock(port, error, nullptr, usb);
        };
    }
    qRegisterMetaType<Screenshot>("Screenshot");
    qRegisterMetaType<QList<SweepPoint>>("QList<SweepPoint>");
    m_thread->setObjectName(QStringLiteral("vna-device"));
    moveToThread(m_thread.get());
    m_thread->start(QThread::InheritPriority);
}

UsbBackend *DeviceService::usbBackend() const
{
    return m_setup.usb;
}

DeviceService::~DeviceService()
{
    shutdown();
    // A shutdown made on the worker itself has only asked the thread to quit;
    // one made here has already spent the whole bound waiting.
    if (m_thread->isRunning() && !onWorker() && m_shutDownOnWorker.load())
        m_thread->wait(m_setup.workerStopMs);
    // A worker that could not be stopped may still use the driver, and a
    // running QThread must not be deleted: leave both.
    if (m_thread->isRunning()) {
        (void)m_device.release();
        (void)m_thread.release();
        return;
    }
    m_device.reset();
    m_thread.reset();
}

bool DeviceService::onWorker() const
{
    return QThread::currentThread() == m_thread.get();
}

// The request itself travels through a standard mutex (so that thread checkers
// see the hand-off); the posted event only says "run the next one".
void DeviceService::post(std::function<void()> body)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(body));
    }
    // Qt's own hand-over of the posted call is marked for the thread checker.
    QMetaObject::invokeMethod(this, HandedOver([this] { runQueued(); }), Qt::QueuedConnection);
}

void DeviceService::runQueued()
{
    std::function<void()> next;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return;
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    next();
}

template <typename Body>
void DeviceService::runBlocking(Body &&body)
{
    if (onWorker()) {
        body();
        return;
    }
    const bool timing = qEnvironmentVariableIsSet("PELORIX_LOG_TIMING");
    QElapsedTimer waited;
    waited.start();
    std::promise<void> done;
    post([&] {
        body();
        done.set_value();
    });
    done.get_future().wait();
    if (timing && waited.elapsed() > BlockingWaitReportMs)
        std::fprintf(stderr, "TIMING blocking wait: %lld ms\n", static_cast<long long>(waited.elapsed()));
}

// A blocking call on the open device. A device whose link went while it was
// idle is not asked; the call reports the loss instead, as a sweep would.
template <typename Body>
void DeviceService::runOnDevice(Body &&body)
{
    runBlocking([&] {
        if (!m_device || reportLostLink())
            return;
        body(*m_device);
        checkDeviceLost(false, false);
    });
}

// The same with the device's free-running sweep paused around the call.
template <typename Body>
void DeviceService::runPaused(Body &&body)
{
    runOnDevice([&](VnaDevice &device) {
        device.pauseDeviceSweep();
        body(device);
        device.resumeDeviceSweep();
    });
}

// ---- queued requests -------------------------------------------------------

void DeviceService::openDevice(const QStringList &candidates)
{
    if (m_shutDown.load())
        return;
    m_connected.exchange(false);
    post([this, candidates] {
        if (!m_shutDown.load())
            openImpl(candidates);
    });
}

void DeviceService::connectSimulator(int dut, bool twoPort)
{
    if (m_shutDown.load())
        return;
    m_connected.exchange(false);
    post([this, dut, twoPort] {
        if (!m_shutDown.load())
            simulatorImpl(dut, twoPort);
    });
}

void DeviceService::disconnectDevice()
{
    if (m_shutDown.load())
        return;
    m_currentSweepId.exchange(0);
    m_flashing.exchange(false);
    m_canUseDeviceCalibration.exchange(false);
    m_connected.exchange(false);
    m_simulated.exchange(false);
    post([this] {
        if (!m_shutDown.load())
            closeImpl();
    });
}

void DeviceService::resumeDeviceSweep()
{
    if (m_shutDown.load())
        return;
    post([this] {
        if (!m_shutDown.load() && m_device && m_device->isOpen())
            m_device->resumeDeviceSweep();
    });
}

void DeviceService::requestScreenshot()
{
    if (m_shutDown.load())
        return;
    post([this] {
        if (!m_shutDown.load())
            screenshotImpl();
    });
}

qulonglong DeviceService::requestSweep(const SweepRequest &request, qulonglong id)
{
    if (m_shutDown.load())
        return 0;
    m_currentSweepId.exchange(id);
    post([this, request, id] {
        if (m_shutDown.load() || m_currentSweepId.load() != id)
            return;
        QString error;
        const QList<SweepPoint> points = sweepImpl(request, &error, id);
        if (m_shutDown.load() || m_currentSweepId.load() != id)
            return;
        refreshDeviceState();
        emit sweepFinished(id, points, error);
    });
    return id;
}

void DeviceService::requestFlash(const QByteArray &image)
{
    // Refused before the flag is touched, so nothing is left set after shutdown.
    if (m_shutDown.load()) {
        emit flashFinished(false, DeviceServiceText::shutDown());
        return;
    }
    if (m_flashing.exchange(true)) {
        emit flashFinished(false, QStringLiteral("A firmware update is already running."));
        return;
    }
    post([this, image] { flashImpl(image); });
}

// ---- blocking calls --------------------------------------------------------
// After shutdown the worker has stopped: a blocking post would never return,
// so every blocking call answers at once.

QList<SweepPoint> DeviceService::sweep(const SweepRequest &request, QString *error)
{
    if (m_shutDown.load()) {
        if (error)
            *error = DeviceServiceText::shutDown();
        return {};
    }
    QList<SweepPoint> points;
    QString message;
    runBlocking([&] { points = sweepImpl(request, &message, 0); });
    if (error)
        *error = message;
    return points;
}

double DeviceService::batteryVoltage()
{
    double volts = 0.0;
    if (m_shutDown.load())
        return volts;
    // The driver is asked even on a vanished port: its answer is returned,
    // and the loss reported after it.
    runBlocking([&] {
        if (!m_device)
            return;
        m_device->pauseDeviceSweep();
        volts = m_device->batteryVoltage();
        m_device->resumeDeviceSweep();
        checkDeviceLost(false, false);
    });
    return volts;
}

void DeviceService::setIfAverage(int count)
{
    if (m_shutDown.load())
        return;
    runPaused([&](VnaDevice &device) { device.setIfAverage(count); });
}

void DeviceService::setIfBandwidth(int hz)
{
    if (m_shutDown.load())
        return;
    // The cache follows at once: a sweep finishing meanwhile must not show
    // the bandwidth the device no longer uses.
    runPaused([&](VnaDevice &device) {
        device.setIfBandwidth(hz);
        cacheIfBandwidth(device);
    });
}

bool DeviceService::syncDeviceClock(qint64 secsSinceEpoch, QString *error)
{
    bool ok = false;
    QString message = DeviceServiceText::notConnected();
    if (!m_shutDown.load()) {
        runPaused([&](VnaDevice &device) {
            message.clear();
            ok = device.setClock(secsSinceEpoch, &message);
        });
    }
    if (error)
        *error = message;
    return ok;
}

void DeviceService::setSimulatorDut(int dut)
{
    if (m_shutDown.load())
        return;
    runBlocking([&] {
        auto *sim = dynamic_cast<SimulatorVna *>(m_device.get());
        if (!sim)
            return;
        sim->setDutModel(dut);
        m_twoPort.exchange(sim->isTwoPort());
        m_simulatorDut.exchange(sim->dutModel());
    });
}

void DeviceService::setSimulatorReplay(const QList<SweepPoint> &points, bool twoPort)
{
    if (m_shutDown.load())
        return;
    runBlocking([&] {
        auto *sim = dynamic_cast<SimulatorVna *>(m_device.get());
        if (!sim)
            return;
        sim->setReplay(points, twoPort);
        m_twoPort.exchange(sim->isTwoPort());
        m_simulatorDut.exchange(sim->dutModel());
    });
}

void DeviceService::applySettings(const DeviceSettingsRequest &request)
{
    if (m_shutDown.load())
        return;
    runOnDevice([&](VnaDevice &device) {
        for (const auto &family : std::as_const(m_setup.families)) {
            double applied = request.powerDbm.value_or(0.0);
            if (family->applySettings(device, request, &applied)) {
                if (request.powerDbm)
                    m_sourcePowerDbm.exchange(applied);
                return;
            }
        }
    });
}

void DeviceService::waitForRequests()
{
    if (m_shutDown.load())
        return;
    runBlocking([] {});
}

void DeviceService::shutdown()
{
    if (m_shutDown.exchange(true))
        return;
    // From here on the cancel check answers true, so a streaming sweep stops
    // at its next poll; the release queues behind whatever is running.
    if (onWorker()) {
        m_shutDownOnWorker.exchange(true);
        releaseImpl();
        m_thread->quit();
        return;
    }
    if (m_thread->isRunning()) {
        QDeadlineTimer deadline(m_setup.workerStopMs);
        QThread *owner = m_ownerThread;
        // The worker only releases; the quit comes from here once post() has
        // returned. A thread that quit from inside the posted call could end,
        // and free its event dispatcher, while post() was still waking it.
        auto released = std::make_shared<std::promise<void>>();
        std::future<void> releasedDone = released->get_future();
        post([this, owner, released] {
            releaseImpl();
            moveToThread(owner); // so that the owner may delete it once the worker ended
            handOffRelease(this);
            released->set_value();
        });
        bool stopped = true;
        if (deadline.isForever())
            releasedDone.wait();
        else
            stopped =
                releasedDone.wait_for(std::chrono::milliseconds(deadline.remainingTime())) == std::future_status::ready;
        if (stopped) {
            m_thread->quit();
            stopped = m_thread->wait(deadline);
        }
        if (stopped) {
            handOffAcquire(this);
        } else {
            deviceServiceWarn(QStringLiteral("Device worker did not stop in time; terminating it"));
            m_thread->terminate();
            m_thread->wait(m_setup.terminateWaitMs);
        }
    }
    m_flashing.exchange(false);
    m_connected.exchange(false);
}

// ---- cached state ----------------------------------------------------------

qulonglong DeviceService::nextSweepId()
{
    return ++m_sweepIdCounter;
}

DeviceInfo DeviceService::deviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
}

DeviceCapabilities DeviceService::capabilities() const
{
    if (!m_connected.load())
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.capabilities;
}

QString DeviceService::serialNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

QList<int> DeviceService::ifBandwidthOptions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ifBandwidths;
}

TransportStats DeviceService::transportStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

bool DeviceService::isInUpdateMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected.load() && m_info.maxPoints == 0;
}

std::optional<std::pair<quint16, quint16>> DeviceService::protocolMismatch() const
{
    const int protocol = m_deviceProtocol.load();
    if (!m_connected.load() || m_kind.load() != DeviceKind::Keldor || protocol < 0 || protocol == keldor::kHostProtocol)
        return std::nullopt;
    return std::make_pair(quint16(protocol), quint16(keldor::kHostProtocol));
}
