// The window's connection to an analyser through the device service: the
// port list and its 2 s poll, Connect and Disconnect, the simulator and the
// two-port demo, what follows every open (the family's profile, its device
// settings, the status line, the first sweep or continuous sweeping), the
// loss of a device (at once or after PELORIX_UI_LOST_DELAY_MS), its automatic
// reconnection when its port comes back, the autoconnect at start-up, and
// the texts and control states the Device page and the header show.
// GUI thread; opens and closes run on the device worker.
#pragma once

#include "i18n/uitext.h"
#include "workflow/models/modelinputs.h"
#include "workflow/rules/devicecontrols.h"
#include "workflow/rules/deviceinfotext.h"
#include "workflow/rules/portchoice.h"
#include "workflow/rules/stimuluslimits.h"

#include <QList>
#include <QObject>
#include <QString>

class ClockTimer;
class DeviceService;
class DeviceSettings;
class MonotonicClock;
class ProfileModel;
class PortListingWorker;
class QThread;
class SerialPortLister;

// The Device page's Connect button; the text is the English source.
struct ConnectButtonState {
    QString text = QStringLiteral("Connect");
    bool checked = false;
    bool enabled = true;
};

// What one reading of the ports found: the serial ports, then the Keldor
// analysers on USB by serial number.
struct PortListing {
    QList<SerialPortRecord> serial;
    QStringList keldorSerials;
};
Q_DECLARE_METATYPE(PortListing)

class DeviceConnection : public QObject, public ConnectionState {
    Q_OBJECT

public:
    static constexpr int PortPollIntervalMs = 2000;

    // Null ports: the system's serial port list. Reading it takes a while
    // (udev walks every tty of the system, then USB), so that list starts
    // empty and is read in the background, at once and at every poll; a
    // lister handed in is read at once and polled on this thread. The clock
    // runs the poll and the delay of a loss; null: the system clock. The
    // sweep loop is read for its continuous state at a loss (null: not
    // continuous); every disconnection stops it through sweepLoopStopping.
    DeviceConnection(DeviceService *service, ProfileModel *profiles, DeviceSettings *settings,
                     const SweepLoopState *sweep, const SerialPortLister *ports = nullptr,
                     MonotonicClock *clock = nullptr, QObject *parent = nullptr);
    ~DeviceConnection() override;

    bool connected() const override { return m_connected; }
    bool connecting() const { return m_connecting; }
    bool reconnecting() const { return m_reconnecting; }
    bool openCancelled() const { return m_openCancelled; }
    qint64 connectionEpoch() const { return m_connectionEpoch; }
    const QString &lostPort() const { return m_lostPort; }
    bool reconnectArmed() const { return m_reconnectArmed; }
    bool continuousBeforeLoss() const { return m_continuousBeforeLoss; }
    bool continuousArmed() const { return m_continuousArmed; }
    const QString &deviceSerial() const { return m_deviceSerial; }

    // The port combo: its items and the id of the chosen one.
    const QList<PortItem> &ports() const { return m_ports; }
    const QString &selectedPort() const { return m_selectedPort; }
    const ConnectButtonState &connectButton() const { return m_connectButton; }
    const DeviceControlState &deviceControls() const { return m_controls; }
    const DeviceInfoTexts &deviceInfoTexts() const { return m_infoTexts; }
    // From now on the poll reads the ports on a worker thread and hands the
    // list back here; a reading is started at once. What the system's list
    // does from the start; a refresh still reads at once.
    void readPortsInBackground();
    bool readsPortsInBackground() const { return m_listingThread != nullptr; }

    // Whether the last reading of the ports listed a Fennix module.
    bool fennixPresent() const override { return m_fennixPresent; }
    // While a device is open the poll rests; this reads the ports again for
    // the Fennix module (in the background where the ports are read there),
    // at most once per poll interval. Nothing while disconnected: the poll
    // reads them then.
    void watchFennix() override;

    // The family whose settings profile and calibrations the open device
    // uses; the active family without one.
    DeviceKind deviceFamily() const override;
    // Limits of the open device where it reports them, else the profile's.
    StimulusLimits stimulusLimits() const;

public slots:
    void refreshPorts();
    // Reads the ports now, on this thread, and acts on them as a poll does.
    void pollPorts();
    // The user chose a port in the combo.
    void selectPort(const QString &id);
    void toggleConnect();
    // PELORIX_AUTOCONNECT at start-up.
    void autoConnect();
    void disconnectDevice();
    void connectSimulator();
    void connectDemo(bool twoPort);
    // Continuous sweeping starts with the next open, or now when open.
    void armContinuous();
    // After a loss or a restart: everything closed, the port remembered for
    // the reconnection (none for the simulator).
    void enterDisconnectedState(const QString &port, bool wasContinuous);

    void onDeviceOpened(bool ok, const QString &port, const QString &error);
    void onDeviceLost(const QString &reason, const QString &port, bool simulated);
    // A Keldor restarting after its firmware update.
    void showRestartWait(const QString &port);
    void onFlashFinished(bool ok, const QString &error);

    // The identity, transport and header texts, then the control states.
    void updateDeviceInfo();
    void syncDeviceControls();

signals:
    void statusText(const UiText &text);
    void connectedChanged(bool connected);
    // The device's identity or limits may have changed.
    void deviceInfoChanged();
    // The open is done and the device can sweep: once, or continuously.
    void sweepWanted(bool continuous);
    void portsChanged();
    // A reading made while a device is open found a Fennix module come or go.
    void fennixPresenceChanged();
    void connectButtonChanged();
    void deviceControlsChanged();
    void deviceInfoTextsChanged();
    // The charts should show what is left after a disconnection.
    void chartsDue();
    // A disconnection stops the sweep loop: whatever waits on a sweep ends,
    // and the loop stops without asking the device again.
    void sweepLoopStopping();
    // The service reported the device lost, with its reason.
    void deviceLostReported(const QString &reason);
    // The DFU firmware window should open (only a device in DFU mode is there).
    void firmwareWindowWanted();
    // The serial flash window should open (bootloader or an old Keldor protocol).
    void serialFlashWindowWanted();

private:
    // The steps of onDeviceOpened: a failed open (or reconnection), the
    // opened device taken into the window, and a device that must be
    // flashed before it sweeps (true: it was said and the window asked for).
    // Connect and the automatic connection: the open of the first of
    // `candidates` that answers is asked for, and said.
    void startOpening(const QStringList &candidates);
    void openFailed(bool wasReconnect, const QString &error);
    void adoptOpenedDevice(const QString &port, bool wasReconnect);
    bool firmwareNeedsUpdate();
    PortListing listPorts() const;
    void fillPorts(const PortListing &listing);
    void noteFennix(const PortListing &listing);
    void onPollTick();
    // A poll's listing: the lost device's reconnection, then the list.
    void applyPolledListing(const PortListing &listing);
    void startBackgroundListing();
    void takeBackgroundListing(quint64 generation, const PortListing &listing);
    void setConnected(bool on);
    void setConnectButton(const QString &text, bool checked, bool enabled);
    void stopSweepLoop();
    // Every open the service is asked for goes through these, so that each
    // result is matched with its request.
    void requestOpen(const QStringList &candidates);
    void noteOpenRequested();
    void dropOutstandingOpen();
    void handleDeviceLost(const QString &reason, const QString &port, bool simulated, bool wasContinuous);

    DeviceService *m_service;
    ProfileModel *m_profiles;
    DeviceSettings *m_settings;
    const SweepLoopState *m_sweep;
    const SerialPortLister *m_lister;
    MonotonicClock *m_clock;
    ClockTimer *m_portPollTimer = nullptr;
    QThread *m_listingThread = nullptr;
    PortListingWorker *m_listingWorker = nullptr; // lives on the listing thread
    bool m_listingInFlight = false;
    // Counts the readings made at once: a background listing started before
    // one of them is older than the list shown, and is dropped.
    quint64 m_listingGeneration = 0;

    bool m_connected = false;
    bool m_connecting = false;
    bool m_openCancelled = false;
    bool m_openOutstanding = false; // an open this model asked for is unanswered
    int m_staleOpens = 0;           // cancelled or superseded opens still to answer
    bool m_reconnecting = false;
    qint64 m_connectionEpoch = 0;
    QString m_lostPort;
    bool m_reconnectArmed = false;
    bool m_continuousBeforeLoss = false;
    bool m_continuousArmed = false;
    QString m_deviceSerial;
    // Why the last attempt failed or the device went, for the header; empty
    // after a success or a disconnection by the user.
    PatternText m_problem;

    QList<PortItem> m_ports;
    QString m_selectedPort;
    bool m_fennixPresent = false;
    qint64 m_fennixReadMs; // the last reading for the Fennix module, on the clock
    ConnectButtonState m_connectButton;
    DeviceControlState m_controls;
    DeviceInfoTexts m_infoTexts;
};
