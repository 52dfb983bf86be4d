// The window's models, built over one device service and wired to each other
// as the window needs them: the program's MainWindow and the workflow tests
// build the same set. GUI thread.
#pragma once

#include "workflow/models/analysis.h"
#include "workflow/models/calibrationsession.h"
#include "workflow/models/calslotstore.h"
#include "workflow/models/deviceconnection.h"
#include "workflow/models/devicesettings.h"
#include "workflow/models/displaymodel.h"
#include "workflow/models/limitlines.h"
#include "workflow/models/markers.h"
#include "workflow/models/measuredsweep.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/sessionstate.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/models/sweepcontrol.h"
#include "workflow/models/traceexport.h"
#include "workflow/models/uichoices.h"

#include <QObject>

class DeviceService;
class MonotonicClock;
class SerialPortLister;
class UserPrompts;

class WindowModels : public QObject, public ProfilePart {
    Q_OBJECT

public:
    // The service, the port list and the prompts must outlive the models.
    // Null clock: the system clock; null ports: the system's serial ports;
    // null prompts: every question declined.
    explicit WindowModels(DeviceService *service, MonotonicClock *clock = nullptr,
                          const SerialPortLister *ports = nullptr, UserPrompts *prompts = nullptr,
                          QObject *parent = nullptr);

    // How the models ask the user; without prompts every choice is cancelled.
    void setPrompts(UserPrompts *prompts);
    // Where Fennix modules are listed; null: the system's port list.
    void setPortLister(const SerialPortLister *lister);

    DeviceService *const service;
    // Keeps only the connection's address: a reset asks it for the family.
    ProfileModel profiles{&connection};
    StimulusModel stimulus;
    DisplayModel display;
    SessionState session;
    UiChoices choices{&session, &profiles};
    // In this order: each is built after what its constructor reaches. The
    // sweep loop and the calibration only keep the connection's address (they
    // ask it whether a device is open); the connection lists the ports (and
    // so reaches the settings and the calibration) as it is built.
    SweepControl sweep;
    CalibrationSession calibration;
    // The sweep as measured and shown, which the exports, the read-outs and
    // the charts take.
    MeasuredSweepModel measured;
    CalSlotStore calSlots;
    DeviceSettings settings;
    DeviceConnection connection;
    TraceExport exports;
    Markers markers;
    LimitLines limits;
    AnalysisModel analysis;

    // The read-outs of the sweep on screen after a trace edit: markers (and
    // their tracking on the edited trace), then the limit test.
    void refreshTraceReadouts();
    // The last status line said, for a Device page built after it; empty
    // while none was said. Untranslated: the page translates what it shows.
    const UiText &statusLine() const { return m_statusLine; }

    // What a profile does across the models and the service: the trace
    // parameters the open device offers, the incoming family's limits and
    // its fresh measurement, and the device and the sweep after a reset.
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void loadingFamily(DeviceKind family) override;
    void familyReset() override;

signals:
    // The status line of the Device page.
    void statusText(const UiText &text);

private:
    UiText m_statusLine;
};
