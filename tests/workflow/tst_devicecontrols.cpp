// The device controls and the device-information texts as tables: which
// rows and buttons show and which are enabled for no device, each family,
// a Keldor in its bootloader and both simulators; the identity, transport
// and header texts for each kind of device.
#include "devices/devicerecords.h"
#include "devices/keldor/keldorfamily.h"
#include "devices/orvane/orvanefamily.h"
#include "devices/simulator/simulatordevice.h"
#include "devices/tamsel/tamselfamily.h"
#include "i18n/uitr.h"
#include "workflow/rules/devicecontrols.h"
#include "workflow/rules/deviceinfotext.h"

#include <QtTest>

// Checks three pure rule functions, deviceControlState, transportText and deviceInfoTexts, by
// handing them hand-built inputs and comparing the results with expected tables; no device is
// opened. QtTest pairs each slot with the "_data" slot of the same name, runs the data slot first
// and then the test once per row, fetching the columns by name. The metatype declarations let the
// input structs travel through those columns. The helpers in the unnamed namespace build the
// inputs and reduce a state's flags to a list of names, so one comparison covers a whole row.
Q_DECLARE_METATYPE(DeviceControlInputs)
Q_DECLARE_METATYPE(DeviceInfoInputs)

namespace {

// The names of the controls shown or enabled, in a fixed order.
QStringList onFlags(const DeviceControlState &s)
{
    // The order here is also the order in which every expected list in visibilityTable_data must
    // be written, because string lists compare position by position. A flag added here has to be
    // added to the lists of all rows where it is on; a state flag that is not named here stays out
    // of the table's comparison.
    const QList<QPair<const char *, bool>> flags{
        {"ready", s.ready},
        {"twoPort", s.twoPort},
        {"headerSimulator", s.headerSimulatorVisible},
        {"headerSweep", s.headerSweepVisible},
        {"simulatorRow", s.simulatorRowVisible},
        {"simDut", s.simDutEnabled},
        {"simNote", s.simNoteVisible},
        {"dfu", s.dfuFirmwareVisible},
        {"keldorFirmware", s.keldorFirmwareVisible},
        {"tools", s.deviceToolsVisible},
        {"ifAverageRow", s.ifAverageRowVisible},
        {"ifAverage", s.ifAverageEnabled},
        {"tamselIfRefill", s.tamselIfRefill},
        {"tamselIfRow", s.tamselIfRowVisible},
        {"tamselPowerRow", s.tamselPowerVisible},
        {"tamselPower", s.tamselPowerEnabled},
        {"orvaneRows", s.orvaneRowsVisible},
        {"orvane", s.orvaneEnabled},
        {"keldorRows", s.keldorRowsVisible},
        {"keldorPower", s.keldorPowerEnabled},
        {"keldorIf", s.keldorIfEnabled},
        {"port2", s.port2Visible},
        {"enhanced", s.enhancedResponseVisible},
        {"deviceCal", s.deviceCalibrationVisible},
        {"ecal", s.ecalEnabled},
    };
    QStringList on;
    // Flags that are off leave no trace, so a control that is wrongly on appears as an extra name
    // and one that is wrongly off as a missing name, and both fail the same comparison.
    for (const auto &flag : flags) {
        if (flag.second)
            on.append(QString::fromLatin1(flag.first));
    }
    return on;
}

// An open device of the kind with what its family offers; the simulator one-
// or two-port.
DeviceControlInputs openDevice(DeviceKind kind, bool twoPort = false)
{
    // Inputs not set below keep the struct's own starting values. Flashing, update mode, offered
    // bandwidths, a Fennix module and the simulator note are left to the rows that need them.
    DeviceControlInputs in;
    in.open = true;
    in.kind = kind;
    // Derived from the kind, so a row cannot ask for a simulator that is not marked as simulated.
    in.simulated = kind == DeviceKind::Simulator;
    // There is no default branch, which lets a compiler point out an enumerator that is not
    // handled. The twoPort argument is read in the simulator case only; for the other kinds it has
    // no effect.
    switch (kind) {
    case DeviceKind::Tamsel:
        in.capabilities = tamselCapabilities();
        break;
    case DeviceKind::Orvane:
        in.capabilities = orvaneCapabilities();
        break;
    case DeviceKind::Keldor:
        in.capabilities = keldorCapabilities(DeviceInfo());
        break;
    case DeviceKind::Simulator:
        in.capabilities = simulatorCapabilities(twoPort);
        break;
    case DeviceKind::None:
        break;
    }
    return in;
}

// The expected identity texts spell these values out: 1 and 4 become "fw 1.4", 50e3 becomes
// "50.000 kHz" and 1.5e9 becomes "1.500000 GHz". Changing one here means changing those strings.
// The binaryProtocol flag is left alone and set by the rows that need it.
DeviceInfo sampleInfo(const QString &name)
{
    DeviceInfo info;
    info.name = name;
    info.firmwareMajor = 1;
    info.firmwareMinor = 4;
    info.hardwareRevision = 3;
    info.protocol = 2;
    info.maxPoints = 401;
    info.minHz = 50e3;
    info.maxHz = 1.5e9;
    return info;
}

TransportStats stats(qint64 records, qint64 bad, double lastMs)
{
    TransportStats s;
    s.records = records;
    s.badChecksums = bad;
    s.lastSweepMs = lastMs;
    return s;
}

} // namespace

// The class has no data members, so no row or slot can depend on what another left behind. Slots
// must stay private slots for QtTest to find them.
class TestDeviceControls : public QObject {
    Q_OBJECT

private slots:
    void visibilityTable_data()
    {
        // Each row streams its values in the order of these columns, and the names and types must
        // match the QFETCH lines in visibilityTable.
        QTest::addColumn<DeviceControlInputs>("in");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("ifAverageTip");

        // Expected in every row except the two for an open Orvane, so it also covers no device, a
        // Keldor and the simulators.
        const QString tamselTip = "A Orvane register; a Tamsel uses IF bandwidth instead.";
        const QString orvaneTip = "Orvane IF averaging (register 0x30)";

        // Visible and enabled are separate things: without a device the averaging and Orvane rows
        // show, but "ifAverage" and "orvane" are absent, so their controls are disabled.
        QTest::newRow("no device") << DeviceControlInputs()
                                   << QStringList{"headerSimulator", "simulatorRow", "dfu",     "tools",
                                                  "ifAverageRow",    "orvaneRows",   "enhanced"}
                                   << "Connect" << tamselTip;

        // The bandwidth row takes the place of the averaging row: "tamselIfRow" is expected and
        // "ifAverageRow" is not. The Fennix module set below is what brings in "ecal".
        DeviceControlInputs tamsel = openDevice(DeviceKind::Tamsel);
        tamsel.ifBandwidthsOffered = true;
        tamsel.capabilities.deviceCalibration = true;
        tamsel.fennixPresent = true;
        tamsel.simNoteText = true; // the note belongs to the simulator row, hidden here
        QTest::newRow("Tamsel")
            << tamsel << QStringList{"ready",       "headerSweep",    "dfu",         "tools",    "tamselIfRefill",
                                     "tamselIfRow", "tamselPowerRow", "tamselPower", "enhanced", "deviceCal",
                                     "ecal"}
            << "Disconnect" << tamselTip;

        DeviceControlInputs orvane = openDevice(DeviceKind::Orvane);
        orvane.capabilities.deviceCalibration = true;
        QTest::newRow("Orvane") << orvane
                                << QStringList{"ready",      "headerSweep", "tools",    "ifAverageRow", "ifAverage",
                                               "orvaneRows", "orvane",      "enhanced", "deviceCal"}
                                << "Disconnect" << orvaneTip;

        // Its options would be blocking calls queued behind the flash.
        DeviceControlInputs orvaneFlashing = orvane;
        // Compared with the row before, "ready", "headerSweep", "tools", "ifAverage" and "orvane"
        // drop out. The rows themselves stay visible with their controls disabled, and the button
        // still reads "Disconnect" because the device is open.
        orvaneFlashing.flashing = true;
        QTest::newRow("Orvane flashing") << orvaneFlashing
                                         << QStringList{"ifAverageRow", "orvaneRows", "enhanced", "deviceCal"}
                                         << "Disconnect" << orvaneTip;

        // The next rows and the closed one copy this input and change one or two fields, so the
        // difference between two expected lists is the effect of that field. A change here reaches
        // all of them.
        DeviceControlInputs keldor = openDevice(DeviceKind::Keldor);
        keldor.ifBandwidthsOffered = true;
        keldor.fennixPresent = true;
        QTest::newRow("Keldor ready") << keldor << QStringList{"ready",          "twoPort",    "headerSweep",
                                                               "keldorFirmware", "keldorRows", "keldorPower",
                                                               "keldorIf",       "port2",      "ecal"}
                                      << "Disconnect" << tamselTip;

        DeviceControlInputs bootloader = keldor;
        // The offered bandwidths and the Fennix module are still set in the copy, yet "keldorIf"
        // and "ecal" must go along with "ready". "keldorPower" stays on although "keldorRows" is
        // off: the enabled flag does not follow the visibility of its rows.
        bootloader.updateMode = true;
        QTest::newRow("Keldor bootloader")
            << bootloader << QStringList{"twoPort", "keldorFirmware", "keldorPower", "port2"} << "Disconnect"
            << tamselTip;

        DeviceControlInputs flashing = keldor;
        // Flashing alone, without update mode, must give the same list as the bootloader.
        flashing.flashing = true;
        QTest::newRow("Keldor flashing") << flashing << QStringList{"twoPort", "keldorFirmware", "keldorPower", "port2"}
                                         << "Disconnect" << tamselTip;

        DeviceControlInputs keldorNoChoices = keldor;
        // Only "keldorIf" drops out compared with the ready Keldor; the rows stay visible and the
        // power control enabled.
        keldorNoChoices.ifBandwidthsOffered = false;
        QTest::newRow("Keldor without bandwidth choices")
            << keldorNoChoices << QStringList{"ready",      "twoPort",     "headerSweep", "keldorFirmware",
                                              "keldorRows", "keldorPower", "port2",       "ecal"}
            << "Disconnect" << tamselTip;

        // Here both the averaging row and the bandwidth row show, unlike for a Tamsel or an
        // Orvane, which get one of the two.
        DeviceControlInputs onePort = openDevice(DeviceKind::Simulator);
        onePort.ifBandwidthsOffered = true;
        onePort.simNoteText = true;
        QTest::newRow("one-port simulator")
            << onePort
            << QStringList{"ready",        "headerSweep", "simulatorRow",   "simDut",      "simNote", "tools",
                           "ifAverageRow", "ifAverage",   "tamselIfRefill", "tamselIfRow", "enhanced"}
            << "Disconnect" << tamselTip;

        // The second port adds "twoPort" and "port2" and takes away "enhanced". With no bandwidths
        // offered "tamselIfRow" is gone while "tamselIfRefill" remains, so the refill flag does
        // not depend on the offer.
        DeviceControlInputs twoPort = openDevice(DeviceKind::Simulator, true);
        QTest::newRow("two-port simulator")
            << twoPort << QStringList{"ready", "twoPort",      "headerSweep", "simulatorRow",   "simDut",
                                      "tools", "ifAverageRow", "ifAverage",   "tamselIfRefill", "port2"}
            << "Disconnect" << tamselTip;

        // A closed device's last family leaves nothing behind.
        DeviceControlInputs closed = keldor;
        // Kind, capabilities and Fennix module are still those of the Keldor. The expected list is
        // nevertheless the one for no device, plus "simNote" for the note text set below.
        closed.open = false;
        closed.simNoteText = true;
        QTest::newRow("closed after a Keldor")
            << closed << QStringList{"headerSimulator", "simulatorRow", "simNote",    "dfu",
                                     "tools",           "ifAverageRow", "orvaneRows", "enhanced"}
            << "Connect" << tamselTip;

        // An attempt under way: the header offers to cancel it, not another.
        DeviceControlInputs connecting;
        // The list equals the one for no device without "headerSimulator", and the button text is
        // the one an open device has.
        connecting.connecting = true;
        QTest::newRow("connecting") << connecting << QStringList{"simulatorRow", "dfu",        "tools",
                                                                 "ifAverageRow", "orvaneRows", "enhanced"}
                                    << "Disconnect" << tamselTip;
    }

    void visibilityTable()
    {
        QFETCH(DeviceControlInputs, in);
        QFETCH(QStringList, on);
        QFETCH(QString, connectText);
        QFETCH(QString, ifAverageTip);
        const DeviceControlState state = deviceControlState(in);
        QCOMPARE(onFlags(state), on);
        QCOMPARE(state.headerConnectText, connectText);
        QCOMPARE(state.ifAverageTip, ifAverageTip);
        // Not a table column because it follows from the enabled flag: no tip while the control is
        // usable, the hint in every other row.
        QCOMPARE(state.ecalTip,
                 state.ecalEnabled ? QString()
                                   : QStringLiteral("Plug in a Fennix module to use electronic calibration."));
    }

    void transportTexts_data()
    {
        QTest::addColumn<TransportStats>("stats");
        QTest::addColumn<QString>("text");
        // Zero records give an empty text, even with 3 bad checksums and a sweep time of 120 ms to
        // report.
        QTest::newRow("no records, a sweep time") << stats(0, 3, 120) << "";
        QTest::newRow("records only") << stats(101, 0, 0) << "records 101";
        QTest::newRow("bad checksums") << stats(101, 2, 0) << "records 101  \u00B7  2 bad checksum";
        // This row and the next sit on either side of the change of unit: 999.94 is below 1000 and
        // is rounded to one decimal, 999.9 ms, while 1000 is divided by 1000 and shown with two,
        // 1.00 s.
        QTest::newRow("999.94 ms") << stats(5, 0, 999.94) << "records 5\nlast sweep 999.9 ms";
        QTest::newRow("1000 ms in seconds") << stats(5, 0, 1000) << "records 5\nlast sweep 1.00 s";
        // 2345.6 ms is 2.3456 s, rounded to 2.35. The record count is written without a group
        // separator.
        QTest::newRow("all three") << stats(12345, 7, 2345.6)
                                   << "records 12345  \u00B7  7 bad checksum\nlast sweep 2.35 s";
    }

    void transportTexts()
    {
        // The fetched variable hides the stats helper inside this slot.
        QFETCH(TransportStats, stats);
        QFETCH(QString, text);
        QCOMPARE(transportText(stats), text);
    }

    void deviceInfoTexts_data()
    {
        QTest::addColumn<DeviceInfoInputs>("in");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("headerState");
        // The header state holds the device's name as its first part.
        QTest::addColumn<bool>("named");

        // The only row with a kind set, and the only one whose identity has a last line with
        // power, bandwidth and temperature.
        DeviceInfoInputs keldor;
        keldor.open = true;
        keldor.kind = DeviceKind::Keldor;
        keldor.info = sampleInfo("Keldor");
        keldor.info.hardwareRevision = 66;
        keldor.info.protocol = 14;
        keldor.info.maxPoints = 4501;
        keldor.info.minHz = 1e6;
        keldor.info.maxHz = 6e9;
        keldor.info.binaryProtocol = true;
        keldor.serial = "KD0001";
        keldor.sourcePowerDbm = -12.5;
        keldor.ifBandwidthHz = 1000;
        keldor.temperatureC = 41.0;
        QTest::newRow("Keldor")
            << keldor
            << "Keldor \u00B7 fw 1.4\nhw 66 \u00B7 proto 14 \u00B7 max 4501 pts\n1.000000 MHz \u2013 6.000000 GHz\n"
               "serial KD0001 \u00B7 USB\npower -12.50 dBm \u00B7 IFBW 1000 Hz \u00B7 41.0 \u00B0C"
            << "Keldor \u00B7 fw 1.4" << true;

        DeviceInfoInputs keldorUnknown = keldor;
        keldorUnknown.serial.clear();
        keldorUnknown.temperatureC = -1000.0;
        QTest::newRow("Keldor without serial and temperature")
            << keldorUnknown
            << "Keldor \u00B7 fw 1.4\nhw 66 \u00B7 proto 14 \u00B7 max 4501 pts\n1.000000 MHz \u2013 6.000000 GHz\n"
               "serial \u2026 \u00B7 USB\npower -12.50 dBm \u00B7 IFBW 1000 Hz \u00B7 -1000.0 \u00B0C"
            << "Keldor \u00B7 fw 1.4" << true;

        // The kind is not set, so the wording of the connection in this row and the two copies
        // below comes from the simulated and binaryProtocol fields.
        DeviceInfoInputs tamsel;
        tamsel.open = true;
        tamsel.info = sampleInfo("Tamsel-Q7");
        tamsel.serial = "T123";
        QTest::newRow("Tamsel")
            << tamsel
            << "Tamsel-Q7 \u00B7 fw 1.4\nhw 3 \u00B7 proto 2 \u00B7 max 401 pts\n50.000 kHz \u2013 1.500000 GHz\n"
               "serial T123 \u00B7 serial (text protocol)"
            << "Tamsel-Q7 \u00B7 fw 1.4" << true;

        DeviceInfoInputs orvane = tamsel;
        orvane.info = sampleInfo("Orvane");
        // Has to come after the assignment of info, which replaces the whole struct and would undo
        // it.
        orvane.info.binaryProtocol = true;
        orvane.serial.clear();
        QTest::newRow("Orvane")
            << orvane
            << "Orvane \u00B7 fw 1.4\nhw 3 \u00B7 proto 2 \u00B7 max 401 pts\n50.000 kHz \u2013 1.500000 GHz\n"
               "serial \u2026 \u00B7 USB (binary protocol)"
            << "Orvane \u00B7 fw 1.4" << true;

        // The binary protocol is on as for the Orvane, but simulated takes precedence and the text
        // ends in "simulator". The header shows the bare word without a firmware version, hence
        // false for named.
        DeviceInfoInputs simulator = tamsel;
        simulator.simulated = true;
        simulator.info = sampleInfo("Simulator");
        simulator.info.binaryProtocol = true;
        simulator.serial = "SIM";
        QTest::newRow("simulator") << simulator
                                   << "Simulator \u00B7 fw 1.4\nhw 3 \u00B7 proto 2 \u00B7 max 401 pts\n"
                                      "50.000 kHz \u2013 1.500000 GHz\nserial SIM \u00B7 simulator"
                                   << "Simulator" << false;
    }

    void deviceInfoTexts()
    {
        QFETCH(DeviceInfoInputs, in);
        QFETCH(QString, identity);
        QFETCH(QString, headerState);
        QFETCH(bool, named);
        // The same for every row, so set here and not in the table: 201 records and 201 points
        // must give the "records 201" text and the counts {201, 201} checked below.
        in.stats = stats(201, 0, 0);
        in.lastSweepPoints = 201;
        // The leading :: is needed because this slot has the same name as the function under test
        // and would otherwise be found first.
        const DeviceInfoTexts t = ::deviceInfoTexts(in);
        QCOMPARE(t.deviceInfo, identity);
        // The header puts the parts in (the device's name translated there).
        QCOMPARE(uiTrArgs(t.headerState, t.headerStateArgs), headerState);
        // A header without parts has no name to compare, and first() must not be called on an
        // empty list.
        if (!t.headerStateArgs.isEmpty())
            QCOMPARE(t.headerStateArgs.first(), in.info.name);
        QCOMPARE(t.headerStateNamed, named);
        QCOMPARE(t.transport, QStringLiteral("records 201"));
        QVERIFY(!t.transportKept);
        // Comparing whole optionals makes missing counts a plain failure instead of a read from an
        // empty optional.
        QCOMPARE(t.headerCounts, std::optional<SweepCounts>(SweepCounts{201, 201}));
        QCOMPARE(t.headerConnectText, QStringLiteral("Disconnect"));
        QCOMPARE(t.headerConnectTip, QStringLiteral("Close the connection"));
        QVERIFY(t.headerSimulatorHidden);
    }

    void withoutDevice()
    {
        // The device is not open, but info and stats are filled as if left over from an earlier
        // one. None of it may reach the identity, the header or the counts.
        DeviceInfoInputs in;
        in.info = sampleInfo("Tamsel-Q7");
        in.stats = stats(10, 0, 5);
        const DeviceInfoTexts t = ::deviceInfoTexts(in);
        QCOMPARE(t.deviceInfo, QString());
        QVERIFY(t.transportKept);
        QCOMPARE(t.headerState, QStringLiteral("Not connected"));
        QVERIFY(t.headerStateArgs.isEmpty());
        QVERIFY(!t.headerCounts);
        QCOMPARE(t.headerConnectText, QStringLiteral("Connect"));
        QCOMPARE(t.headerConnectTip, QStringLiteral("Open the selected port"));
        QVERIFY(!t.headerSimulatorHidden);
    }

    // Without a device the header tells an attempt under way, or why the
    // last one failed or the device went; the attempt comes first.
    void headerWithoutDevice_data()
    {
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("state");
        // The parts the header puts into the state.
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("connectTip");
        QTest::newRow("connecting") << true << ""
                                    << ""
                                    << "Connecting\u2026" << QStringList() << "Disconnect"
                                    << "Close the connection";
        // The earlier problem is passed in together with the attempt, and neither its text nor its
        // reason may appear: the parts list is empty.
        QTest::newRow("connecting after a loss") << true << "Device disconnected ({0})"
                                                 << "cable unplugged?"
                                                 << "Connecting\u2026" << QStringList() << "Disconnect"
                                                 << "Close the connection";
        // The state is compared with its {0} still in place and the reason apart in the parts,
        // whereas deviceInfoTexts compares the text after uiTrArgs has put them together.
        QTest::newRow("lost") << false << "Device disconnected ({0})"
                              << "cable unplugged?"
                              << "Device disconnected ({0})" << QStringList{"cable unplugged?"} << "Connect"
                              << "Open the selected port";
        QTest::newRow("failed") << false << "Error: {0}"
                                << "No answer on ttyACM0"
                                << "Error: {0}" << QStringList{"No answer on ttyACM0"} << "Connect"
                                << "Open the selected port";
    }

    void headerWithoutDevice()
    {
        QFETCH(bool, connecting);
        QFETCH(QString, problem);
        QFETCH(QString, reason);
        QFETCH(QString, state);
        QFETCH(QStringList, parts);
        QFETCH(QString, connectText);
        QFETCH(QString, connectTip);
        DeviceInfoInputs in;
        in.connecting = connecting;
        // Without a problem the argument list is truly empty; wrapping the empty reason would give
        // a list with one empty string instead.
        in.problem = {problem, problem.isEmpty() ? QStringList() : QStringList{reason}};
        const DeviceInfoTexts t = ::deviceInfoTexts(in);
        QCOMPARE(t.headerState, state);
        QCOMPARE(t.headerStateArgs, parts);
        // Holds for the rows with a part too: there the first part is a reason, not the device's
        // name.
        QVERIFY(!t.headerStateNamed);
        QCOMPARE(t.headerConnectText, connectText);
        QCOMPARE(t.headerConnectTip, connectTip);
        QCOMPARE(t.deviceInfo, QString());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_GUILESS_MAIN(TestDeviceControls)
#include "tst_devicecontrols.moc"
