/*
 * Turns button presses, port listings and device service signals into one connection state, and
 * publishes that state as texts, button and control states. An open is counted, handed to the
 * service and answered later in onDeviceOpened, which drops stale answers before it adopts the
 * device and asks for a sweep. Port listings come from this thread or from a worker thread; a
 * generation number discards a background listing that an immediate reading has overtaken. A loss
 * arms a reconnection that the next poll listing the port carries out, and a connection epoch
 * voids a loss handled late. State is changed before updateDeviceInfo or syncDeviceControls runs,
 * because both recompute what is shown from the members.
 */
#include "workflow/models/deviceconnection.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "devices/deviceservice.h"
#include "devices/handoff.h"
#include "devices/keldor/keldordevice.h"
#include "devices/simulator/simulatormodels.h"
#include "firmware/dfudevice.h"
#include "i18n/uitr.h"
#include "workflow/models/devicesettings.h"
#include "workflow/models/profilemodel.h"
#include "workflow/rules/storedfamily.h"

#include <QThread>
#include <functional>
#include <limits>

namespace {

const char *const connectText = "Connect";
const char *const connectingText = "Connecting\u2026";
const char *const disconnectText = "Disconnect";

QString text(const char *english)
{
    // The literals are UTF-8, and the ellipsis in connectingText is outside ASCII. The text stays
    // English here.
    return QString::fromUtf8(english);
}

// The simulator model's name as the Device page lists it.
QString simulatorModelName(int dut)
{
    for (const SimulatorDutModel &model : simulatorDutModels()) {
        if (model.id == dut)
            return uiTr(model.name);
    }
    // An id that matches no model gives an empty name, not an error.
    return QString();
}

// A reading "long ago": the next one is due whatever the clock reads.
constexpr qint64 longAgoMs = std::numeric_limits<qint64>::min() / 4;

// PELORIX_UI_LOST_DELAY_MS, read at every loss; 0 when unset or not a number.
int lostDelayMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariable("PELORIX_UI_LOST_DELAY_MS").trimmed().toInt(&ok);
    // A value such as "1.5" fails the conversion and gives 0, while " 250 " is trimmed and gives
    // 250. A negative number is returned as it is; onDeviceLost treats it like 0.
    return ok ? ms : 0;
}

// One reading of the ports; callable from any thread.
PortListing readPorts(const SerialPortLister &lister, UsbBackend *usb)
{
    return {lister.ports(), listKeldorUsbPorts(usb)};
}

// Whether a listing holds a Fennix module.
bool listsFennix(const PortListing &listing)
{
    for (const SerialPortRecord &port : listing.serial) {
        if (classifyPort(port) == PortClass::Fennix)
            return true;
    }
    return false;
}

} // namespace

// Reads the ports on the listing thread and hands the list back. Both ways
// are queued calls whose hand-over is marked for the thread checker.
class PortListingWorker : public QObject {
public:
    using Deliver = std::function<void(quint64 generation, const PortListing &listing)>;

    PortListingWorker(const SerialPortLister *lister, UsbBackend *usb, QObject *receiver, Deliver deliver)
        : m_lister(lister),
          m_usb(usb),
          m_receiver(receiver),
          m_deliver(std::move(deliver))
    {
    }

    // Runs on the listing thread. The listing and a copy of the callback travel by value in the
    // queued call, so nothing in it refers back to this worker, and the callback runs on the
    // receiver's thread.
    void list(quint64 generation)
    {
        const PortListing listing = readPorts(*m_lister, m_usb);
        QMetaObject::invokeMethod(
            m_receiver, HandedOver([deliver = m_deliver, generation, listing] { deliver(generation, listing); }),
            Qt::QueuedConnection);
    }

private:
    // Borrowed, like the USB backend: both are read on the listing thread and must outlive it.
    const SerialPortLister *m_lister;
    UsbBackend *m_usb;
    QObject *m_receiver; // lives on the window's thread and outlives this
    Deliver m_deliver;
};

DeviceConnection::DeviceConnection(DeviceService *service, ProfileModel *profiles, DeviceSettings *settings,
                                   const SweepLoopState *sweep, const SerialPortLister *ports, MonotonicClock *clock,
                                   QObject *parent)
    : QObject(parent),
      m_service(service),
      m_profiles(profiles),
      m_settings(settings),
      m_sweep(sweep),
      m_lister(ports ? ports : &qtSerialPortLister()),
      m_clock(clock ? clock : MonotonicClock::system()),
      m_fennixReadMs(longAgoMs)
{
    connect(m_service, &DeviceService::opened, this, &DeviceConnection::onDeviceOpened);
    connect(m_service, &DeviceService::deviceLost, this, &DeviceConnection::onDeviceLost);
    connect(m_service, &DeviceService::deviceRestarting, this, &DeviceConnection::showRestartWait);
    connect(m_service, &DeviceService::flashFinished, this, &DeviceConnection::onFlashFinished);
    connect(m_settings, &DeviceSettings::simNoteChanged, this, &DeviceConnection::syncDeviceControls);

    m_portPollTimer = new ClockTimer(m_clock, this);
    m_portPollTimer->setInterval(PortPollIntervalMs);
    connect(m_portPollTimer, &ClockTimer::timeout, this, &DeviceConnection::onPollTick);
    // Gives the texts their closed state before the first updateDeviceInfo. The leading :: is
    // needed because the accessor of the same name hides the free function.
    m_infoTexts = ::deviceInfoTexts(DeviceInfoInputs());
    if (ports) {
        refreshPorts();
    } else {
        // The empty listing still goes through fillPorts, so the selection and the control states
        // are worked out before the first background reading returns.
        fillPorts({});
        readPortsInBackground();
    }
    m_portPollTimer->start();
}

DeviceConnection::~DeviceConnection()
{
    if (!m_listingThread)
        return;
    // A listing under way finishes; what it hands back is dropped with this object.
    m_listingThread->quit();
    // Blocks until a reading under way has returned, since quit ends the event loop but does not
    // interrupt list().
    m_listingThread->wait();
    // Qt's join is invisible to a thread checker: the thread's last act marks it.
    handOffAcquire(m_listingThread);
    // Deleted by hand after the join: the worker has no parent, and its thread can no longer be
    // running it. The thread object is a child of this one and goes with it.
    delete m_listingWorker;
}

PortListing DeviceConnection::listPorts() const
{
    return readPorts(*m_lister, m_service->usbBackend());
}

void DeviceConnection::refreshPorts()
{
    // Counted before the reading, so that a background listing already under way becomes outdated:
    // one started at generation 4 returns after this made it 5, and takeBackgroundListing drops
    // it.
    ++m_listingGeneration;
    fillPorts(listPorts());
}

void DeviceConnection::readPortsInBackground()
{
    // The switch to background reading is made once; a second call changes nothing.
    if (m_listingThread)
        return;
    qRegisterMetaType<PortListing>();
    m_listingThread = new QThread(this);
    m_listingThread->setObjectName(QStringLiteral("Port listing"));
    m_listingWorker = new PortListingWorker(
        m_lister, m_service->usbBackend(), this,
        [this](quint64 generation, const PortListing &listing) { takeBackgroundListing(generation, listing); });
    m_listingWorker->moveToThread(m_listingThread);
    QThread *thread = m_listingThread;
    // The direct connection makes the mark run on the ending thread itself, whose event loop no
    // longer takes queued calls. It pairs with the handOffAcquire in the destructor.
    connect(
        m_listingThread, &QThread::finished, m_listingWorker, [thread] { handOffRelease(thread); },
        Qt::DirectConnection);
    m_listingThread->start(QThread::LowPriority);
    startBackgroundListing();
}

void DeviceConnection::startBackgroundListing()
{
    // One reading at a time: a tick that comes while a slow reading is still running adds nothing,
    // so requests cannot pile up on the worker.
    if (m_listingInFlight)
        return;
    m_listingInFlight = true;
    PortListingWorker *worker = m_listingWorker;
    // Taken here, on the thread that changes the counter; the worker merely carries the number
    // back.
    const quint64 generation = m_listingGeneration;
    QMetaObject::invokeMethod(worker, HandedOver([worker, generation] { worker->list(generation); }),
                              Qt::QueuedConnection);
}

void DeviceConnection::takeBackgroundListing(quint64 generation, const PortListing &listing)
{
    // Cleared before the generation is compared. If a dropped listing left it set, no further
    // background reading would start.
    m_listingInFlight = false;
    if (generation != m_listingGeneration)
        return;
    // With a device open the port list and the selection stay as they are, and the listing serves
    // just to track the Fennix module.
    if (m_service->isConnected()) {
        noteFennix(listing);
        return;
    }
    applyPolledListing(listing);
}

void DeviceConnection::noteFennix(const PortListing &listing)
{
    const bool present = listsFennix(listing);
    if (present == m_fennixPresent)
        return;
    m_fennixPresent = present;
    emit fennixPresenceChanged();
}

void DeviceConnection::watchFennix()
{
    if (!m_service->isConnected())
        return;
    const qint64 now = m_clock->nowMs();
    // With a last reading at 10000 ms, a call at 11500 returns and one at 12000 reads again. The
    // first call passes because longAgoMs is a quarter of the qint64 minimum: subtracting it from
    // the clock gives a huge difference without the overflow that the minimum itself would cause.
    if (now - m_fennixReadMs < PortPollIntervalMs)
        return;
    m_fennixReadMs = now;
    if (m_listingThread)
        startBackgroundListing();
    else
        noteFennix(listPorts());
}

void DeviceConnection::fillPorts(const PortListing &listing)
{
    // Stored without fennixPresenceChanged; the new value goes into the control states through
    // syncDeviceControls below.
    m_fennixPresent = listsFennix(listing);
    const QList<PortItem> items = portListItems(listing.serial, listing.keldorSerials);
    const int index = selectedPortIndex(items, m_selectedPort);
    m_ports = items;
    // Items and selection are both replaced before portsChanged, so a listener reads a matching
    // pair. A negative index leaves no port selected.
    m_selectedPort = index >= 0 ? items.at(index).id : QString();
    emit portsChanged();
    syncDeviceControls();
}

void DeviceConnection::selectPort(const QString &id)
{
    m_selectedPort = id;
}

void DeviceConnection::onPollTick()
{
    if (!m_listingThread) {
        pollPorts();
        return;
    }
    // The poll stops itself if it finds a device open. disconnectDevice and enterDisconnectedState
    // start it again.
    if (m_service->isConnected()) {
        m_portPollTimer->stop();
        return;
    }
    startBackgroundListing();
}

void DeviceConnection::pollPorts()
{
    if (m_service->isConnected()) {
        m_portPollTimer->stop();
        return;
    }
    applyPolledListing(listPorts());
}

void DeviceConnection::applyPolledListing(const PortListing &listing)
{
    const QStringList present = presentPortIds(listing.serial, listing.keldorSerials);
    // The m_connecting test keeps later polls from asking for a second open while the first is
    // unanswered. m_reconnectArmed stays set during the attempt and is cleared when the device is
    // adopted.
    if (m_reconnectArmed && !m_lostPort.isEmpty() && !m_connecting) {
        const QString id = reconnectPortId(m_lostPort, present);
        if (!id.isEmpty()) {
            m_connecting = true;
            // Makes onDeviceOpened treat the answer as a reconnection: a failure is logged without
            // replacing the shown problem, and success resumes the sweep mode from before the
            // loss.
            m_reconnecting = true;
            m_openCancelled = false;
            requestOpen({id});
            updateDeviceInfo();
        }
    }
    if (m_service->isConnected())
        return;
    // The list is rebuilt when the ids differ, so a poll that finds the same ports does not
    // disturb the combo or recompute the controls.
    if (portListChanged(present, m_ports))
        fillPorts(listing);
}

void DeviceConnection::setConnected(bool on)
{
    if (on == m_connected)
        return;
    m_connected = on;
    emit connectedChanged(on);
}

void DeviceConnection::setConnectButton(const QString &english, bool checked, bool enabled)
{
    m_connectButton.text = english;
    m_connectButton.checked = checked;
    m_connectButton.enabled = enabled;
    // Always told: a click has toggled the button on its own.
    emit connectButtonChanged();
}

void DeviceConnection::toggleConnect()
{
    // The button is disabled during an open started by the user, but stays enabled during an
    // automatic reconnection. A press then comes here and drops that open.
    if (m_connected || m_connecting) {
        disconnectDevice();
        return;
    }
    // A connection by hand replaces the pending reconnection, along with the continuous mode
    // remembered for it.
    m_reconnectArmed = false;
    m_continuousBeforeLoss = false;
    m_openCancelled = false;
    // The candidates must come from the ports present now, not from a list up to one poll old.
    refreshPorts();
    const QStringList candidates = connectCandidates(m_ports, m_selectedPort);
    if (!candidates.isEmpty()) {
        startOpening(candidates);
        return;
    }
    // Nothing was opened, so the same text and enabled state are sent again with the check
    // removed, which undoes the toggle the click made.
    setConnectButton(m_connectButton.text, false, m_connectButton.enabled);
    if (!listDfuDevices(m_service->usbBackend()).isEmpty()) {
        logMessage(
            LogLevel::Warning,
            uiTr(QStringLiteral("This is a DFU (bootloader) device - use the firmware update window to flash it.")));
        emit firmwareWindowWanted();
        return;
    }
    emit statusText(UiText::translated(QStringLiteral("No serial port found - plug the VNA in and try again")));
    logMessage(LogLevel::Warning, QStringLiteral("Connect: no serial port available"));
}

void DeviceConnection::autoConnect()
{
    const QString value = qEnvironmentVariable("PELORIX_AUTOCONNECT").trimmed();
    if (value.isEmpty() || m_connected || m_connecting)
        return;
    refreshPorts();
    const QStringList candidates = autoConnectCandidates(value, m_ports);
    if (candidates.isEmpty()) {
        logMessage(LogLevel::Warning, QStringLiteral("PELORIX_AUTOCONNECT: no matching port"));
        return;
    }
    m_reconnectArmed = false;
    m_openCancelled = false;
    startOpening(candidates);
}

void DeviceConnection::startOpening(const QStringList &candidates)
{
    m_connecting = true;
    m_problem.clear();
    // The button waits for the open, so that a second press cannot start
    // another.
    setConnectButton(text(connectingText), true, false);
    emit statusText(UiText::translated(text(connectingText)));
    requestOpen(candidates);
    updateDeviceInfo();
}

// An open asked for while another is unanswered makes the older one stale: its answer comes first
// and must be skipped. With one outstanding and no stale opens, a new request leaves one stale and
// one outstanding.
void DeviceConnection::noteOpenRequested()
{
    if (m_openOutstanding)
        ++m_staleOpens;
    m_openOutstanding = true;
}

// Moves an unanswered open to the stale count without a successor. Without this, its late answer
// would be taken for that of the next request.
void DeviceConnection::dropOutstandingOpen()
{
    if (m_openOutstanding)
        ++m_staleOpens;
    m_openOutstanding = false;
}

void DeviceConnection::requestOpen(const QStringList &candidates)
{
    // Counted before the service is called, so the books are right however soon the answer comes.
    noteOpenRequested();
    m_service->openDevice(candidates);
}

void DeviceConnection::stopSweepLoop()
{
    // Whatever waits on a sweep ends (a pending calibration-standard capture
    // first, without a message), then the loop itself stops.
    emit sweepLoopStopping();
}

void DeviceConnection::disconnectDevice()
{
    // Voids a loss still waiting out its delay: handleDeviceLost is skipped when the epoch it was
    // scheduled under has passed.
    ++m_connectionEpoch;
    dropOutstandingOpen();
    m_service->disconnectDevice();
    setConnected(false);
    m_connecting = false;
    m_reconnecting = false;
    // An open still outstanding is undone when it reports.
    m_openCancelled = true;
    m_problem.clear();
    // Here the loop is stopped after the service was told to close and connected() is false.
    // enterDisconnectedState emits the same signal while m_connected still has its old value, so a
    // listener cannot rely on either.
    stopSweepLoop();
    m_deviceSerial.clear();
    setConnectButton(text(connectText), false, true);
    emit statusText(UiText::translated(QStringLiteral("Disconnected")));
    logMessage(LogLevel::Info, QStringLiteral("Disconnected"));
    refreshPorts();
    m_portPollTimer->start();
    updateDeviceInfo();
}

void DeviceConnection::enterDisconnectedState(const QString &port, bool wasContinuous)
{
    ++m_connectionEpoch;
    stopSweepLoop();
    m_connecting = false;
    m_reconnecting = false;
    setConnected(false);
    m_openCancelled = true;
    m_lostPort = port;
    // An empty port, as for a lost simulator, leaves nothing to wait for and so no reconnection.
    m_reconnectArmed = !port.isEmpty();
    m_continuousBeforeLoss = wasContinuous;
    dropOutstandingOpen();
    m_service->disconnectDevice();
    m_deviceSerial.clear();
    setConnectButton(text(connectText), false, true);
    // This refreshes the list but does not try the lost port. The attempt is made in
    // applyPolledListing, at a poll after the timer below has started.
    refreshPorts();
    m_portPollTimer->start();
    updateDeviceInfo();
    emit chartsDue();
}

void DeviceConnection::connectSimulator()
{
    connectDemo(false);
}

void DeviceConnection::connectDemo(bool twoPort)
{
    // An open under way blocks the request; a device that is already open does not.
    if (m_connecting)
        return;
    m_connecting = true;
    m_reconnecting = false;
    m_openCancelled = false;
    m_reconnectArmed = false;
    m_problem.clear();
    setConnectButton(text(connectingText), true, false);
    // The simulator is opened by a different service call than requestOpen makes, so its request
    // is counted here by hand.
    noteOpenRequested();
    // The two-port demo uses the filter whatever simulator model the settings name.
    m_service->connectSimulator(twoPort ? SimulatorDut::Filter : m_settings->simulatorDut(), twoPort);
    updateDeviceInfo();
}

void DeviceConnection::armContinuous()
{
    m_continuousArmed = true;
    if (m_connected && m_service->isConnected()) {
        // Cleared before the signal, so the wish is used up now and does not start continuous
        // sweeping again at a later open.
        m_continuousArmed = false;
        emit sweepWanted(true);
    }
}

DeviceKind DeviceConnection::deviceFamily() const
{
    if (!m_service->isConnected())
        return m_profiles->activeFamily();
    return StoredFamily::owning(m_service->capabilities().family);
}

StimulusLimits DeviceConnection::stimulusLimits() const
{
    const bool open = m_service->isConnected();
    // Without an open device a default DeviceInfo is passed, and the limits follow from the active
    // family.
    return stimulusLimitsFor(open, open ? m_service->deviceInfo() : DeviceInfo(), m_profiles->activeFamily());
}

void DeviceConnection::onDeviceOpened(bool ok, const QString &port, const QString &error)
{
    // Results come in the order of the requests: one whose request was
    // cancelled or superseded is nobody's. The disconnection or the newer
    // open queued behind it closes its device; the window ignores it.
    if (m_staleOpens > 0) {
        // Connect, then Disconnect before the answer, leaves one stale open and none outstanding;
        // its answer brings the count to 0 and ends the cancellation. If Connect was pressed again
        // meanwhile, one is also outstanding: the first answer just lowers the count, and the
        // second is handled below.
        if (--m_staleOpens == 0 && !m_openOutstanding)
            m_openCancelled = false;
        return;
    }
    m_openOutstanding = false;
    // Kept before the flags are cleared, since the failure path, the adoption and the choice of
    // sweep mode still need it.
    const bool wasReconnect = m_reconnecting;
    m_connecting = false;
    m_reconnecting = false;

    if (m_openCancelled) {
        m_openCancelled = false;
        setConnectButton(text(connectText), false, true);
        if (ok)
            m_service->disconnectDevice();
        updateDeviceInfo();
        return;
    }
    setConnected(ok);
    if (!ok) {
        openFailed(wasReconnect, error);
        return;
    }
    adoptOpenedDevice(port, wasReconnect);
    // A device that must be flashed is adopted and shown but not swept. Returning here also leaves
    // the continuous flag unspent.
    if (firmwareNeedsUpdate())
        return;
    // A reference, so that the reset below clears the flag that was read and leaves the other
    // alone. After a reconnection with m_continuousBeforeLoss true, sweepWanted(true) is sent and
    // m_continuousArmed keeps its value.
    bool &resume = wasReconnect ? m_continuousBeforeLoss : m_continuousArmed;
    const bool continuous = resume;
    resume = false;
    emit sweepWanted(continuous);
}

void DeviceConnection::openFailed(bool wasReconnect, const QString &error)
{
    if (wasReconnect) {
        // The text is left alone, and so is m_problem: the header goes on showing why the device
        // went while attempts repeat.
        setConnectButton(m_connectButton.text, false, true);
        // The poll tries again at its next tick while the port is listed.
        m_reconnectArmed = !m_lostPort.isEmpty();
        logMessage(LogLevel::Warning, QStringLiteral("Auto-reconnect to %1 failed: %2").arg(m_lostPort, error));
        updateDeviceInfo();
        return;
    }
    setConnectButton(text(connectText), false, true);
    m_problem = {QStringLiteral("Error: {0}"), {error}};
    emit statusText(UiText::translated(m_problem.text, m_problem.args));
    logMessage(LogLevel::Error, QStringLiteral("Connect failed: ") + error);
    updateDeviceInfo();
}

void DeviceConnection::adoptOpenedDevice(const QString &port, bool wasReconnect)
{
    ++m_connectionEpoch;
    m_reconnectArmed = false;
    m_problem.clear();
    // The outgoing family's settings are saved and the incoming ones loaded.
    m_profiles->switchProfile(deviceFamily());
    // Must follow the profile switch, so that the settings of the opened device's family are
    // applied and not those of the previous one.
    m_settings->applyDeviceSettings();
    m_deviceSerial = m_service->serialNumber();
    const DeviceInfo info = m_service->deviceInfo();
    setConnectButton(text(disconnectText), true, true);

    if (port.isEmpty() && m_service->isSimulated()) {
        // Done before the log line is built, because a one-port simulator's name is looked up from
        // the model held in the settings.
        m_settings->showSimulatorDut(m_service->simulatorDut());
        emit statusText(
            UiText::joined({UiText::translated(info.name), UiText::translated(QStringLiteral("Synthetic DUT"))},
                           QStringLiteral(" \u00B7 ")));
        const QString dut = m_service->simulatorTwoPort() ? uiTr(QStringLiteral("Filter"))
                                                          : simulatorModelName(m_settings->simulatorDut());
        logMessage(LogLevel::Info, QStringLiteral("%1 connected (%2)").arg(info.name, dut));
    } else {
        emit statusText(UiText::joined(
            {UiText::translated(info.name),
             UiText::verbatim(QStringLiteral("fw %1.%2").arg(info.firmwareMajor).arg(info.firmwareMinor))},
            QStringLiteral("  \u00B7  ")));
        logMessage(LogLevel::Info,
                   (wasReconnect ? QStringLiteral("Reconnected to %1 on %2") : QStringLiteral("Connected to %1 on %2"))
                       .arg(info.name, port));
    }
    // Several candidates may have been tried, so the selection moves to the port that answered.
    // The simulator's empty port leaves it unchanged.
    for (const PortItem &item : qAsConst(m_ports)) {
        if (!port.isEmpty() && item.id == port) {
            m_selectedPort = port;
            emit portsChanged();
            break;
        }
    }
    // While the device is open, watchFennix is what reads the ports again.
    m_portPollTimer->stop();
    updateDeviceInfo();
}

bool DeviceConnection::firmwareNeedsUpdate()
{
    // The pair holds the device's protocol, then the one this build needs. With 2 and 3 the
    // firmware is older and the flash window is asked for; with 4 and 3 the message asks for a
    // newer Pelorix and no window opens. Either way the caller must not sweep.
    if (const auto mismatch = m_service->protocolMismatch()) {
        const bool deviceOlder = mismatch->first < mismatch->second;
        const UiText message = UiText::translated(
            deviceOlder ? QStringLiteral("The Keldor firmware speaks protocol {0}, but this build needs {1}. "
                                         "Update the Keldor firmware.")
                        : QStringLiteral("The Keldor firmware speaks protocol {0}, but this build only understands "
                                         "{1}. Update Pelorix."),
            {QString::number(mismatch->first), QString::number(mismatch->second)});
        emit statusText(message);
        logMessage(LogLevel::Warning, uiTrText(message));
        if (deviceOlder)
            emit serialFlashWindowWanted();
        return true;
    }
    if (m_service->isInUpdateMode()) {
        const UiText message =
            UiText::translated(QStringLiteral("This device is in bootloader mode - use the firmware update window."));
        emit statusText(message);
        logMessage(LogLevel::Warning, uiTrText(message));
        emit serialFlashWindowWanted();
        return true;
    }
    return false;
}

void DeviceConnection::onDeviceLost(const QString &reason, const QString &port, bool simulated)
{
    // What waits on the device learns why at once, before the disconnected
    // state (perhaps delayed) ends it without a word.
    emit deviceLostReported(reason);
    // Continuous mode as it was at the loss: by the end of a delay the failed
    // sweep has switched it off already.
    const bool wasContinuous = m_sweep && m_sweep->continuousMode();
    const int delay = lostDelayMs();
    if (delay <= 0) {
        handleDeviceLost(reason, port, simulated, wasContinuous);
        return;
    }
    // Remembered so that a disconnection or a new connection during the delay, each of which
    // raises the epoch, makes the late handling do nothing.
    const qint64 epoch = m_connectionEpoch;
    ClockTimer::singleShot(m_clock, delay, this, [this, epoch, reason, port, simulated, wasContinuous] {
        if (epoch == m_connectionEpoch)
            handleDeviceLost(reason, port, simulated, wasContinuous);
    });
}

void DeviceConnection::handleDeviceLost(const QString &reason, const QString &port, bool simulated, bool wasContinuous)
{
    // Acts when the window still counts as connected and the service has no open device. This
    // ignores a loss already dealt with by a disconnection, or one overtaken by a new open.
    if (!m_connected || m_service->isConnected())
        return;
    // A lost simulator is not reconnected. The header keeps the reason,
    // for the Device page is usually closed.
    m_problem = {QStringLiteral("Device disconnected ({0})"), {reason}};
    // Called after m_problem is set, because it runs updateDeviceInfo, which puts the reason into
    // the texts.
    enterDisconnectedState(simulated ? QString() : port, wasContinuous);
    emit statusText(UiText::translated(m_problem.text, m_problem.args));
    logMessage(LogLevel::Warning, QStringLiteral("Device disconnected unexpectedly: ") + reason);
    if (m_reconnectArmed)
        logMessage(LogLevel::Info, QStringLiteral("Waiting for %1 to come back\u2026").arg(m_lostPort));
}

void DeviceConnection::showRestartWait(const QString &port)
{
    if (!m_connected || m_service->isConnected())
        return;
    // Uses the same reconnection as a loss. Passing false means the device returns with a single
    // sweep, not with continuous sweeping.
    enterDisconnectedState(port, false);
    emit statusText(UiText::translated(QStringLiteral("Firmware flashed. The device is restarting...")));
    logMessage(LogLevel::Info, QStringLiteral("Waiting for Keldor to restart (%1)").arg(port));
}

// Both branches end in syncDeviceControls; success also renews the device texts first.
void DeviceConnection::onFlashFinished(bool ok, const QString &)
{
    // The options held off for the flash come back either way.
    if (ok)
        updateDeviceInfo();
    else
        syncDeviceControls();
}

void DeviceConnection::updateDeviceInfo()
{
    DeviceInfoInputs in;
    in.open = m_service->isConnected();
    in.connecting = m_connecting;
    in.problem = m_problem;
    // The details are read from the service when a device is open; otherwise these inputs keep
    // their defaults.
    if (in.open) {
        in.kind = m_service->deviceKind();
        in.simulated = m_service->isSimulated();
        in.info = m_service->deviceInfo();
        in.serial = m_deviceSerial;
        in.sourcePowerDbm = m_service->sourcePowerDbm();
        in.ifBandwidthHz = m_service->ifBandwidth();
        in.temperatureC = m_service->deviceTemperature();
        in.stats = m_service->transportStats();
        in.lastSweepPoints = m_sweep ? int(m_sweep->lastRawSweep().size()) : 0;
    }
    DeviceInfoTexts texts = ::deviceInfoTexts(in);
    // The previous transport text is carried over when the new texts ask for it, so this must come
    // before m_infoTexts is replaced.
    if (texts.transportKept)
        texts.transport = m_infoTexts.transport;
    m_infoTexts = texts;
    emit deviceInfoTextsChanged();
    syncDeviceControls();
}

void DeviceConnection::syncDeviceControls()
{
    // A settings profile being loaded holds this off: the load ends with
    // the controls of the family it loaded.
    if (m_profiles->profileLoading())
        return;
    const bool open = m_service->isConnected();
    // Brings the active profile to the open device's family if the two have drifted apart, before
    // deviceInfoChanged lets listeners read family and limits.
    if (open && deviceFamily() != m_profiles->activeFamily())
        m_profiles->switchProfile(deviceFamily());
    emit deviceInfoChanged();

    DeviceControlInputs in;
    in.open = open;
    in.connecting = m_connecting;
    in.updateMode = open && m_service->isInUpdateMode();
    in.flashing = m_service->isFlashing();
    in.capabilities = m_service->capabilities();
    in.kind = m_service->deviceKind();
    in.simulated = m_service->isSimulated();
    in.ifBandwidthsOffered = open && !m_service->ifBandwidthOptions().isEmpty();
    in.fennixPresent = m_fennixPresent;
    in.simNoteText = !m_settings->simNote().isEmpty();
    m_controls = deviceControlState(in);
    // The settings follow the new control states before deviceControlsChanged is sent, so a
    // listener finds both up to date.
    m_settings->followDevice(m_controls.tamselIfRefill, m_controls.keldorRowsVisible, m_controls.keldorPowerEnabled);
    emit deviceControlsChanged();
}
