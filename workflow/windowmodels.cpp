#include "workflow/windowmodels.h"

#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/stimuluslimits.h"

WindowModels::WindowModels(DeviceService *service, MonotonicClock *clock, const SerialPortLister *ports,
                           UserPrompts *prompts, QObject *parent)
    : QObject(parent),
      service(service),
      session(clock),
      sweep(service, &stimulus, &connection, clock),
      calibration(service, &stimulus, &sweep, &connection, &profiles),
      measured(&sweep, &calibration),
      calSlots(&calibration, &profiles),
      settings(service, &stimulus, &calibration, prompts),
      connection(service, &profiles, &settings, &sweep, ports, clock),
      exports(&measured),
      markers(&display, &measured, &sweep, &stimulus, &calibration, service),
      limits(&display, &measured, &stimulus),
      analysis(&measured, &markers)
{
    // The read-outs of a published sweep, in their order: markers and their
    // tracking, the analysis text (at the selected marker), the limit test.
    connect(&measured, &MeasuredSweepModel::readoutDue, &markers, &Markers::readOut);
    connect(&measured, &MeasuredSweepModel::readoutDue, &analysis, &AnalysisModel::readOut);
    connect(&measured, &MeasuredSweepModel::readoutDue, &limits, &LimitLines::readOut);
    connect(this, &WindowModels::statusText, this, [this](const UiText &text) { m_statusLine = text; });
    connect(&sweep, &SweepControl::sweepTaken, &exports, &TraceExport::autoSaveSweep);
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

    connect(&connection, &DeviceConnection::deviceInfoChanged, &calibration,
            &CalibrationSession::refreshDeviceControls);
    connect(&connection, &DeviceConnection::connectedChanged, &calibration, &CalibrationSession::refreshDeviceControls);
    // A lost device takes its capture with it.
    connect(&connection, &DeviceConnection::deviceLostReported, &calibration, [this](const QString &reason) {
        calibration.cancelCapture(UiText::translated(QStringLiteral("Standard capture failed: {0}"), {reason}));
    });
    connect(&calibration, &CalibrationSession::statusText, this, &WindowModels::statusText);
    connect(&connection, &DeviceConnection::sweepLoopStopping, &calibration,
            [this] { calibration.cancelCapture(UiText()); });
    // The capture ends first, then the loop stops.
    connect(&connection, &DeviceConnection::sweepLoopStopping, &sweep, &SweepControl::stopSweeping);
    // A Fennix module plugged in later enables the electronic calibration.
    connect(&connection, &DeviceConnection::portsChanged, &calibration, &CalibrationSession::refreshDeviceControls);
    connect(&connection, &DeviceConnection::fennixPresenceChanged, &calibration,
            &CalibrationSession::refreshDeviceControls);
    // The trace rows offer S12 and S22 unless a one-direction device is open.
    auto offerTraceParams = [this] {
        display.rebuildTraceParams(this->service->isConnected(), this->service->isTwoPort());
    };
    connect(&connection, &DeviceConnection::connectedChanged, &display, offerTraceParams);
    connect(&connection, &DeviceConnection::deviceInfoChanged, &display, offerTraceParams);
    connect(&display, &DisplayModel::statusText, this, &WindowModels::statusText);
    // A trace edit changes what the read-outs show of the sweep on screen,
    // also when no sweep follows.
    connect(&display, &DisplayModel::readoutsChanged, this, &WindowModels::refreshTraceReadouts);
    connect(&session, &SessionState::statusText, this, &WindowModels::statusText);
    connect(&calSlots, &CalSlotStore::statusText, this, &WindowModels::statusText);
    // The table's Smith columns read out in the charts' mode.
    connect(&display, &DisplayModel::smithReadoutChanged, &markers, qOverload<>(&Markers::updateMarkerTable));
    // Each family has its own settings and stored calibration: the profile
    // model loads both into the models above, in this order.
    profiles.setParts({&calibration, &stimulus, &settings, &limits, &display, this, &markers, &analysis, &exports,
                       &session, &calSlots});
    if (prompts)
        setPrompts(prompts);
    if (ports)
        setPortLister(ports);
}

void WindowModels::setPrompts(UserPrompts *prompts)
{
    calibration.setPrompts(prompts);
    calSlots.setPrompts(prompts);
    display.setPrompts(prompts);
    exports.setPrompts(prompts);
    profiles.setPrompts(prompts);
}

void WindowModels::setPortLister(const SerialPortLister *lister)
{
    calibration.setPortLister(lister);
}

void WindowModels::refreshTraceReadouts()
{
    markers.updateTraceMarkers();
    limits.updateTraceReadout();
}

void WindowModels::applyProfile(const SettingsProfile &, bool)
{
    display.rebuildTraceParams(service && service->isConnected(), !service || service->isTwoPort());
}

void WindowModels::loadingFamily(DeviceKind family)
{
    // The incoming family's limits hold while its range is applied; the last
    // measurement is not its own.
    const bool open = service && service->isConnected();
    stimulus.refreshRangeLabels(stimulusLimitsFor(open, open ? service->deviceInfo() : DeviceInfo(), family));
    sweep.forgetLastMeasurement();
}

void WindowModels::familyReset()
{
    // The switches were set quietly; an open device that still delivers its
    // own calibration is told to stop, or its data would pass as raw.
    if (service && service->isConnected() && service->canUseDeviceCalibration())
        service->setUseDeviceCalibration(false);
    if (sweep.continuousMode())
        sweep.toggleContinuous(false);
}
