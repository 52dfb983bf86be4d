/*
 * Opens the simulator through the device service and turns the service's opened signal into
 * signals for whoever listens. connectDemo sets the attempt flags and onDeviceOpened uses them up,
 * so the two must be changed together. On success the profile is switched first, then the status
 * text and device information go out, and the request to sweep comes last. A cancelled or failed
 * open, a protocol mismatch or a device in its bootloader ends before that request.
 */
#include "workflow/deviceconnection.h"

#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/deviceprofile.h"
#include "workflow/profilemodel.h"

namespace {

// The simulator's "Filter" model, used for the two-port demo.
constexpr int twoPortDemoDut = 1;
// The simulator model's name as the Device page lists it.
QString simulatorModelName(int dut)
{
    // Models are matched by id, not by place in the list. An unknown id gives an empty name, which
    // the connect log then shows as empty brackets.
    for (const SimulatorDutModel &model : simulatorDutModels()) {
        if (model.id == dut)
            return uiTr(model.name);
    }
    return QString();
}

} // namespace

// Both pointers are kept without being deleted here and are used without a null test, so they must
// stay valid as long as this object is in use.
DeviceConnection::DeviceConnection(DeviceService *service, ProfileModel *profiles, QObject *parent)
    : QObject(parent), m_service(service), m_profiles(profiles)
{
    connect(m_service, &DeviceService::opened, this, &DeviceConnection::onDeviceOpened);
}

void DeviceConnection::connectSimulator()
{
    connectDemo(false);
}

void DeviceConnection::connectDemo(bool twoPort)
{
    if (m_connecting)
        return;
    // Set before the service call, so onDeviceOpened sees this attempt's flags even if opened is
    // emitted during the call.
    m_connecting = true;
    m_reconnecting = false;
    m_openCancelled = false;
    m_reconnectArmed = false;
    m_service->connectSimulator(twoPort ? twoPortDemoDut : m_simulatorModel, twoPort);
}

void DeviceConnection::armContinuous()
{
    // The flag stays set until an open completes. If the device is already open it is taken back
    // before the signal, so the next open does not start continuous sweeping a second time.
    m_continuousArmed = true;
    if (m_connected && m_service->isConnected()) {
        m_continuousArmed = false;
        emit sweepWanted(true);
    }
}

int DeviceConnection::deviceProfile() const
{
    if (!m_service->isConnected())
        return m_profiles->activeProfile();
    // Must come before the family tests: the simulator borrows a family by its port count, Keldor
    // for two and Orvane for one.
    if (m_service->isSimulated())
        return m_service->simulatorTwoPort() ? DeviceProfile::Keldor : DeviceProfile::Orvane;
    if (m_service->isKeldor())
        return DeviceProfile::Keldor;
    if (m_service->isOrvane())
        return DeviceProfile::Orvane;
    return DeviceProfile::Tamsel;
}

StimulusLimits DeviceConnection::stimulusLimits() const
{
    // Device information is read only while open; otherwise an empty record goes in and the active
    // profile supplies the limits.
    const bool open = m_service->isConnected();
    return stimulusLimitsFor(open, open ? m_service->deviceInfo() : DeviceInfo(), m_profiles->activeProfile());
}

void DeviceConnection::updateDeviceInfo()
{
    emit deviceInfoChanged();
}

void DeviceConnection::onDeviceOpened(bool ok, const QString &port, const QString &error)
{
    const bool wasReconnect = m_reconnecting;
    m_connecting = false;
    m_reconnecting = false;

    // Returns before m_connected changes, so no connectedChanged is sent for an open that was
    // cancelled, even when it succeeded and is closed here.
    if (m_openCancelled) {
        m_openCancelled = false;
        if (ok)
            m_service->disconnectDevice();
        updateDeviceInfo();
        return;
    }
    // Sent on a change only: a failed first attempt goes from false to false and stays silent, and
    // a failure after a connection reports false once.
    if (m_connected != ok) {
        m_connected = ok;
        emit connectedChanged(ok);
    }
    if (!ok && wasReconnect) {
        // Without a remembered port there is nothing to retry, so the reconnect is not armed
        // again.
        m_reconnectArmed = !m_lostPort.isEmpty();
        logMessage(LogLevel::Warning, QStringLiteral("Auto-reconnect to %1 failed: %2").arg(m_lostPort, error));
        updateDeviceInfo();
        return;
    }
    if (!ok) {
        emit statusText(uiTrArgs(QStringLiteral("Error: {0}"), {error}));
        logMessage(LogLevel::Error, QStringLiteral("Connect failed: ") + error);
        updateDeviceInfo();
        return;
    }

    ++m_connectionEpoch;
    m_reconnectArmed = false;
    // The family's settings profile is saved and loaded here once profiles
    // are part of the window; for now the family sets the fallback limits.
    m_profiles->switchProfile(deviceProfile());
    m_deviceSerial = m_service->serialNumber();
    const DeviceInfo info = m_service->deviceInfo();

    if (port.isEmpty() && m_service->isSimulated()) {
        emit statusText(uiTr(info.name) + QStringLiteral(" \u00B7 ") + uiTr(QStringLiteral("Synthetic DUT")));
        const QString dut = m_service->simulatorTwoPort() ? uiTr(QStringLiteral("Filter"))
                                                          : simulatorModelName(m_simulatorModel);
        logMessage(LogLevel::Info, QStringLiteral("%1 connected (%2)").arg(info.name, dut));
    } else {
        emit statusText(QStringLiteral("%1  \u00B7  fw %2.%3")
                            .arg(uiTr(info.name))
                            .arg(info.firmwareMajor)
                            .arg(info.firmwareMinor));
        logMessage(LogLevel::Info, (wasReconnect ? QStringLiteral("Reconnected to %1 on %2")
                                                 : QStringLiteral("Connected to %1 on %2"))
                                       .arg(info.name, port));
    }
    updateDeviceInfo();

    // The order of the pair picks the text: device 3 against build 4 asks for new firmware, device
    // 5 against build 4 asks for a newer program. Returning here leaves the continuous flags
    // untouched.
    if (const auto mismatch = m_service->protocolMismatch()) {
        const bool deviceOlder = mismatch->first < mismatch->second;
        const QString message = uiTrArgs(
            deviceOlder ? QStringLiteral("The Keldor firmware speaks protocol {0}, but this build needs {1}. "
                                         "Update the Keldor firmware.")
                        : QStringLiteral("The Keldor firmware speaks protocol {0}, but this build only understands "
                                         "{1}. Update Pelorix."),
            {QString::number(mismatch->first), QString::number(mismatch->second)});
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    if (m_service->isInUpdateMode()) {
        const QString message = uiTr(QStringLiteral("This device is in bootloader mode - use the firmware update window."));
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    // The value is copied before clearing because resume refers to the member itself. Clearing
    // before the signal means a slot that arms again during the signal is not overwritten
    // afterwards.
    bool &resume = wasReconnect ? m_continuousBeforeLoss : m_continuousArmed;
    const bool continuous = resume;
    resume = false;
    emit sweepWanted(continuous);
}
