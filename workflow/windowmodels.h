// The window's models, built over one device service and wired to each other
// as the window needs them: the program's MainWindow and the workflow tests
// build the same set. GUI thread.
#pragma once

#include "workflow/calibrationsession.h"
#include "workflow/calslotstore.h"
#include "workflow/deviceconnection.h"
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
    // The service must outlive the models; null clock: the system clock.
    explicit WindowModels(DeviceService *service, MonotonicClock *clock = nullptr, QObject *parent = nullptr);

    // How the models ask the user; without prompts every choice is cancelled.
    void setPrompts(UserPrompts *prompts);
    // Where Fennix modules are listed; null: the system's port list.
    void setPortLister(const SerialPortLister *lister);

    DeviceService *const service;
    ProfileModel profiles;
    StimulusModel stimulus;
    DisplayModel display;
    SessionState session;
    DeviceConnection connection;
    SweepControl sweep;
    CalibrationSession calibration;
    CalSlotStore calSlots;

signals:
    // The status line of the Device page.
    void statusText(const QString &text);
};
