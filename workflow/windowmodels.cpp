#include "workflow/windowmodels.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, QObject *parent)
    : QObject(parent), service(service), connection(service, &profiles), sweep(service, &stimulus, &connection, clock),
      markers(&display, &sweep, &stimulus, &calibration, service),
      limits(&display, &sweep, &stimulus, &calibration),
      analysis(&sweep, &calibration, &markers)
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
    // The table's Smith columns read out in the charts' mode.
    connect(&display, &DisplayModel::smithReadoutChanged, &markers, qOverload<>(&Markers::updateMarkerTable));
}

void WindowModels::refreshReadouts(const QList<SweepPoint> &points)
{
    markers.updateTraceMarkers(points);
    analysis.updateAnalysis(points);
    limits.updateTraceReadout(points);
}
