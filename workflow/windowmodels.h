// The window's models, built over one device service and wired to each other
// as the window needs them: the program's MainWindow and the workflow tests
// build the same set. GUI thread.
#pragma once

#include "workflow/analysis.h"
#include "workflow/calibrationsession.h"
#include "workflow/deviceconnection.h"
#include "workflow/displaymodel.h"
#include "workflow/limitlines.h"
#include "workflow/markers.h"
#include "workflow/profilemodel.h"
#include "workflow/sessionstate.h"
#include "workflow/stimulusmodel.h"
#include "workflow/sweepcontrol.h"

#include <QObject>

class DeviceService;
class MonotonicClock;

class WindowModels : public QObject {
    Q_OBJECT

public:
    // The service must outlive the models; null clock: the system clock.
    explicit WindowModels(DeviceService *service, MonotonicClock *clock = nullptr, QObject *parent = nullptr);

    DeviceService *const service;
    ProfileModel profiles;
    StimulusModel stimulus;
    CalibrationSession calibration;
    DisplayModel display;
    SessionState session;
    DeviceConnection connection;
    SweepControl sweep;
    Markers markers;
    LimitLines limits;
    AnalysisModel analysis;

    // The read-outs of one displayed sweep, in their order: markers and their
    // tracking, the analysis text, the limit test.
    void refreshReadouts(const QList<SweepPoint> &sweep);

signals:
    // The status line of the Device page.
    void statusText(const QString &text);
};
