#include "tests/support/scriptedservice.h"

#include <QMutexLocker>
#include <QTest>

bool RecordingFamily::canUseDeviceCalibration(VnaDevice &)
{
    return canCalibrate.load();
}

void RecordingFamily::applyDeviceCalibration(VnaDevice &, bool wanted)
{
    QMutexLocker lock(&m_mutex);
    m_calibration.append(wanted);
}

bool RecordingFamily::checkSweepRange(VnaDevice &, double startHz, double stopHz, int points,
                                      QString *error)
{
    if (!refuseRanges.load())
        return true;
    *error = QStringLiteral("Range %1-%2 (%3) refused").arg(startHz).arg(stopHz).arg(points);
    return false;
}

DeviceFamily::FlashOutcome RecordingFamily::flashFirmware(VnaDevice &, const QByteArray &image,
                                                          bool inBootloader,
                                                          const FlashPercent &progress, QString *error)
{
    const auto outcome = FlashOutcome(flashOutcome.load());
    if (outcome == FlashOutcome::NotHandled)
        return outcome;
    {
        QMutexLocker lock(&m_mutex);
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

QList<bool> RecordingFamily::calibrationCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calibration;
}

QStringList RecordingFamily::log() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

ScriptedService::ScriptedService(DeviceServiceSetup setup)
{
    family->script = script;
    auto script_ = script;
    auto mutex = m_probeMutex;
    auto probed_ = m_probed;
    setup.probe = [script_, mutex, probed_](const QString &port, QString *error) -> std::unique_ptr<VnaDevice> {
        {
            QMutexLocker lock(mutex.get());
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
    service->shutdown();
    service.reset();
    events.reset();
}

bool ScriptedService::connectDevice()
{
    const int before = events->opened.size();
    service->openDevice({QStringLiteral("dev")});
    if (!QTest::qWaitFor([&] { return events->opened.size() > before; }, 5000))
        return false;
    return events->opened.last().ok;
}

bool ScriptedService::waitFinished(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return events->finished.size() >= n; }, timeoutMs);
}

QStringList ScriptedService::probed() const
{
    QMutexLocker lock(m_probeMutex.get());
    return *m_probed;
}
