#include "workflow/windowmodels.h"

#include "devices/deviceservice.h"
#include "i18n/uitr.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, QObject *parent)
    : QObject(parent),
      service(service),
      connection(service, &profiles),
      sweep(service, &stimulus, &connection, clock),
      calibration(service, &stimulus, &sweep, &connection, &profiles),
      calSlots(&calibration, &profiles)
{
    connect(&connection, &DeviceConnection::deviceInfoChanged, this,
            [this] { stimulus.refreshRangeLabels(connection.stimulusLimits()); });
    connect(&connection, &DeviceConnection::sweepWanted, this, [this](bool continuous) {
        if (continuous)
            sweep.toggleContinuous(true);
        else
            sweep.runSweep();
    });
    connect(&profiles, &ProfileModel::profileChanged, this,
            [this] { stimulus.refreshRangeLabels(connection.stimulusLimits()); });
    connect(&sweep, &SweepControl::deviceInfoDue, &connection, &DeviceConnection::updateDeviceInfo);
    connect(&stimulus, &StimulusModel::edited, &sweep, &SweepControl::restartAfterEdit);
    connect(&stimulus, &StimulusModel::logAxisRequested, &display, &DisplayModel::setLogX);
    connect(&connection, &DeviceConnection::statusText, this, &WindowModels::statusText);
    connect(&sweep, &SweepControl::statusText, this, &WindowModels::statusText);

    // Each family has its own stored calibration.
    connect(&profiles, &ProfileModel::profileChanged, &calibration, &CalibrationSession::restoreActiveCalibration);
    connect(&connection, &DeviceConnection::deviceInfoChanged, &calibration,
            &CalibrationSession::refreshDeviceControls);
    connect(&connection, &DeviceConnection::connectedChanged, &calibration, &CalibrationSession::refreshDeviceControls);
    // A lost device takes its capture with it.
    connect(service, &DeviceService::deviceLost, &calibration, [this](const QString &reason) {
        calibration.cancelCapture(uiTrArgs(QStringLiteral("Standard capture failed: {0}"), {reason}));
    });
    connect(&calibration, &CalibrationSession::statusText, this, &WindowModels::statusText);
}

void WindowModels::setPrompts(UserPrompts *prompts)
{
    calibration.setPrompts(prompts);
    calSlots.setPrompts(prompts);
}

void WindowModels::setPortLister(const SerialPortLister *lister)
{
    calibration.setPortLister(lister);
}
