// The window's models, built over one device service and wired to each other
// as the window needs them: the program's MainWindow and the workflow tests
// build the same set. GUI thread.
#pragma once

#include "workflow/calibrationsession.h"
#include "workflow/deviceconnection.h"
#include "workflow/devicesettings.h"
#include "workflow/displaymodel.h"
#include "workflow/profilemodel.h"
#include "workflow/sessionstate.h"
#include "workflow/stimulusmodel.h"
#include "workflow/sweepcontrol.h"

#include <QObject>

class DeviceService;
class MonotonicClock;
class SerialPortLister;
class UserPrompts;

class WindowModels : public QObject {
    Q_OBJECT

public:
    // The service, the port list and the prompts must outlive the models.
    // Null clock: the system clock; null ports: the system's serial ports;
    // null prompts: every question declined.
    explicit WindowModels(DeviceService *service, MonotonicClock *clock = nullptr,
                          const SerialPortLister *ports = nullptr, UserPrompts *prompts = nullptr,
                          QObject *parent = nullptr);

    DeviceService *const service;
    ProfileModel profiles;
    StimulusModel stimulus;
    CalibrationSession calibration;
    DisplayModel display;
    SessionState session;
    DeviceSettings settings;
    DeviceConnection connection;
    SweepControl sweep;

signals:
    // The status line of the Device page.
    void statusText(const QString &text);
};
