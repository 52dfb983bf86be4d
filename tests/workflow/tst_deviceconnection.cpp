// The window's connection over the real protocol fakes, offered by a
// scripted port list: each family listed, connected, swept and disconnected;
// a cable pulled mid-sweep reported as lost and the device reconnected with
// continuous sweeping resumed (also after a delayed loss report); a
// Disconnect while an open is outstanding; the simulator never reconnected;
// the reconnection opening the listed spelling; the autoconnect at start;
// the system list read on a worker thread (the loop runs meanwhile, a lost
// device reopened from it, an older reading dropped, the models gone while a
// reading is under way).
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "tests/support/analyserbench.h"
#include "tests/support/fakeclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedportlister.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/storedprofiles.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>

Q_DECLARE_METATYPE(Analyser)

namespace {

constexpr int openWaitMs = 10000;

// Sets an environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~EnvGuard() { qunsetenv(m_name); }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
};

// The sweep loop and the calibration's switch as the connection reads them,
// answered by the test.
class LoopStandIn : public SweepLoopState {
public:
    bool continuousMode() const override { return continuous; }
    const QList<SweepPoint> &lastRawSweep() const override { return sweep; }

    bool continuous = false;
    QList<SweepPoint> sweep;
};
class DeviceCalibrationStandIn : public DeviceCalibrationChoice {
public:
    bool deviceCalibrationInUse() const override { return false; }
    void setUseDeviceCalibration(bool) override {}
};

// The connection built alone over its inputs.
struct Alone {
    ScriptedService scripted;
    ScriptedPortLister ports{{ScriptedPortLister::usbPort("dev", 0x0483, 0x5740)}};
    ProfileModel profiles;
    StimulusModel stimulus;
    DeviceCalibrationStandIn calibration;
    DeviceSettings settings{scripted.service.get(), &stimulus, &calibration, nullptr};
    LoopStandIn loop;
    DeviceConnection connection{scripted.service.get(), &profiles, &settings, &loop, &ports};
};

// The window's models over the three analysers.
struct Window {
    AnalyserBench bench;
    FakeClock clock;
    WindowModels models{bench.service.get(), &clock, &bench.lister};
    DeviceConnection &connection = models.connection;
    SweepControl &sweep = models.sweep;
    QSignalSpy status{&models, &WindowModels::statusText};

    Window()
    {
        // Each open loads its family's profile: all of them sweep 51 points.
        storeProfilesWithPoints(51);
        models.stimulus.onPointsChanged(51);
    }

    QString lastStatus() const { return status.isEmpty() ? QString() : shownText(status.last().at(0)); }
    bool listed(const QString &id) const
    {
        for (const PortItem &item : connection.ports()) {
            if (item.id == id)
                return true;
        }
        return false;
    }
    // Whether a poll interval on the clock reads the ports.
    bool polls()
    {
        const int before = bench.lister.queries();
        clock.advance(DeviceConnection::PortPollIntervalMs);
        return bench.lister.queries() > before;
    }
    // Connected, and the first sweep after the open came back.
    bool waitSwept(qint64 after)
    {
        return QTest::qWaitFor(
            [&] { return connection.connected() && !sweep.sweepInFlight() && sweep.sweepSerial() > after; },
            openWaitMs);
    }
};

// The window's models over a scripted device whose open waits on the worker
// until the test releases it.
struct HeldOpen {
    ScriptedService scripted;
    std::atomic<bool> release{false};
    FakeClock clock;
    ScriptedPortLister ports{{ScriptedPortLister::usbPort("dev", 0x0483, 0x5740)}};
    WindowModels models{scripted.service.get(), &clock, &ports};

    HeldOpen()
    {
        scripted.family->onOpened = [this] {
            while (!release.load())
                QThread::msleep(1);
        };
    }
};

// A port list whose readings off the test's thread take the list as it is
// when asked, then wait for the test to let them return.
class GatedPortLister : public SerialPortLister {
public:
    explicit GatedPortLister(const QList<SerialPortRecord> &ports) : m_ports(ports) {}

    QList<SerialPortRecord> ports() const override
    {
        QList<SerialPortRecord> copy;
        {
            QMutexLocker lock(&m_mutex);
            copy = m_ports;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return copy;
            m_otherThreadReadings.append(QThread::currentThread());
        }
        m_entered.release();
        m_gate.acquire();
        m_returned.release();
        return copy;
    }

    void setPorts(const QList<SerialPortRecord> &ports)
    {
        QMutexLocker lock(&m_mutex);
        m_ports = ports;
    }
    int backgroundReadings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_otherThreadReadings.size();
    }
    // Waits until a reading off the test's thread has started.
    bool waitEntered() { return m_entered.tryAcquire(1, openWaitMs); }
    // Lets one waiting reading return, and waits until it has.
    bool release()
    {
        m_gate.release();
        return m_returned.tryAcquire(1, openWaitMs);
    }

private:
    mutable QMutex m_mutex;
    QList<SerialPortRecord> m_ports;
    mutable QList<QThread *> m_otherThreadReadings;
    mutable QSemaphore m_entered;
    mutable QSemaphore m_gate;
    mutable QSemaphore m_returned;
};

bool lists(const DeviceConnection &connection, const QString &id)
{
    for (const PortItem &item : connection.ports()) {
        if (item.id == id)
            return true;
    }
    return false;
}

bool contains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestDeviceConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QList<SweepPoint>>(); }

    void listedConnectedSweptDisconnected_data()
    {
        QTest::addColumn<Analyser>("analyser");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("profile");
        QTest::newRow("Tamsel") << Analyser::Tamsel << "Tamsel-Q7" << StoredFamily::number(DeviceKind::Tamsel);
        QTest::newRow("Orvane") << Analyser::Orvane << "Orvane" << StoredFamily::number(DeviceKind::Orvane);
        QTest::newRow("Keldor") << Analyser::Keldor << "Keldor" << StoredFamily::number(DeviceKind::Keldor);
    }

    void listedConnectedSweptDisconnected()
    {
        QFETCH(Analyser, analyser);
        QFETCH(QString, name);
        QFETCH(int, profile);
        Window w;
        const QString port = w.bench.portId(analyser);
        // Serial analysers first, then the Keldor as "usb:SERIAL".
        QCOMPARE(w.connection.ports().size(), 3);
        QCOMPARE(w.connection.ports().at(0).id, w.bench.portId(Analyser::Tamsel));
        QCOMPARE(w.connection.ports().at(1).id, w.bench.portId(Analyser::Orvane));
        QCOMPARE(w.connection.ports().at(2), (PortItem{"Keldor (USB) \u00B7 KD0001", "usb:KD0001"}));
        QVERIFY(w.polls());

        // The status line is kept for a page built later; none was said yet.
        QVERIFY(w.models.statusLine().isEmpty());
        w.connection.selectPort(port);
        w.connection.toggleConnect();
        QVERIFY(w.connection.connecting());
        QCOMPARE(w.connection.connectButton().text, QStringLiteral("Connecting\u2026"));
        QVERIFY(!w.connection.connectButton().enabled);
        QCOMPARE(w.lastStatus(), QStringLiteral("Connecting\u2026"));
        QVERIFY(w.waitSwept(0));
        QVERIFY(w.bench.service->isConnected());
        QCOMPARE(w.bench.service->deviceInfo().name, name);
        QCOMPARE(StoredFamily::number(w.models.profiles.activeFamily()), profile);
        QCOMPARE(w.connection.selectedPort(), port);
        QCOMPARE(w.connection.connectButton().text, QStringLiteral("Disconnect"));
        QVERIFY(w.connection.connectButton().checked && w.connection.connectButton().enabled);
        QVERIFY(!w.polls()); // the poll rests while a device is open
        QVERIFY(w.connection.deviceInfoTexts().deviceInfo.startsWith(name + QStringLiteral(" \u00B7 fw ")));
        // The text shell counts no records.
        QCOMPARE(w.connection.deviceInfoTexts().transport.startsWith(QStringLiteral("records ")),
                 analyser != Analyser::Tamsel);
        QCOMPARE(w.sweep.lastRawSweep().size(), 51);
        const DeviceControlState &controls = w.connection.deviceControls();
        QVERIFY(controls.ready && controls.headerSweepVisible && !controls.headerSimulatorVisible);
        QCOMPARE(controls.tamselPowerVisible, analyser == Analyser::Tamsel);
        QCOMPARE(controls.orvaneRowsVisible, analyser == Analyser::Orvane);
        QCOMPARE(controls.keldorRowsVisible, analyser == Analyser::Keldor);
        QCOMPARE(controls.keldorFirmwareVisible, analyser == Analyser::Keldor);

        // The same press disconnects.
        w.connection.toggleConnect();
        QVERIFY(!w.connection.connected());
        QVERIFY(!w.bench.service->isConnected());
        QCOMPARE(w.lastStatus(), QStringLiteral("Disconnected"));
        QCOMPARE(uiTrText(w.models.statusLine()), QStringLiteral("Disconnected"));
        QCOMPARE(w.connection.connectButton().text, QStringLiteral("Connect"));
        QVERIFY(!w.connection.connectButton().checked && w.connection.connectButton().enabled);
        QVERIFY(w.polls());
        QVERIFY(!w.connection.reconnectArmed());
        QVERIFY(w.connection.deviceControls().headerSimulatorVisible);
        QCOMPARE(w.connection.deviceInfoTexts().deviceInfo, QString());
        QTRY_VERIFY_WITH_TIMEOUT(w.bench.events->closed() > 0, openWaitMs);
    }

    void cablePulledReconnectsAndResumes_data()
    {
        QTest::addColumn<Analyser>("analyser");
        QTest::addColumn<int>("lostDelayMs");
        QTest::newRow("Tamsel") << Analyser::Tamsel << 0;
        QTest::newRow("Orvane") << Analyser::Orvane << 0;
        QTest::newRow("Keldor") << Analyser::Keldor << 0;
        QTest::newRow("Tamsel, loss reported late") << Analyser::Tamsel << 150;
        QTest::newRow("Orvane, loss reported late") << Analyser::Orvane << 150;
    }

    void cablePulledReconnectsAndResumes()
    {
        QFETCH(Analyser, analyser);
        QFETCH(int, lostDelayMs);
        EnvGuard delay("PELORIX_UI_LOST_DELAY_MS", QByteArray::number(lostDelayMs));
        LogCapture log;
        Window w;
        const QString port = w.bench.portId(analyser);
        w.connection.selectPort(port);
        w.connection.toggleConnect();
        QVERIFY(w.waitSwept(0));
        w.sweep.toggleContinuous(true);
        QVERIFY(w.waitSwept(w.sweep.sweepSerial() + 1));

        QSignalSpy lost(&w.connection, &DeviceConnection::deviceLostReported);
        w.bench.pullCableMidSweep(analyser);
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), openWaitMs);
        if (lostDelayMs > 0) {
            // The window keeps the connected state for the delay.
            w.clock.advance(lostDelayMs - 1);
            QVERIFY(w.connection.connected());
            QVERIFY(!w.connection.reconnectArmed());
            w.clock.advance(1);
        }
        QVERIFY(w.connection.reconnectArmed());
        QVERIFY(!w.connection.connected());
        QCOMPARE(w.connection.lostPort(), port);
        QVERIFY(w.connection.continuousBeforeLoss());
        QVERIFY(!w.sweep.continuousMode());
        QVERIFY(w.lastStatus().startsWith(QStringLiteral("Device disconnected (")));
        QVERIFY(contains(log.lines(), QStringLiteral("Waiting for %1 to come back").arg(port)));

        // Not back yet: the poll only watches.
        w.bench.unlist(analyser);
        QVERIFY(w.polls());
        QVERIFY(!w.connection.connecting());
        QVERIFY(!w.listed(port));

        w.bench.present(analyser);
        const qint64 before = w.sweep.sweepSerial();
        w.connection.pollPorts();
        QVERIFY(w.connection.reconnecting());
        QTRY_VERIFY_WITH_TIMEOUT(w.connection.connected(), openWaitMs);
        QVERIFY(w.sweep.continuousMode());
        QVERIFY(!w.connection.continuousBeforeLoss());
        QVERIFY(!w.connection.reconnectArmed());
        QVERIFY(contains(log.lines(), QStringLiteral("Reconnected to ")));
        QVERIFY(w.waitSwept(before + 1));
        w.sweep.toggleContinuous(false);
    }

    // A cable pulled while the analyser is idle: the next sweep finds it
    // lost, the window leaves the connected state and waits for the port,
    // and the device reconnects when it is back.
    void idleUnplugReportedAndReconnected_data()
    {
        QTest::addColumn<Analyser>("analyser");
        QTest::newRow("Tamsel") << Analyser::Tamsel;
        QTest::newRow("Orvane") << Analyser::Orvane;
    }

    void idleUnplugReportedAndReconnected()
    {
        QFETCH(Analyser, analyser);
        Window w;
        const QString port = w.bench.portId(analyser);
        w.connection.selectPort(port);
        w.connection.toggleConnect();
        QVERIFY(w.waitSwept(0));
        FakeSerialDevice &device = analyser == Analyser::Tamsel ? *w.bench.tamselPort : *w.bench.orvanePort;
        QVERIFY(device.unplugAndWaitReleased(openWaitMs));

        w.sweep.runSweep();
        QTRY_VERIFY_WITH_TIMEOUT(w.connection.reconnectArmed(), openWaitMs);
        QVERIFY(!w.connection.connected());
        QVERIFY(!w.bench.service->isConnected());
        QCOMPARE(w.connection.lostPort(), port);
        QCOMPARE(w.lastStatus(), QStringLiteral("Device disconnected (cable unplugged?)"));
        const DeviceInfoTexts &lost = w.connection.deviceInfoTexts();
        QCOMPARE(uiTrArgs(lost.headerState, lost.headerStateArgs),
                 QStringLiteral("Device disconnected (cable unplugged?)"));
        QCOMPARE(w.connection.connectButton().text, QStringLiteral("Connect"));

        w.bench.present(analyser);
        const qint64 before = w.sweep.sweepSerial();
        w.connection.pollPorts();
        QVERIFY(w.connection.reconnecting());
        QVERIFY(w.waitSwept(before));
        QVERIFY(w.bench.service->isConnected());
    }

    void keldorRestartsAfterItsUpdate()
    {
        LogCapture log;
        Window w;
        w.connection.selectPort(w.bench.portId(Analyser::Keldor));
        w.connection.toggleConnect();
        QVERIFY(w.waitSwept(0));
        w.sweep.toggleContinuous(true);
        QVERIFY(w.waitSwept(w.sweep.sweepSerial() + 1));
        // The flash window stops the sweeping before it writes.
        w.sweep.stopSweeping();
        w.bench.service->requestFlash(FakeKeldor::firmwareFile(4));
        QTRY_VERIFY_WITH_TIMEOUT(!w.connection.connected(), openWaitMs);
        QCOMPARE(w.lastStatus(), QStringLiteral("Firmware flashed. The device is restarting..."));
        QVERIFY(contains(log.lines(), QStringLiteral("0 Waiting for Keldor to restart (usb:KD0001)")));
        QVERIFY(w.connection.reconnectArmed());
        QCOMPARE(w.connection.lostPort(), QStringLiteral("usb:KD0001"));
        QVERIFY(!w.connection.continuousBeforeLoss());

        // It comes back through the poll, without continuous sweeping.
        w.connection.pollPorts();
        QTRY_VERIFY_WITH_TIMEOUT(w.connection.connected(), openWaitMs);
        QVERIFY(contains(log.lines(), QStringLiteral("0 Reconnected to Keldor on usb:KD0001")));
        QVERIFY(!w.sweep.continuousMode());
    }

    void lateLossDroppedAfterDisconnect()
    {
        EnvGuard delay("PELORIX_UI_LOST_DELAY_MS", "100");
        ScriptedService scripted;
        FakeClock clock;
        ScriptedPortLister ports({ScriptedPortLister::usbPort("dev", 0x0483, 0x5740)});
        WindowModels models(scripted.service.get(), &clock, &ports);
        QSignalSpy status(&models, &WindowModels::statusText);
        models.connection.toggleConnect();
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !models.sweep.sweepInFlight(), openWaitMs);
        scripted.script->failure = DeviceScript::Unplugged;
        QSignalSpy lost(&models.connection, &DeviceConnection::deviceLostReported);
        models.sweep.runSweep();
        QVERIFY(QTest::qWaitFor([&] { return !lost.isEmpty(); }, openWaitMs));
        // The user disconnects within the delay: the report is stale by then.
        models.connection.toggleConnect();
        clock.advance(1000);
        QVERIFY(!models.connection.reconnectArmed());
        for (const QList<QVariant> &args : std::as_const(status))
            QVERIFY(!shownText(args.at(0)).startsWith(QStringLiteral("Device disconnected")));
    }

    void disconnectWhileOpening()
    {
        HeldOpen held;
        ScriptedService &scripted = held.scripted;
        std::atomic<bool> &release = held.release;
        WindowModels &models = held.models;
        models.connection.toggleConnect();
        QVERIFY(models.connection.connecting());
        // The header says so and offers to cancel.
        QCOMPARE(models.connection.deviceInfoTexts().headerState, QStringLiteral("Connecting\u2026"));
        QCOMPARE(models.connection.deviceControls().headerConnectText, QStringLiteral("Disconnect"));
        QVERIFY(!models.connection.deviceControls().headerSimulatorVisible);
        models.connection.toggleConnect(); // Disconnect before the open answered
        QCOMPARE(models.connection.deviceInfoTexts().headerState, QStringLiteral("Not connected"));
        QCOMPARE(models.connection.deviceControls().headerConnectText, QStringLiteral("Connect"));
        QVERIFY(!models.connection.connecting());
        QCOMPARE(models.connection.connectButton().text, QStringLiteral("Connect"));
        QVERIFY(models.connection.connectButton().enabled && !models.connection.connectButton().checked);

        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(scripted.events->opened().size(), 1, openWaitMs);
        QVERIFY(scripted.events->opened().first().ok);
        QTRY_VERIFY_WITH_TIMEOUT(!models.connection.openCancelled(), openWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(scripted.script->closes.load() >= 1, openWaitMs);
        QVERIFY(!models.connection.connected());
        QVERIFY(!scripted.service->isConnected());
        QCOMPARE(models.connection.connectButton().text, QStringLiteral("Connect"));
        QCOMPARE(scripted.script->callCount(), 0); // no sweep on the unwanted device
    }

    // Connect, Disconnect, Connect while the first open is still on the
    // worker: only the second result counts, so the device is announced,
    // set up and swept once.
    void connectAgainWhileOpening()
    {
        LogCapture log;
        HeldOpen held;
        ScriptedService &scripted = held.scripted;
        std::atomic<bool> &release = held.release;
        WindowModels &models = held.models;
        models.connection.toggleConnect();
        models.connection.toggleConnect();
        models.connection.toggleConnect();
        QVERIFY(models.connection.connecting());
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(scripted.events->opened().size(), 2, openWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected(), openWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(scripted.script->callCount(), 1, openWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!models.sweep.sweepInFlight(), openWaitMs);
        scripted.service->waitForRequests();
        QCoreApplication::processEvents();
        QCOMPARE(scripted.script->callCount(), 1);
        int announced = 0;
        for (const QString &line : log.lines())
            announced += line.contains(QStringLiteral("Connected to")) ? 1 : 0;
        QCOMPARE(announced, 1);
        QVERIFY(scripted.service->isConnected());
        QCOMPARE(models.connection.connectButton().text, QStringLiteral("Disconnect"));
    }

    void simulatorNeverReconnected()
    {
        EnvGuard drop("PELORIX_SIM_DROP_AFTER", "2");
        DeviceService service;
        ServiceEvents events(&service);
        FakeClock clock;
        ScriptedPortLister ports({ScriptedPortLister::usbPort("dev", 0x0483, 0x5740)});
        auto models = std::make_unique<WindowModels>(&service, &clock, &ports);
        models->connection.connectSimulator();
        QTRY_VERIFY_WITH_TIMEOUT(models->connection.connected(), openWaitMs);
        models->sweep.toggleContinuous(true);
        QVERIFY(clock.advanceUntil([&] { return !models->connection.connected(); }));
        QCOMPARE(events.lost().size(), 1);
        QVERIFY(events.lost().first().simulated);
        QCOMPARE(models->connection.lostPort(), QString());
        QVERIFY(!models->connection.reconnectArmed());
        QVERIFY(!models->connection.continuousBeforeLoss() || !models->connection.reconnectArmed());
        models->connection.pollPorts();
        QVERIFY(!models->connection.connecting());
        // Whatever the poll asked of the service has run.
        service.waitForRequests();
        QCoreApplication::processEvents();
        QVERIFY(!service.isConnected());
        QCOMPARE(events.opened().size(), 1);
        models.reset();
        service.shutdown();
    }

    void reconnectOpensTheListedSpelling()
    {
        ScriptedService scripted;
        FakeClock clock;
        ScriptedPortLister ports;
        WindowModels models(scripted.service.get(), &clock, &ports);
        // The device was lost as "DEV" while continuous; it comes back as "dev".
        models.connection.enterDisconnectedState(QStringLiteral("DEV"), true);
        QVERIFY(models.connection.reconnectArmed());
        models.connection.pollPorts();
        QVERIFY(!models.connection.connecting());
        ports.addPort(ScriptedPortLister::usbPort("dev", 0x0483, 0x5740));
        models.connection.pollPorts();
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected(), openWaitMs);
        QCOMPARE(scripted.probed(), QStringList{"dev"});
        QVERIFY(models.sweep.continuousMode());
        models.sweep.toggleContinuous(false);
    }

    void failedReconnectStaysArmed()
    {
        LogCapture log;
        ScriptedService scripted;
        FakeClock clock;
        ScriptedPortLister ports({ScriptedPortLister::usbPort("ttyACM5", 0x0483, 0x5740)});
        WindowModels models(scripted.service.get(), &clock, &ports);
        models.connection.enterDisconnectedState(QStringLiteral("ttyACM5"), false);
        models.connection.pollPorts();
        QVERIFY(models.connection.reconnecting());
        QTRY_VERIFY_WITH_TIMEOUT(!models.connection.connecting(), openWaitMs);
        QVERIFY(models.connection.reconnectArmed());
        QVERIFY(contains(log.lines(), QStringLiteral("1 Auto-reconnect to ttyACM5 failed: No answer on ttyACM5")));
        // Connect clears the arming; its failure is named in the header.
        models.connection.toggleConnect();
        QVERIFY(!models.connection.reconnectArmed());
        QTRY_VERIFY_WITH_TIMEOUT(!models.connection.connecting(), openWaitMs);
        const DeviceInfoTexts &failed = models.connection.deviceInfoTexts();
        QCOMPARE(uiTrArgs(failed.headerState, failed.headerStateArgs), QStringLiteral("Error: No answer on ttyACM5"));
    }

    // The system's list is read on a worker thread: the event loop runs
    // while a reading takes its time, and the list it brings is shown.
    void backgroundReadingLeavesTheLoopFree()
    {
        ScriptedService scripted;
        FakeClock clock;
        GatedPortLister ports({ScriptedPortLister::usbPort("ttyACM0", 0x0483, 0x5740)});
        WindowModels models(scripted.service.get(), &clock, &ports);
        QVERIFY(lists(models.connection, "ttyACM0"));
        ports.setPorts({ScriptedPortLister::usbPort("ttyACM1", 0x0483, 0x5740)});
        QSignalSpy changed(&models.connection, &DeviceConnection::portsChanged);
        models.connection.readPortsInBackground();
        QVERIFY(models.connection.readsPortsInBackground());
        QVERIFY(ports.waitEntered());
        bool ranMeanwhile = false;
        QTimer::singleShot(0, &models, [&] { ranMeanwhile = true; });
        QTRY_VERIFY(ranMeanwhile);
        QVERIFY(lists(models.connection, "ttyACM0"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(ports.release());
        QTRY_VERIFY_WITH_TIMEOUT(lists(models.connection, "ttyACM1"), openWaitMs);
        QVERIFY(!lists(models.connection, "ttyACM0"));
        QCOMPARE(ports.backgroundReadings(), 1);
    }

    // A lost device that comes back is reopened from a background reading.
    void backgroundReadingReconnects()
    {
        ScriptedService scripted;
        FakeClock clock;
        GatedPortLister ports({});
        WindowModels models(scripted.service.get(), &clock, &ports);
        models.connection.enterDisconnectedState(QStringLiteral("dev"), false);
        ports.setPorts({ScriptedPortLister::usbPort("dev", 0x0483, 0x5740)});
        models.connection.readPortsInBackground();
        QVERIFY(ports.waitEntered());
        QVERIFY(ports.release());
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected(), openWaitMs);
        QCOMPARE(scripted.probed(), QStringList{"dev"});
    }

    // A reading made at once (Refresh, Connect) after a background one
    // started wins: the older list is dropped when it comes.
    void olderBackgroundReadingDropped()
    {
        ScriptedService scripted;
        FakeClock clock;
        GatedPortLister ports({ScriptedPortLister::usbPort("old", 0x0483, 0x5740)});
        WindowModels models(scripted.service.get(), &clock, &ports);
        models.connection.readPortsInBackground();
        QVERIFY(ports.waitEntered());
        ports.setPorts({ScriptedPortLister::usbPort("new", 0x0483, 0x5740)});
        models.connection.refreshPorts();
        QVERIFY(lists(models.connection, "new"));
        QSignalSpy changed(&models.connection, &DeviceConnection::portsChanged);
        QVERIFY(ports.release());
        // The dropped list arrives as a queued call. The poll starts the next
        // background reading only once it has been taken: that reading is
        // the barrier.
        QVERIFY(models.connection.readsPortsInBackground());
        QVERIFY(
            clock.advanceUntil([&] { return ports.backgroundReadings() == 2; }, DeviceConnection::PortPollIntervalMs));
        QCOMPARE(changed.count(), 0);
        QVERIFY(lists(models.connection, "new"));
        QVERIFY(!lists(models.connection, "old"));
        QVERIFY(ports.release());
    }

    // The models may go while a reading's list is on its way back.
    void destroyedWithAReadingUnderWay()
    {
        ScriptedService scripted;
        FakeClock clock;
        GatedPortLister ports({ScriptedPortLister::usbPort("ttyACM0", 0x0483, 0x5740)});
        auto models = std::make_unique<WindowModels>(scripted.service.get(), &clock, &ports);
        models->connection.readPortsInBackground();
        QVERIFY(ports.waitEntered());
        QVERIFY(ports.release());
        models.reset();
        QCoreApplication::processEvents();
    }

    void noPortAtAll()
    {
        LogCapture log;
        ScriptedService scripted;
        FakeClock clock;
        ScriptedPortLister ports;
        WindowModels models(scripted.service.get(), &clock, &ports);
        QSignalSpy status(&models, &WindowModels::statusText);
        QCOMPARE(models.connection.ports(), (QList<PortItem>{{"(no ports)", QString()}}));
        models.connection.toggleConnect();
        QVERIFY(!models.connection.connecting());
        QVERIFY(!models.connection.connectButton().checked);
        QCOMPARE(shownText(status.last().at(0)),
                 QStringLiteral("No serial port found - plug the VNA in and try again"));
        QVERIFY(contains(log.lines(), QStringLiteral("1 Connect: no serial port available")));
        QVERIFY(scripted.events->opened().isEmpty());
    }

    void autoConnect_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("opened");
        QTest::newRow("auto takes the Keldor") << " Auto "
                                               << "usb:KD0001";
        QTest::newRow("an exact id") << "orvane"
                                     << "orvane";
        QTest::newRow("no match") << "COM99"
                                  << "";
    }

    void autoConnect()
    {
        QFETCH(QString, value);
        QFETCH(QString, opened);
        LogCapture log;
        Window w;
        if (value == QLatin1String("orvane"))
            value = opened = w.bench.portId(Analyser::Orvane);
        EnvGuard env("PELORIX_AUTOCONNECT", value.toUtf8());
        w.connection.autoConnect();
        if (opened.isEmpty()) {
            QVERIFY(!w.connection.connecting());
            QVERIFY(contains(log.lines(), QStringLiteral("1 PELORIX_AUTOCONNECT: no matching port")));
            QVERIFY(w.connection.connectButton().enabled);
            return;
        }
        // Like Connect: the button waits while the open runs.
        QVERIFY(w.connection.connecting());
        QVERIFY(!w.connection.connectButton().enabled);
        QVERIFY(w.connection.connectButton().checked);
        QCOMPARE(w.connection.connectButton().text, QStringLiteral("Connecting\u2026"));
        QVERIFY(w.waitSwept(0));
        QCOMPARE(w.bench.events->opened().last().port, opened);
        QVERIFY(w.connection.connectButton().enabled);
        // A second call while connected does nothing.
        w.connection.autoConnect();
        QVERIFY(!w.connection.connecting());
    }
    // Built alone: an open asks for its first sweep, every disconnection
    // stops the loop by its signal, and a loss keeps the loop's continuous
    // state as it was read at the loss.
    void builtAloneOverItsInputs_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::newRow("single sweeps") << false;
        QTest::newRow("continuous") << true;
    }
    void builtAloneOverItsInputs()
    {
        QFETCH(bool, continuous);
        EnvGuard delay("PELORIX_UI_LOST_DELAY_MS", "0");
        Alone a;
        QSignalSpy wanted(&a.connection, &DeviceConnection::sweepWanted);
        QSignalSpy stopping(&a.connection, &DeviceConnection::sweepLoopStopping);
        a.connection.toggleConnect();
        QTRY_VERIFY_WITH_TIMEOUT(a.connection.connected(), openWaitMs);
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(stopping.size(), 0);

        a.loop.continuous = continuous;
        a.scripted.script->failure = DeviceScript::Unplugged;
        a.scripted.service->requestSweep(a.stimulus.makeSweepRequest(false), a.scripted.service->nextSweepId());
        QTRY_VERIFY_WITH_TIMEOUT(!a.connection.connected(), openWaitMs);
        QCOMPARE(stopping.size(), 1);
        QCOMPARE(a.connection.continuousBeforeLoss(), continuous);
        QVERIFY(a.connection.reconnectArmed());
    }
};

QTEST_GUILESS_MAIN(TestDeviceConnection)
#include "tst_deviceconnection.moc"
