// A DeviceService whose probe opens a ScriptedVnaDevice on the port "dev"
// (every other name fails with "No answer on <name>"), with a recording device
// family, and the service's signals collected on the test thread.
#pragma once

#include "devices/devicefamily.h"
#include "devices/deviceservice.h"
#include "tests/support/scriptedvnadevice.h"
#include "tests/support/serviceevents.h"

#include <QStringList>
#include <memory>
#include <mutex>

// Records the family calls the service makes and answers as scripted.
class RecordingFamily : public DeviceFamily {
public:
    bool canUseDeviceCalibration(VnaDevice &device) override;
    void applyDeviceCalibration(VnaDevice &device, bool wanted) override;
    bool checkSweepRange(VnaDevice &device, double startHz, double stopHz, int points, QString *error) override;
    FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                               const FlashPercent &progress, QString *error) override;
    // Keldor answers, given only for a driver whose kind is Keldor.
    bool readStatus(VnaDevice &device, double *powerDbm, double *temperatureC) override;
    int deviceProtocol(VnaDevice &device) override;
    bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedDbm) override;

    std::atomic<bool> canCalibrate{false};
    std::atomic<bool> refuseRanges{false};
    std::atomic<int> flashOutcome{int(FlashOutcome::NotHandled)};
    std::atomic<bool> closeOnFlash{false};
    std::atomic<int> protocol{14};
    std::atomic<double> powerDbm{-10.0};
    std::atomic<double> temperatureC{-1000.0};
    std::atomic<double> maxPowerDbm{0.0}; // applySettings clamps the power to it
    std::shared_ptr<DeviceScript> script;
    // Runs on the worker when a driver has just opened (set it before opening).
    std::function<void()> onOpened;

    QList<bool> calibrationCalls() const;
    QStringList log() const;

private:
    mutable std::mutex m_mutex;
    QList<bool> m_calibration;
    QStringList m_log;
};

class ScriptedService {
public:
    explicit ScriptedService(DeviceServiceSetup setup = {});
    ~ScriptedService();

    // Opens the scripted device and waits for the service to report it.
    bool connectDevice();
    // Waits until the service has reported n finished sweeps.
    bool waitFinished(int n, int timeoutMs = 5000);

    std::shared_ptr<DeviceScript> script = std::make_shared<DeviceScript>();
    std::shared_ptr<RecordingFamily> family = std::make_shared<RecordingFamily>();
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<ServiceEvents> events;
    QStringList probed() const;

private:
    std::shared_ptr<std::mutex> m_probeMutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> m_probed = std::make_shared<QStringList>();
};
