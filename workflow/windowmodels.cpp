#include "workflow/windowmodels.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, const SerialPortLister *ports,
                           UserPrompts *prompts, QObject *parent)
    : QObject(parent),
      service(service),
      settings(service, &stimulus, &calibration, prompts),
      connection(service, &profiles, &settings, ports),
      sweep(service, &stimulus, &connection, clock)
{
    connection.attachSweepControl(&sweep);
    connect(&connection, &DeviceConnection::deviceInfoChanged, this,
            [this] { stimulus.refreshRangeLabels(connection.stimulusLimits()); });
    connect(&connection, &DeviceConnection::sweepWanted, this, [this](bool continuous) {
        if (continuous)
            sweep.toggleContinuous(true);
        else
            sweep.runSweep();
    });
    connect(&connection, &DeviceConnection::chartsDue, &sweep, &SweepControl::plotsDue);
    connect(&settings, &DeviceSettings::sweepOnceWanted, &sweep, &SweepControl::runSweep);
    connect(&profiles, &ProfileModel::profileChanged, this,
            [this] { stimulus.refreshRangeLabels(connection.stimulusLimits()); });
    connect(&sweep, &SweepControl::deviceInfoDue, &connection, &DeviceConnection::updateDeviceInfo);
    connect(&stimulus, &StimulusModel::edited, &sweep, &SweepControl::restartAfterEdit);
    connect(&stimulus, &StimulusModel::logAxisRequested, &display, &DisplayModel::setLogX);
    connect(&connection, &DeviceConnection::statusText, this, &WindowModels::statusText);
    connect(&settings, &DeviceSettings::statusText, this, &WindowModels::statusText);
    connect(&sweep, &SweepControl::statusText, this, &WindowModels::statusText);
}
