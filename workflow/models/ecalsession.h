// One electronic calibration with a Fennix module, without widgets: the
// module's link, its coefficient sets, and the run on the sweep grid the
// session was made with. The module lives on a thread of the session's own,
// where every module call and every calibration sweep blocks; the session
// answers on the GUI thread through its signals, and each step the run
// reports is shown there before the run moves on. After every run the
// module's relays are released and a Keldor's source power comes back.
// Made and used on the GUI thread; deleting it stops a run and waits for it.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/ecalrun.h"
#include "core/sweeprequest.h"
#include "i18n/uitext.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DeviceService;
class MonotonicClock;
class QThread;
class SerialPortLister;

class EcalSession : public QObject {
    Q_OBJECT

public:
    // The service must outlive the session. `ports` lists the modules (null:
    // the system's list); `clock` serves the run's and the module's waits
    // (null: the system clock). A Keldor open now makes the run two-port.
    EcalSession(DeviceService *service, double startHz, double stopHz, int points,
                const SerialPortLister *ports = nullptr, MonotonicClock *clock = nullptr, QObject *parent = nullptr);
    ~EcalSession() override;

    // Every calibration sweep: linear, one pass, the device's own calibration off.
    static SweepRequest sweepRequest(double startHz, double stopHz, int points);

    // The serial ports with a module's USB identity, sorted.
    QStringList modulePorts() const;

    // Two-port with a Keldor, whose source power the run sets.
    bool twoPort() const { return m_twoPort; }
    double minPowerDbm() const { return m_minPowerDbm; }
    double maxPowerDbm() const { return m_maxPowerDbm; }
    double powerDbm() const;

    // A module call or a run is on its way.
    bool busy() const { return m_busy; }
    bool moduleConnected() const { return m_connected; }
    const QString &identity() const { return m_identity; }

    // The result of the last successful run.
    const CalSlot &calibration() const { return m_calibration; }
    const std::optional<TwelveTermCal> &twelveTerm() const { return m_twelveTerm; }

    // Ignored while busy. Answered by moduleConnectFinished.
    void connectModule(const QString &port);
    // Closes the link at once (on the module's thread, before anything asked later).
    void disconnectModule();
    // Answered by setsListed or setsFailed; nothing when no module is connected.
    void refreshSets();
    // Starts a run with the module's coefficient set and ports and the
    // Keldor's power for its sweeps; false, with the reason (untranslated),
    // when it cannot start. Answered by steps and then runFinished.
    bool run(const QString &coefficientSet, int port1, int port2, double powerDbm, QString *refusal);

signals:
    void moduleConnectFinished(bool ok, const QString &port, const QString &error);
    void setsListed(const QStringList &sets);
    void setsFailed(const QString &error);
    // What the run does now and how far it is, untranslated.
    void step(const ecal::StepText &text, int percent);
    // `ok`: calibration() and twelveTerm() hold the result. Otherwise
    // `failure`, a record the view translates, says why.
    void runFinished(bool ok, const UiText &failure);
    // The module's link opened or closed.
    void moduleConnectedChanged(bool connected);

private:
    class Gate;
    // Runs `body` on the module's thread.
    void post(std::function<void()> body);
    // Runs `body` on this object's (the GUI) thread, unless the session went first.
    void answer(std::function<void()> body);
    void showStep(const ecal::StepText &text, int percent);
    void runOnModuleThread(const ecal::Request &request, double powerDbm, const QString &lost);
    void finishRun(bool ok, const CalSlot &slot, const std::optional<TwelveTermCal> &twelveTerm, const UiText &failure,
                   bool linkOpen);

    DeviceService *m_service;
    double m_startHz;
    double m_stopHz;
    int m_points;
    const SerialPortLister *m_ports;
    MonotonicClock *m_clock;
    bool m_twoPort = false;
    double m_minPowerDbm = 0.0;
    double m_maxPowerDbm = 0.0;

    bool m_busy = false;
    bool m_connected = false;
    QString m_identity;
    CalSlot m_calibration;
    std::optional<TwelveTermCal> m_twelveTerm;

    // Used on the module's thread only.
    std::unique_ptr<FennixModule> m_module;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_threadContext; // lives on m_thread
    std::unique_ptr<Gate> m_gate;
    std::atomic<bool> m_stopping{false};
};
