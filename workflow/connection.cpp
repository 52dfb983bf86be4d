// Connecting the simulator and what follows every open: the family's limits,
// the status line and the first sweep (or continuous sweeping when armed).
#include "app/mainwindow.h"

#include "devices/deviceservice.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/deviceprofile.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// The simulator's "Filter" model, used for the two-port demo.
constexpr int twoPortDemoDut = 1;

} // namespace

// Opens the one-port simulator with the model picked in the combo, while connectDemo(true) ignores
// the combo and takes the fixed demo model.
void MainWindow::connectSimulator()
{
    connectDemo(false);
}

// The result is handled in onDeviceOpened. Flags and button are set before the service is called,
// so they are already right if the result arrives during that call.
void MainWindow::connectDemo(bool twoPort)
{
    // A second request during an attempt is dropped, because both opens would share the one set of
    // flags below.
    if (connecting)
        return;
    connecting = true;
    // This open is not a reconnect, which decides in onDeviceOpened how a failure is shown and
    // which continuous flag is resumed. Clearing openCancelled keeps an earlier cancel from
    // discarding this result.
    reconnecting = false;
    openCancelled = false;
    reconnectArmed = false;
    if (connectButton) {
        connectButton->setChecked(true);
        setTranslatableText(connectButton, QStringLiteral("Connecting\u2026"));
        connectButton->setEnabled(false);
    }
    // Without the Device page the model is the combo's first entry, model 0.
    const int dut = twoPort ? twoPortDemoDut : (simDutCombo ? simDutCombo->currentData().toInt() : 0);
    deviceService->connectSimulator(dut, twoPort);
}

// The simulator is tested first and stands in for a real family: Keldor when it has two ports,
// Orvane when it has one. An open device that matches no test counts as a Tamsel.
int MainWindow::deviceProfile() const
{
    if (!deviceService || !deviceService->isConnected())
        return activeProfile;
    if (deviceService->isSimulated())
        return deviceService->simulatorTwoPort() ? DeviceProfile::Keldor : DeviceProfile::Orvane;
    if (deviceService->isKeldor())
        return DeviceProfile::Keldor;
    if (deviceService->isOrvane())
        return DeviceProfile::Orvane;
    return DeviceProfile::Tamsel;
}

void MainWindow::updateDeviceInfo()
{
    // The Device page's identity and transport labels join this refresh with
    // that page; the stimulus limits and the header follow the device now.
    refreshRangeLabels();
    scheduleHeaderFit();
}

// Ends an attempt in one of four ways: cancelled, failed reconnect, failed first connect, or
// success. Each of them calls updateDeviceInfo, but only success can go on to a sweep.
void MainWindow::onDeviceOpened(bool ok, const QString &port, const QString &error)
{
    // Copied before the flag is cleared, because the failure branch, the log text and the choice
    // of continuous flag below still need it.
    const bool wasReconnect = reconnecting;
    connecting = false;
    reconnecting = false;
    auto resetConnectButton = [this](bool checked, const QString &text) {
        if (!connectButton)
            return;
        connectButton->setEnabled(true);
        connectButton->setChecked(checked);
        setTranslatableText(connectButton, text);
    };

    // A cancelled open can still succeed, so the device is closed again here. The return comes
    // before connected and connectionEpoch are touched, so the cancelled open never counts as a
    // connection.
    if (openCancelled) {
        openCancelled = false;
        resetConnectButton(false, QStringLiteral("Connect"));
        if (ok)
            deviceService->disconnectDevice();
        updateDeviceInfo();
        return;
    }
    connected = ok;
    if (connectButton) {
        connectButton->setEnabled(true);
        connectButton->setChecked(ok);
    }
    // A failed reconnect is armed again only while lostPort names a port. It is logged as a
    // warning and leaves the status line alone, unlike a failed first connect.
    if (!ok && wasReconnect) {
        reconnectArmed = !lostPort.isEmpty();
        logMessage(LogLevel::Warning, QStringLiteral("Auto-reconnect to %1 failed: %2").arg(lostPort, error));
        updateDeviceInfo();
        return;
    }
    if (!ok) {
        resetConnectButton(false, QStringLiteral("Connect"));
        setStatusText(uiTrArgs(QStringLiteral("Error: {0}"), {error}));
        logMessage(LogLevel::Error, QStringLiteral("Connect failed: ") + error);
        updateDeviceInfo();
        return;
    }

    // Counts successful opens only, so a changed value means a new connection even if the same
    // device came back.
    ++connectionEpoch;
    reconnectArmed = false;
    // The family's settings profile is saved and loaded here once profiles
    // are part of the window; for now the family sets the fallback limits.
    activeProfile = DeviceProfile::clamped(deviceProfile());
    deviceSerial = deviceService->serialNumber();
    const DeviceInfo info = deviceService->deviceInfo();
    if (connectButton)
        setTranslatableText(connectButton, QStringLiteral("Disconnect"));

    if (port.isEmpty() && deviceService->isSimulated()) {
        setStatusText(uiTr(info.name) + QStringLiteral(" \u00B7 ") + uiTr(QStringLiteral("Synthetic DUT")));
        const QString dut = deviceService->simulatorTwoPort() ? uiTr(QStringLiteral("Filter"))
                                                              : (simDutCombo ? simDutCombo->currentText() : QString());
        logMessage(LogLevel::Info, QStringLiteral("%1 connected (%2)").arg(info.name, dut));
    } else {
        setStatusText(QStringLiteral("%1  \u00B7  fw %2.%3")
                          .arg(uiTr(info.name))
                          .arg(info.firmwareMajor)
                          .arg(info.firmwareMinor));
        logMessage(LogLevel::Info, (wasReconnect ? QStringLiteral("Reconnected to %1 on %2")
                                                 : QStringLiteral("Connected to %1 on %2"))
                                       .arg(info.name, port));
    }

    // findData gives -1 for a port that is not in the list, and the current selection then stays.
    if (portCombo) {
        const int index = portCombo->findData(port);
        if (index >= 0)
            portCombo->setCurrentIndex(index);
    }
    updateDeviceInfo();

    // The first number is the device's protocol, the second this build's. With 3 and 4, 3 < 4
    // means the firmware is older and must be updated; with 5 and 4 the program must be. The
    // message replaces the status text set above, and the return prevents a sweep.
    if (const auto mismatch = deviceService->protocolMismatch()) {
        const bool deviceOlder = mismatch->first < mismatch->second;
        const QString message = uiTrArgs(
            deviceOlder ? QStringLiteral("The Keldor firmware speaks protocol {0}, but this build needs {1}. "
                                         "Update the Keldor firmware.")
                        : QStringLiteral("The Keldor firmware speaks protocol {0}, but this build only understands "
                                         "{1}. Update Pelorix."),
            {QString::number(mismatch->first), QString::number(mismatch->second)});
        setStatusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    if (deviceService->isInUpdateMode()) {
        const QString message = uiTr(QStringLiteral("This device is in bootloader mode - use the firmware update window."));
        setStatusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    // A reference, so that clearing it uses up the flag that was chosen and leaves the other one
    // as it is. It is cleared before sweeping starts, so one arming serves one open. The early
    // returns above leave an armed flag set for a later open.
    bool &resume = wasReconnect ? continuousBeforeLoss : continuousArmed;
    if (resume) {
        resume = false;
        toggleContinuous(true);
    } else {
        runSweep();
    }
}
