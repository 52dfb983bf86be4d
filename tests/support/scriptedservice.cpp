/*
 * Wires a DeviceService to a probe and a device family that both work on one shared DeviceScript.
 * The test sets the script and the family's atomics, the service calls the probe and the family,
 * and what they saw is kept under mutexes for the test to read. Results come back through the
 * events object, whose lists connectDevice and waitFinished poll while the event loop runs.
 */
#include "tests/support/scriptedservice.h"

#include <QCoreApplication>
#include <QTest>
#include <mutex>

bool RecordingFamily::canUseDeviceCalibration(VnaDevice &)
{
    // The hook runs before canCalibrate is read, so it can still change this answer.
    if (onOpened)
        onOpened();
    return canCalibrate.load();
}

void RecordingFamily::applyDeviceCalibration(VnaDevice &, bool wanted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calibration.append(wanted);
}

bool RecordingFamily::checkSweepRange(VnaDevice &, double startHz, double stopHz, int points, QString *error)
{
    if (!refuseRanges.load())
        return true;
    *error = QStringLiteral("Range %1-%2 (%3) refused").arg(startHz).arg(stopHz).arg(points);
    return false;
}

DeviceFamily::FlashOutcome RecordingFamily::flashFirmware(VnaDevice &, const QByteArray &image, bool inBootloader,
                                                          const FlashPercent &progress, QString *error)
{
    const auto outcome = FlashOutcome(flashOutcome.load());
    // Returns before anything is logged or any progress is reported, so the log holds only flashes
    // the family took on.
    if (outcome == FlashOutcome::NotHandled)
        return outcome;
    {
        // The lock ends with this block, before the progress callback runs, so a callback may read
        // log() without a deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.append(QStringLiteral("flash %1 bytes, bootloader %2").arg(image.size()).arg(inBootloader));
    }
    progress(50);
    progress(100);
    if (closeOnFlash.load() && script)
        script->open.store(false);
    if (outcome == FlashOutcome::Failed)
        *error = QStringLiteral("Flash refused");
    return outcome;
}

bool RecordingFamily::readStatus(VnaDevice &device, double *power, double *temperature)
{
    if (!device.isKeldor())
        return false;
    *power = powerDbm.load();
    *temperature = temperatureC.load();
    return true;
}

int RecordingFamily::deviceProtocol(VnaDevice &device)
{
    return device.isKeldor() ? protocol.load() : -1;
}

bool RecordingFamily::applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *applied)
{
    if (!device.isKeldor())
        return false;
    // With a maximum of 0, a request for 5 dBm stores and reports 0, and one for -20 stays -20. A
    // request without a power leaves *applied untouched and still succeeds.
    if (request.powerDbm) {
        powerDbm = qMin(*request.powerDbm, maxPowerDbm.load());
        *applied = powerDbm.load();
    }
    return true;
}

QList<bool> RecordingFamily::calibrationCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calibration;
}

QStringList RecordingFamily::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

ScriptedService::ScriptedService(DeviceServiceSetup setup)
{
    family->script = script;
    // The probe captures shared pointers by value instead of this, so its script, mutex and list
    // live as long as the probe does.
    auto script_ = script;
    auto mutex = m_probeMutex;
    auto probed_ = m_probed;
    setup.probe = [script_, mutex, probed_](const QString &port, QString *error) -> std::unique_ptr<VnaDevice> {
        {
            std::lock_guard<std::mutex> lock(*mutex);
            // The name is noted before it is checked, so refused ports are listed too.
            probed_->append(port);
        }
        if (port != QLatin1String("dev")) {
            *error = QStringLiteral("No answer on %1").arg(port);
            return nullptr;
        }
        auto device = std::make_unique<ScriptedVnaDevice>(script_);
        device->open(port, error);
        return device;
    };
    setup.families = {family};
    service = std::make_unique<DeviceService>(std::move(setup));
    events = std::make_unique<ServiceEvents>(service.get());
}

ScriptedService::~ScriptedService()
{
    // Signals sent during the shutdown still find the events object alive; the members' own
    // destruction order would delete it before the service.
    service->shutdown();
    service.reset();
    events.reset();
}

bool ScriptedService::connectDevice()
{
    // Counted before the request, so that the report of an earlier open doesn't end the wait.
    const int before = events->opened().size();
    service->openDevice({QStringLiteral("dev")});
    if (!QTest::qWaitFor([&] { return events->opened().size() > before; }, 5000))
        return false;
    // Whatever else listens to the open (the window's models) hears of it
    // from the same emission: deliver those posted calls too.
    QCoreApplication::sendPostedEvents();
    return events->opened().last().ok;
}

bool ScriptedService::waitFinished(int n, int timeoutMs)
{
    // n is compared with the whole list, so sweeps that finished before this call count as well.
    return QTest::qWaitFor([&] { return events->finished().size() >= n; }, timeoutMs);
}

QStringList ScriptedService::probed() const
{
    std::lock_guard<std::mutex> lock(*m_probeMutex);
    return *m_probed;
}
