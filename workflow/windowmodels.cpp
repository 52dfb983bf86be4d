#include "workflow/windowmodels.h"

#include "devices/deviceservice.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, QObject *parent)
    : QObject(parent), service(service), connection(service, &profiles), sweep(service, &stimulus, &connection, clock)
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

    // The trace rows offer S12 and S22 unless a one-direction device is open.
    auto offerTraceParams = [this] {
        display.rebuildTraceParams(this->service->isConnected(), this->service->isTwoPort());
    };
    connect(&connection, &DeviceConnection::connectedChanged, &display, offerTraceParams);
    connect(&connection, &DeviceConnection::deviceInfoChanged, &display, offerTraceParams);
    connect(&display, &DisplayModel::statusText, this, &WindowModels::statusText);
}
