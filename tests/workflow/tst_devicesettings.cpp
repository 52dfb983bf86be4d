// The device options and tools over the real protocol fakes: Keldor power
// and IF bandwidth, Tamsel IF bandwidth (only offered values at an open),
// Orvane power, channels and IF averaging, the battery, the clock and the
// screen capture; the device's own calibration refused without a device;
// the simulator replaying imported Touchstone files.
#include "core/boundedread.h"
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "tests/support/analyserbench.h"
#include "tests/support/fakeclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/storedprofiles.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

namespace {

constexpr int waitMs = 10000;

// The calibration's switch as the settings reach it, recording what it is told.
class DeviceCalibrationStandIn : public DeviceCalibrationChoice {
public:
    bool deviceCalibrationInUse() const override { return told.isEmpty() ? false : told.last(); }
    void setUseDeviceCalibration(bool on) override { told.append(on); }

    QList<bool> told;
};

struct Window {
    AnalyserBench bench;
    FakeClock clock;
    ScriptedPrompts prompts;
    WindowModels models{bench.service.get(), &clock, &bench.lister, &prompts};
    DeviceConnection &connection = models.connection;
    DeviceSettings &settings = models.settings;
    SweepControl &sweep = models.sweep;
    QSignalSpy status{&models, &WindowModels::statusText};

    // Stores the default profiles first unless the test stored its own
    // (which then hold 21 points).
    explicit Window(bool storeDefaults = true)
    {
        if (storeDefaults)
            storeProfilesWithPoints(21);
        models.stimulus.onPointsChanged(21);
    }

    QString lastStatus() const { return status.isEmpty() ? QString() : shownText(status.last().at(0)); }
    bool swept(qint64 after)
    {
        return QTest::qWaitFor(
            [&] { return connection.connected() && !sweep.sweepInFlight() && sweep.sweepSerial() > after; }, waitMs);
    }
    bool open(Analyser analyser)
    {
        connection.selectPort(bench.portId(analyser));
        connection.toggleConnect();
        return swept(0);
    }
    bool openSimulator(bool twoPort = false)
    {
        connection.connectDemo(twoPort);
        return swept(0);
    }
    // One more sweep, and its result.
    bool sweepAgain()
    {
        const qint64 before = sweep.sweepSerial();
        sweep.runSweep();
        return swept(before);
    }
};

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text);
    return path;
}

// A one-port file of `points` points from start to stop MHz, |S11| = level.
QByteArray s1p(double startMHz, double stopMHz, int points, double level)
{
    QByteArray text = "! test file\n# MHz S MA R 50\n";
    for (int i = 0; i < points; ++i) {
        const double f = points > 1 ? startMHz + i * (stopMHz - startMHz) / (points - 1) : startMHz;
        text += QByteArray::number(f, 'f', 6) + ' ' + QByteArray::number(level + 0.01 * i) + " -45\n";
    }
    return text;
}

// The data mode the Orvane was last set to for the host's sweeps (a resume
// hands it the device's own sweeping, which says nothing of that).
quint64 hostDataMode(const OrvaneRegisterFake &orvane)
{
    quint64 mode = kDataModeRaw;
    for (const QByteArray &command : orvane.commands()) {
        if (command.size() > 2 && uint8_t(command.at(0)) == kWrite1 && uint8_t(command.at(1)) == kRegDataMode
            && uint8_t(command.at(2)) != kDataModeDeviceSweeps)
            mode = uint8_t(command.at(2));
    }
    return mode;
}

} // namespace

class TestDeviceSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QList<SweepPoint>>(); }

    void keldorPowerAndBandwidth()
    {
        Window w;
        // The Keldor profile's power: loaded and sent with the open.
        storeProfiles([](SettingsProfile &p) {
            p.points = 21;
            p.keldPowerDbm = -20.0;
        });
        QVERIFY(w.open(Analyser::Keldor));
        QCOMPARE(w.bench.keldor->settingsReceived().last().powerCdbm, qint16(-2000));
        QCOMPARE(w.settings.keldorPowerMinDbm(), -40.0);
        QCOMPARE(w.settings.keldorPowerMaxDbm(), 0.0);
        QVERIFY(w.connection.deviceControls().keldorRowsVisible);

        w.settings.onPowerDbmChanged(-25.0);
        QCOMPARE(w.bench.service->sourcePowerDbm(), -25.0);
        w.settings.onIfBandwidthChanged(5000);
        QVERIFY(w.sweepAgain());
        const KeldorSweepSettings sent = w.bench.keldor->settingsReceived().last();
        QCOMPARE(sent.powerCdbm, qint16(-2500));
        QCOMPARE(sent.ifBandwidthHz, 5000u);
        // The page's power field follows what the device reports.
        QCOMPARE(w.settings.keldorPowerDbm(), -25.0);
        QCOMPARE(w.settings.keldorIfBandwidths(), w.bench.service->ifBandwidthOptions());
    }

    void tamselBandwidthOnlyOffered()
    {
        Window w;
        // Not a bandwidth the device offers: an open does not send it.
        w.settings.onIfBandwidthHzChanged(1234);
        QVERIFY(w.open(Analyser::Tamsel));
        const QList<int> offered = w.bench.service->ifBandwidthOptions();
        QVERIFY(offered.size() >= 2);
        QVERIFY(!offered.contains(1234));
        QCOMPARE(w.bench.tamsel->linesStartingWith("bandwidth"), QStringList{"bandwidth"});
        // The combo follows the device: its current bandwidth is selected.
        QCOMPARE(w.settings.tamselIfBandwidths(), offered);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), w.bench.service->ifBandwidth());
        QVERIFY(w.connection.deviceControls().tamselIfRowVisible);

        // A choice of the combo is sent.
        const int chosen = offered.at(1);
        w.settings.onIfBandwidthHzChanged(chosen);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.tamsel->bandwidthHz(), chosen, waitMs);
        // An offered choice is sent again with the next open.
        w.connection.toggleConnect();
        const int before = int(w.bench.tamsel->linesStartingWith("bandwidth").size());
        w.connection.toggleConnect();
        QVERIFY(w.swept(w.sweep.sweepSerial()));
        QVERIFY(w.bench.tamsel->linesStartingWith("bandwidth").size() > before + 1);
        QCOMPARE(w.bench.tamsel->bandwidthHz(), chosen);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), chosen);

        // The power code.
        w.settings.onPowerCodeChanged(2);
        QVERIFY(w.bench.tamsel->lines().contains(QStringLiteral("power 2")));
    }

    // A bandwidth chosen while a sweep is on the worker: the sweep ends
    // before the device is told, yet the combo, the model and the profile
    // keep the new choice; the choice also holds across a reconnection.
    void bandwidthChosenDuringSweep_data()
    {
        QTest::addColumn<bool>("simulator");
        QTest::newRow("tamsel") << false;
        QTest::newRow("simulator") << true;
    }

    void bandwidthChosenDuringSweep()
    {
        QFETCH(bool, simulator);
        Window w;
        QVERIFY(simulator ? w.openSimulator() : w.open(Analyser::Tamsel));
        const QList<int> offered = w.bench.service->ifBandwidthOptions();
        QVERIFY(offered.size() >= 2);
        const int chosen = offered.last() != w.bench.service->ifBandwidth() ? offered.last() : offered.first();

        const qint64 before = w.sweep.sweepSerial();
        w.sweep.runSweep(); // queued ahead of the bandwidth
        w.settings.onIfBandwidthHzChanged(chosen);
        QVERIFY(w.swept(before));
        QCOMPARE(w.bench.service->ifBandwidth(), chosen);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), chosen);
        QCOMPARE(w.models.profiles.collectSettingsProfile().tamsIfBandwidthHz, chosen);
        if (!simulator)
            QCOMPARE(w.bench.tamsel->bandwidthHz(), chosen);

        // Disconnected and opened again (a fresh simulator starts at its own
        // default): the choice is sent again and kept.
        w.connection.toggleConnect();
        QVERIFY(simulator ? w.openSimulator() : w.open(Analyser::Tamsel));
        QCOMPARE(w.bench.service->ifBandwidth(), chosen);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), chosen);
        QCOMPARE(w.models.profiles.collectSettingsProfile().tamsIfBandwidthHz, chosen);
    }

    // A profile's bandwidth 0 ("none chosen") replaces an earlier choice.
    void tamselBandwidthNoneChosen()
    {
        Window w;
        SettingsProfile p;
        p.tamsIfBandwidthHz = 1000;
        w.settings.applyProfileOptions(p);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), 1000);
        p.tamsIfBandwidthHz = 0;
        w.settings.applyProfileOptions(p);
        QCOMPARE(w.settings.tamselIfBandwidthHz(), 0);
    }

    void orvanePowerChannelsAveraging()
    {
        Window w;
        w.settings.onBandPowerChanged(2, 0);
        w.settings.onChannelsChanged(2);
        w.settings.onIfAverageChanged(16);
        QVERIFY(w.open(Analyser::Orvane));
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegPowerLow), 2u, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegPowerHigh), 0u, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegChannels), 2u, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegIfAverage), 16u, waitMs);

        // The register writes are not answered: the fake takes them in its own time.
        w.settings.onBandPowerChanged(3, 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegPowerLow), 3u, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegPowerHigh), 1u, waitMs);
        w.settings.onIfAverageChanged(80);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegIfAverage), 80u, waitMs);
        w.settings.onChannelsChanged(0);
        QTRY_COMPARE_WITH_TIMEOUT(w.bench.orvane->registerValue(kRegChannels), 0u, waitMs);
    }

    // The simulator averages as the combo shows from its open on, not only
    // after the next change: the spread between two sweeps shrinks with it.
    void simulatorAveragesFromTheOpen()
    {
        Window w;
        w.settings.onIfAverageChanged(80);
        QVERIFY(w.openSimulator());
        const auto spread = [&w] {
            const QList<SweepPoint> first = w.sweep.lastRawSweep();
            if (!w.sweepAgain())
                return -1.0;
            const QList<SweepPoint> second = w.sweep.lastRawSweep();
            double sum = 0.0;
            for (int i = 0; i < int(std::min(first.size(), second.size())); ++i)
                sum += std::norm(first.at(i).s11 - second.at(i).s11);
            return first.isEmpty() ? -1.0 : std::sqrt(sum / double(first.size()));
        };
        const double averaged = spread();
        QVERIFY(averaged > 0.0);
        w.settings.onIfAverageChanged(1);
        const double single = spread();
        // sqrt(80) apart in theory; a factor 3 leaves room for chance.
        QVERIFY2(single > 3.0 * averaged, qPrintable(QStringLiteral("%1 vs %2").arg(single).arg(averaged)));
    }

    void batteryAndClock()
    {
        Window w;
        w.bench.orvane->setBatteryMillivolts(3987);
        QCOMPARE(w.settings.batteryText(), QStringLiteral("\u2014"));
        w.settings.onReadBattery(); // nothing open: nothing asked
        QCOMPARE(w.settings.batteryText(), QStringLiteral("\u2014"));
        QVERIFY(w.open(Analyser::Orvane));
        QSignalSpy battery(&w.settings, &DeviceSettings::batteryTextChanged);
        w.settings.onReadBattery();
        QCOMPARE(w.settings.batteryText(), QStringLiteral("3.987 V"));
        QCOMPARE(battery.count(), 1);
        // No reading: no voltage shown either.
        w.bench.orvane->setBatteryMillivolts(0);
        w.settings.onReadBattery();
        QCOMPARE(w.settings.batteryText(), QStringLiteral("\u2014"));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        w.settings.setDeviceClock();
        QCOMPARE(w.lastStatus(), QStringLiteral("Clock set"));
        QTRY_VERIFY_WITH_TIMEOUT(w.bench.orvane->writesTo(kRegClock) == 1, waitMs);
        const qint64 sent = qint64(w.bench.orvane->registerValue(kRegClock));
        QVERIFY2(qAbs(sent - (now & 0xFFFFFFFF)) <= 2, qPrintable(QString::number(sent)));

        // A device without a clock says so in its own words.
        w.connection.toggleConnect();
        QVERIFY(w.open(Analyser::Keldor));
        w.settings.setDeviceClock();
        QCOMPARE(w.lastStatus(), QStringLiteral("Keldor has no clock to synchronise."));
    }

    void screenCapture()
    {
        Window w;
        QVERIFY(w.open(Analyser::Tamsel));
        QSignalSpy arrived(&w.settings, &DeviceSettings::screenshotArrived);
        QSignalSpy busy(&w.settings, &DeviceSettings::screenshotBusyChanged);
        w.settings.onCaptureDeviceScreen();
        QVERIFY(w.settings.screenshotBusy());
        QCOMPARE(w.lastStatus(), QStringLiteral("Capturing the device screen..."));
        QVERIFY(arrived.wait(waitMs));
        QVERIFY(!w.settings.screenshotBusy());
        QCOMPARE(busy.count(), 2);
        const Screenshot shot = arrived.first().at(0).value<Screenshot>();
        QCOMPARE(shot.width, 480);
        QCOMPARE(shot.height, 320);
        QCOMPARE(shot.pixels.size(), 480 * 320 * 3);
        QVERIFY(screenshotComplete(shot));
        QCOMPARE(w.lastStatus(), QString());

        // A capture shorter than its size says is never shown.
        Screenshot shortShot = shot;
        shortShot.pixels.chop(1);
        QVERIFY(!screenshotComplete(shortShot));
        w.settings.showDeviceScreenshot(shortShot, QString());
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(w.lastStatus(), QStringLiteral("The device sent an incomplete screenshot."));
        w.settings.showDeviceScreenshot(Screenshot(), QString());
        QCOMPARE(w.lastStatus(), QStringLiteral("Screenshot not supported"));
        w.settings.showDeviceScreenshot(Screenshot(), QStringLiteral("Keldor does not provide a screen capture."));
        QCOMPARE(w.lastStatus(), QStringLiteral("Keldor does not provide a screen capture."));
        QCOMPARE(arrived.count(), 1);
    }

    void deviceCalibrationNeedsADevice()
    {
        Window w;
        QSignalSpy refused(&w.settings, &DeviceSettings::deviceCalibrationRefused);
        w.settings.setUseDeviceCalibration(true);
        QVERIFY(!w.models.calibration.useDeviceCalibration());
        QCOMPARE(refused.count(), 1);
        QCOMPARE(w.lastStatus(), QStringLiteral("This device cannot report its own calibration"));

        QVERIFY(w.open(Analyser::Orvane));
        QVERIFY(w.connection.deviceControls().deviceCalibrationVisible);
        w.settings.setUseDeviceCalibration(true);
        QVERIFY(w.models.calibration.useDeviceCalibration());
        QCOMPARE(refused.count(), 1);
        QVERIFY(w.models.calibration.deviceCalibrationInUse());
        QVERIFY(w.sweepAgain()); // the next sweep tells the device
        QCOMPARE(hostDataMode(*w.bench.orvane), quint64(kDataModeCalibrated));
        // Without a capable device the box is hidden, but the choice stays:
        // it is only not in use.
        w.connection.toggleConnect();
        QVERIFY(!w.connection.deviceControls().deviceCalibrationVisible);
        QVERIFY(w.models.calibration.useDeviceCalibration());
        QVERIFY(!w.models.calibration.deviceCalibrationInUse());
        // The capable device again: in use at once.
        QVERIFY(w.open(Analyser::Orvane));
        QVERIFY(w.models.calibration.deviceCalibrationInUse());
        QCOMPARE(refused.count(), 1);
    }

    // Without an analyser that can use its own calibration, the refresh of
    // the device controls after every sweep announces no correction change
    // (which would replot every chart).
    void noCorrectionChangeAfterEachSweep_data()
    {
        QTest::addColumn<bool>("choice");
        QTest::newRow("not chosen") << false;
        QTest::newRow("chosen") << true;
    }

    void noCorrectionChangeAfterEachSweep()
    {
        QFETCH(bool, choice);
        storeProfiles([choice](SettingsProfile &p) {
            p.points = 21;
            p.calDevice = choice;
        });
        Window w(false);
        QVERIFY(w.open(Analyser::Keldor));
        QVERIFY(w.sweepAgain());
        QSignalSpy changed(&w.models.calibration, &CalibrationSession::correctionChanged);
        QVERIFY(w.sweepAgain());
        QVERIFY(w.sweepAgain());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(w.models.calibration.useDeviceCalibration(), choice);
    }

    // The device's own calibration across a loss, the reconnection and a
    // restart: hiding the box while no capable analyser is there changes
    // nothing; the capable analyser is told again when it opens.
    void deviceCalibrationSurvivesLossAndRestart()
    {
        storeProfiles([](SettingsProfile &p) {
            p.points = 21;
            p.calDevice = true;
        });
        {
            // A restart: the stored choice is loaded and kept while nothing is open.
            Window w(false);
            w.models.profiles.loadProfileSettings(w.models.profiles.activeFamily());
            QVERIFY(w.models.calibration.useDeviceCalibration());
            QVERIFY(!w.models.calibration.deviceCalibrationInUse());
            w.connection.refreshPorts();
            QVERIFY(w.models.calibration.useDeviceCalibration());
            QVERIFY(w.models.profiles.collectSettingsProfile().calDevice);

            QVERIFY(w.open(Analyser::Orvane));
            QVERIFY(w.models.calibration.deviceCalibrationInUse());
            QCOMPARE(hostDataMode(*w.bench.orvane), quint64(kDataModeCalibrated));

            // Pulled mid-sweep: the choice outlives the loss and every refill
            // of the port list before the device is back.
            w.bench.pullCableMidSweep(Analyser::Orvane);
            w.sweep.runSweep();
            QTRY_VERIFY_WITH_TIMEOUT(w.connection.reconnectArmed(), waitMs);
            w.bench.unlist(Analyser::Orvane);
            w.connection.pollPorts();
            QVERIFY(w.models.calibration.useDeviceCalibration());
            QVERIFY(!w.models.calibration.deviceCalibrationInUse());

            // Back: the reconnected device delivers its own calibration again.
            w.bench.present(Analyser::Orvane);
            const qint64 before = w.sweep.sweepSerial();
            w.connection.pollPorts();
            QVERIFY(w.swept(before));
            QVERIFY(w.models.calibration.deviceCalibrationInUse());
            QCOMPARE(hostDataMode(*w.bench.orvane), quint64(kDataModeCalibrated));
            w.models.profiles.saveProfileState();
        }
        Window again(false);
        again.models.profiles.loadProfileSettings(DeviceKind::Orvane);
        again.connection.refreshPorts();
        QVERIFY(again.models.calibration.useDeviceCalibration());
    }

    void simulatorModel()
    {
        Window w;
        w.settings.setSimDut(SimulatorDut::Crystal); // nothing open: kept for the open
        QVERIFY(w.openSimulator());
        QCOMPARE(w.bench.service->simulatorDut(), SimulatorDut::Crystal);
        const qint64 before = w.sweep.sweepSerial();
        w.settings.setSimDut(SimulatorDut::Short);
        QCOMPARE(w.bench.service->simulatorDut(), SimulatorDut::Short);
        QVERIFY(w.swept(before)); // sweeps again with the new model
        QVERIFY(w.connection.deviceControls().simDutEnabled);

        // The two-port demo runs the filter model, and the combo says so.
        QSignalSpy shown(&w.settings, &DeviceSettings::simDutChanged);
        w.connection.toggleConnect();
        QVERIFY(w.openSimulator(true));
        QCOMPARE(w.bench.service->simulatorDut(), SimulatorDut::Filter);
        QCOMPARE(w.settings.simulatorDut(), SimulatorDut::Filter);
        QCOMPARE(shown.count(), 1);
    }

    void importReplaysEachFile()
    {
        QTemporaryDir dir;
        Window w;
        const QString first = writeFile(dir, "first.s1p", s1p(100, 200, 11, 0.2));
        const QString second = writeFile(dir, "second.s1p", s1p(300, 500, 21, 0.6));

        // Without the simulator there is nothing to replay it.
        QVERIFY(!w.settings.importDutFile(first));
        QCOMPARE(w.prompts.asked().last().kind, ScriptedPrompts::Kind::Information);
        QCOMPARE(w.prompts.asked().last().text,
                 QStringLiteral("Connect the simulator first (Device panel), then import the file here."));

        QVERIFY(w.openSimulator());
        QSignalSpy note(&w.settings, &DeviceSettings::simNoteChanged);
        qint64 before = w.sweep.sweepSerial();
        w.prompts.queueFileName(first);
        w.settings.chooseSimulatorDut();
        QCOMPARE(w.prompts.asked().last().kind, ScriptedPrompts::Kind::OpenFile);
        QCOMPARE(w.prompts.asked().last().title, QStringLiteral("Import DUT file"));
        QCOMPARE(w.prompts.asked().last().filter, QStringLiteral("Touchstone (*.s1p *.s2p)"));
        QCOMPARE(w.models.stimulus.startMHz(), 100.0);
        QCOMPARE(w.models.stimulus.stopMHz(), 200.0);
        QCOMPARE(w.models.stimulus.points(), 11);
        QCOMPARE(w.models.stimulus.mode(), int(SweepLinear));
        QCOMPARE(w.settings.simulatorDut(), SimulatorDut::ImportedFile);
        QCOMPARE(uiTrText(w.settings.simNote()), QStringLiteral("Imported file: first.s1p  \u00B7  11 points"));
        // Kept as a record: the page shows it in the language of the moment.
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("de")));
        const QString german = uiTrText(w.settings.simNote());
        setUiLanguageId(0);
        QCOMPARE(german, QStringLiteral("Importierte Datei: first.s1p  \u00B7  11 Punkte"));
        QCOMPARE(note.count(), 1);
        QCOMPARE(w.lastStatus(), QStringLiteral("Simulator replaying first.s1p"));
        QVERIFY(w.connection.deviceControls().simNoteVisible);
        QVERIFY(w.swept(before));
        QCOMPARE(w.sweep.lastRawSweep().size(), 11);
        QCOMPARE(std::abs(w.sweep.lastRawSweep().first().s11), 0.2);

        // A second file replaces the first at once.
        before = w.sweep.sweepSerial();
        QVERIFY(w.settings.importDutFile(second));
        QVERIFY(w.swept(before));
        QCOMPARE(w.sweep.lastRawSweep().size(), 21);
        QCOMPARE(w.sweep.lastRawSweep().first().frequency, 300e6);
        QCOMPARE(std::abs(w.sweep.lastRawSweep().first().s11), 0.6);
        QCOMPARE(uiTrText(w.settings.simNote()), QStringLiteral("Imported file: second.s1p  \u00B7  21 points"));
    }

    // Files that cannot be replayed are refused with a message and change
    // nothing: one without an end (read only up to the 64 MiB bound), one
    // over the bound, one whose unit the reader does not know.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "The file is larger than 64 MiB.";
        QTest::newRow("over the bound") << "big.s1p"
                                        << "The file is larger than 64 MiB.";
        QTest::newRow("unit PHz") << "phz.s1p"
                                  << "Touchstone line 1: unknown option \"PHz\".";
    }

    void importRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Window w;
        QVERIFY(w.openSimulator());
        QString path = name;
        if (name == QLatin1String("big.s1p")) {
            path = dir.filePath(name);
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(MaxReadFileBytes + 1)); // sparse
        } else if (name == QLatin1String("phz.s1p")) {
            path = writeFile(dir, "phz.s1p", QByteArray("# PHz S RI R 50\n1 0.5 0\n2 0.5 0\n"));
        }
        const int dut = w.settings.simulatorDut();
        const double start = w.models.stimulus.startMHz();
        QVERIFY(!w.settings.importDutFile(path));
        QCOMPARE(w.prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(w.prompts.asked().last().text, message);
        QCOMPARE(w.settings.simulatorDut(), dut);
        QCOMPARE(w.models.stimulus.startMHz(), start);
    }

    void importEdgeCases()
    {
        QTemporaryDir dir;
        Window w;
        QVERIFY(w.openSimulator());
        // One frequency inside the range: CW at that frequency.
        QVERIFY(w.settings.importDutFile(writeFile(dir, "cw.s1p", s1p(435, 435, 5, 0.3))));
        QCOMPARE(w.models.stimulus.mode(), int(SweepCw));
        QCOMPARE(w.models.stimulus.cwMHz(), 435.0);
        QCOMPARE(w.models.stimulus.points(), 5);

        // Entirely above the device: replayed, the stimulus left alone.
        w.models.stimulus.onSweepModeChanged(SweepLinear);
        w.models.stimulus.setSweepRange(10, 20);
        QVERIFY(w.settings.importDutFile(writeFile(dir, "high.s1p", s1p(90000, 95000, 7, 0.3))));
        QCOMPARE(w.models.stimulus.startMHz(), 10.0);
        QCOMPARE(w.models.stimulus.stopMHz(), 20.0);
        QCOMPARE(w.settings.simulatorDut(), SimulatorDut::ImportedFile);

        // More points than the device sweeps: its maximum.
        const int most = w.models.stimulus.deviceMaxPoints();
        QVERIFY(w.settings.importDutFile(writeFile(dir, "dense.s1p", s1p(1, 2, most + 10, 0.3))));
        QCOMPARE(w.models.stimulus.points(), most);

        // A single point is replayed and changes nothing in the stimulus.
        w.models.stimulus.onSweepModeChanged(SweepLinear);
        w.models.stimulus.setSweepRange(10, 20);
        QVERIFY(w.settings.importDutFile(writeFile(dir, "one.s1p", s1p(15, 15, 1, 0.3))));
        QCOMPARE(w.models.stimulus.startMHz(), 10.0);
        QCOMPARE(w.models.stimulus.stopMHz(), 20.0);
        QCOMPARE(w.models.stimulus.mode(), int(SweepLinear));
        QCOMPARE(uiTrText(w.settings.simNote()), QStringLiteral("Imported file: one.s1p  \u00B7  1 points"));

        QVERIFY(!w.settings.importDutFile(dir.filePath("missing.s1p")));
        QCOMPARE(w.lastStatus(), QStringLiteral("Cannot open %1").arg(dir.filePath("missing.s1p")));
        QVERIFY(!w.settings.importDutFile(writeFile(dir, "broken.s1p", "# MHz S MA R 50\nnot a number\n")));
        QCOMPARE(w.prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(w.prompts.asked().last().title, QStringLiteral("Import DUT file"));
        QVERIFY(!w.prompts.asked().last().text.isEmpty());
    }

    void commsMonitor()
    {
        LogCapture log;
        Window w;
        w.settings.onCommsMonitorToggled(true);
        QVERIFY(trafficLogging());
        w.settings.onCommsMonitorToggled(false);
        QVERIFY(!trafficLogging());
        QVERIFY(log.lines().contains(QStringLiteral("0 Comms monitor on")));
        QVERIFY(log.lines().contains(QStringLiteral("0 Comms monitor off")));
    }
    // Built alone over the calibration's switch: the device's own calibration
    // is chosen only on an open device that can deliver it; otherwise the
    // switch is put back and the choice refused.
    void deviceCalibrationChoiceAlone_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("capable");
        QTest::addColumn<bool>("want");
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("refused");
        QTest::newRow("on, capable") << true << true << true << true << false;
        QTest::newRow("on, not capable") << true << false << true << false << true;
        QTest::newRow("on, closed") << false << true << true << false << true;
        QTest::newRow("off, closed") << false << false << false << false << false;
    }
    void deviceCalibrationChoiceAlone()
    {
        QFETCH(bool, open);
        QFETCH(bool, capable);
        QFETCH(bool, want);
        QFETCH(bool, told);
        QFETCH(bool, refused);
        ScriptedService scripted;
        scripted.family->canCalibrate = capable;
        if (open)
            QVERIFY(scripted.connectDevice());
        StimulusModel stimulus;
        DeviceCalibrationStandIn calibration;
        DeviceSettings settings(scripted.service.get(), &stimulus, &calibration, nullptr);
        QSignalSpy refusal(&settings, &DeviceSettings::deviceCalibrationRefused);

        settings.setUseDeviceCalibration(want);

        QCOMPARE(calibration.told, QList<bool>{told});
        QCOMPARE(refusal.size(), refused ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
