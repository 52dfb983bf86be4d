#include "workflow/windowmodels.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, QObject *parent)
    : QObject(parent), service(service), connection(service, &profiles), sweep(service, &stimulus, &connection, clock),
      exports(&sweep, &calibration)
{
    connect(&sweep, &SweepControl::sweepTaken, &exports, &TraceExport::autoSaveSweep);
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
}
