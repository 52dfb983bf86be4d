#include "workflow/models/ecalsession.h"

#include "calibration/fennixmodule.h"
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "devices/handoff.h"
#include "i18n/uitr.h"

#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace {

const char *const analyserLostText = "The VNA disconnected during the calibration.";

// A two-port run measures both ports at a source power of its own, so it
// needs a two-port device whose power is a level in dBm.
bool twoPortRun(const DeviceService &service)
{
    const DeviceCapabilities caps = service.capabilities();
    return caps.twoPort && caps.power == PowerControl::Dbm;
}

DeviceSettingsRequest powerRequest(double dbm)
{
    DeviceSettingsRequest request;
    request.powerDbm = dbm;
    return request;
}

} // namespace

// Holds the run at each step it reports until the GUI thread has shown it,
// so that what the window does at a step (the analyser unplugged, the dialog
// closed) meets the run where that step stands. Stopping lets every wait go.
class EcalSession::Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open || m_stopped; });
        m_open = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_stopped = false;
};

EcalSession::EcalSession(DeviceService *service, double startHz, double stopHz, int points,
                         const SerialPortLister *ports, MonotonicClock *clock, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_startHz(startHz),
      m_stopHz(stopHz),
      m_points(points),
      m_ports(ports),
      m_clock(clock),
      m_thread(std::make_unique<QThread>()),
      m_threadContext(std::make_unique<QObject>()),
      m_gate(std::make_unique<Gate>())
{
    m_twoPort = twoPortRun(*m_service);
    if (m_twoPort) {
        const DeviceInfo info = m_service->deviceInfo();
        m_minPowerDbm = info.minPowerDbm;
        m_maxPowerDbm = info.maxPowerDbm;
    }
    m_thread->setObjectName(QStringLiteral("fennix"));
    m_threadContext->moveToThread(m_thread.get());
    m_thread->start();
    // The module's serial port belongs to the thread that uses it.
    post([this] {
        m_module = std::make_unique<FennixModule>();
        m_module->clock = m_clock;
    });
}

EcalSession::~EcalSession()
{
    // A run still going fails its next sweep and ends as a run ends.
    m_stopping.store(true);
    m_gate->stop();
    post([this] {
        m_module.reset();
        handOffRelease(&m_module);
    });
    m_thread->quit();
    m_thread->wait();
    // The join is Qt's own; what the thread did before it counts as done.
    handOffAcquire(&m_module);
}

SweepRequest EcalSession::sweepRequest(double startHz, double stopHz, int points)
{
    SweepRequest r;
    r.startHz = startHz;
    r.stopHz = stopHz;
    r.points = points;
    r.mode = SweepLinear;
    r.averaging = 1;
    r.cwHz = 0.0;
    r.continuous = false;
    r.raw = true; // the device's own calibration off
    return r;
}

void EcalSession::post(std::function<void()> body)
{
    QMetaObject::invokeMethod(m_threadContext.get(), HandedOver(std::move(body)), Qt::QueuedConnection);
}

void EcalSession::answer(std::function<void()> body)
{
    QMetaObject::invokeMethod(this, HandedOver(std::move(body)), Qt::QueuedConnection);
}

QStringList EcalSession::modulePorts() const
{
    return m_ports ? listFennixPorts(*m_ports) : listFennixPorts();
}

double EcalSession::powerDbm() const
{
    return m_service->sourcePowerDbm();
}

void EcalSession::connectModule(const QString &port)
{
    if (m_busy)
        return;
    m_busy = true;
    post([this, port] {
        QString error;
        const bool ok = m_module->connectPort(port, &error);
        const QString identity = m_module->identity;
        answer([this, ok, port, error, identity] {
            m_busy = false;
            m_connected = ok;
            m_identity = ok ? identity : QString();
            emit moduleConnectFinished(ok, port, error);
            if (ok)
                emit moduleConnectedChanged(true);
        });
    });
}

void EcalSession::disconnectModule()
{
    if (m_busy || !m_connected)
        return;
    m_connected = false;
    m_identity.clear();
    post([this] { m_module->close(); });
    emit moduleConnectedChanged(false);
}

void EcalSession::refreshSets()
{
    if (!m_connected)
        return;
    post([this] {
        QStringList sets;
        QString error;
        const bool ok = m_module->listCoefficientSets(&sets, &error);
        const bool open = m_module->link.port.isOpen();
        answer([this, ok, sets, error, open] {
            // A module that hung up is no longer connected.
            if (m_connected && !open) {
                m_connected = false;
                emit moduleConnectedChanged(false);
            }
            if (ok)
                emit setsListed(sets);
            else
                emit setsFailed(error);
        });
    });
}

bool EcalSession::run(const QString &coefficientSet, int port1, int port2, double powerDbm, QString *refusal)
{
    if (m_busy)
        return false;
    if (!m_connected) {
        if (refusal)
            *refusal = QStringLiteral("Connect Fennix first");
        return false;
    }
    ecal::Request request;
    request.coefficientSet = coefficientSet.trimmed();
    request.port1 = port1;
    request.port2 = port2;
    request.startHz = m_startHz;
    request.stopHz = m_stopHz;
    request.points = m_points;
    request.twoPort = twoPortRun(*m_service);
    QString invalid;
    if (!request.validate(&invalid)) {
        if (refusal)
            *refusal = invalid;
        return false;
    }
    m_busy = true;
    // The run's log says it in the language of the moment, looked up here on
    // the GUI thread; the failure shown is a record of its own.
    const QString lostLogged = uiTr(QString::fromUtf8(analyserLostText));
    post([this, request, powerDbm, lostLogged] { runOnModuleThread(request, powerDbm, lostLogged); });
    return true;
}

void EcalSession::showStep(const ecal::StepText &text, int percent)
{
    const QPointer<EcalSession> self(this);
    emit step(text, percent);
    if (self)
        m_gate->open();
}

// On the module's thread: the run, the device's own power back unless another
// device took its place, and the relays released, whatever the run did.
void EcalSession::runOnModuleThread(const ecal::Request &request, double powerDbm, const QString &lost)
{
    // Whether the latest sweep found the VNA gone: the run's own message then
    // ends in `lost`, shown as the record of the English text.
    bool lostLast = false;
    DeviceService *service = m_service;
    const bool twoPort = request.twoPort;
    const double powerBefore = service->sourcePowerDbm();
    const QString serial = service->serialNumber();
    std::atomic<bool> *stopping = &m_stopping;
    const ecal::SweepFunction sweep = [service, twoPort, serial, powerDbm, stopping, lost,
                                       &lostLast](double startHz, double stopHz, int points, QString *error) {
        lostLast = false;
        if (stopping->load()) {
            if (error)
                *error = QStringLiteral("The calibration was stopped.");
            return QList<SweepPoint>();
        }
        if (!service->isConnected() || (twoPort && service->serialNumber() != serial)) {
            if (error)
                *error = lost;
            lostLast = true;
            return QList<SweepPoint>();
        }
        if (twoPort)
            service->applySettings(powerRequest(powerDbm));
        return service->sweep(sweepRequest(startHz, stopHz, points), error);
    };
    const ecal::StepFunction step = [this](const ecal::StepText &text, int percent) {
        if (m_stopping.load())
            return;
        answer([this, text, percent] { showStep(text, percent); });
        m_gate->pass();
    };

    const ecal::RunResult result = ecal::run(*m_module, request, sweep, step, m_clock);

    if (twoPort && twoPortRun(*service) && service->serialNumber() == serial)
        service->applySettings(powerRequest(powerBefore));
    QString releaseError;
    if (!m_module->releasePorts(&releaseError))
        logMessage(LogLevel::Warning, QStringLiteral("Could not reset Fennix relays: %1").arg(releaseError));

    UiText failure;
    if (!result.ok) {
        if (!result.errorStep.text.isEmpty())
            failure = UiText::translated(result.errorStep.text, result.errorStep.args);
        else if (lostLast && result.error.endsWith(lost))
            failure = UiText::joined({UiText::verbatim(result.error.chopped(lost.size())),
                                      UiText::translated(QString::fromUtf8(analyserLostText))},
                                     QString());
        else
            failure = UiText::translated(result.error.isEmpty() ? QStringLiteral("Calibration failed") : result.error);
    }
    const bool open = m_module->link.port.isOpen();
    answer([this, ok = result.ok, slot = result.calibration, twelveTerm = result.twelveTerm, failure, open] {
        finishRun(ok, slot, twelveTerm, failure, open);
    });
}

void EcalSession::finishRun(bool ok, const CalSlot &slot, const std::optional<TwelveTermCal> &twelveTerm,
                            const UiText &failure, bool linkOpen)
{
    m_busy = false;
    if (ok) {
        m_calibration = slot;
        m_twelveTerm = twelveTerm;
    }
    if (m_connected && !linkOpen) {
        m_connected = false;
        emit moduleConnectedChanged(false);
    }
    emit runFinished(ok, failure);
}
