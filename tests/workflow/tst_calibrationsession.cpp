// The calibration session on the window's models over a real device service:
// one-port and two-port calibrations captured from the simulator's standards
// and checked against the simulator's own device models, staging, backups and
// discard, slots refused, captures that never come back, and the stored
// active calibration of each family. One case builds the session alone over
// stand-ins for the sweep loop and the connection.
#include "calibration/calslotjson.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "tests/support/calroundtrip.h"
#include "tests/support/fakeclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/modelstandins.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/simulatorstandards.h"
#include "tests/support/solvableslot.h"
#include "tests/support/storedprofiles.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using cd = std::complex<double>;

// Upper limit in milliseconds for a wait on the event loop. The waits return as soon as their
// condition holds, so the full time is spent just when a case is about to fail.
constexpr int waitMs = 5000;

// The window's models over the built-in simulator.
struct SimRig {
    // The member order matters: models is built on the address of service, and cal and status both
    // reach into *models, so each must come after what it uses.
    DeviceService service;
    std::unique_ptr<WindowModels> models = std::make_unique<WindowModels>(&service);
    // A reference into *models, kept for shorter test lines. It dangles once the destructor has
    // reset models.
    CalibrationSession &cal = models->calibration;
    ScriptedPrompts prompts;
    QSignalSpy status{models.get(), &WindowModels::statusText};

    SimRig() { models->setPrompts(&prompts); }
    // The models are destroyed first, while the service and the prompts they were given pointers
    // to still exist. Only then is the service shut down, when no model can call it any more. Left
    // to the member order alone, prompts would go before models.
    ~SimRig()
    {
        models.reset();
        service.shutdown();
    }

    // Connects one of the two simulators and then sets the grid, frequencies in MHz. Returns false
    // when the device is not up in time, so callers wrap it in QVERIFY.
    bool connect(bool twoPort, double startMHz = 100.0, double stopMHz = 1000.0, int points = 101)
    {
        if (twoPort)
            models->connection.connectDemo(true);
        else
            models->connection.connectSimulator();
        // Waiting for the running sweep to end as well keeps the new range and point count from
        // arriving in the middle of a sweep that was requested on the old grid.
        if (!QTest::qWaitFor([this] { return models->connection.connected() && !models->sweep.sweepInFlight(); },
                             waitMs))
            return false;
        models->stimulus.setSweepRange(startMHz, stopMHz);
        models->stimulus.onPointsChanged(points);
        return true;
    }
    // Runs one capture from start to end. False means that the capture did not start or did not
    // end in time. True says just that it ended, not that the standard was taken: an unchanged
    // trace is refused and still gives true here, so callers check the slot, the badge or the
    // status afterwards.
    bool capture(int kind)
    {
        cal.capture().measureStandard(kind);
        // A refused request leaves nothing pending right after the call, and the short circuit
        // then returns false at once instead of waiting.
        return cal.capture().capturePending()
            && QTest::qWaitFor([this] { return !cal.capture().capturePending(); }, waitMs);
    }
    // One sweep of the stimulus, the way the Sweep button runs it.
    bool sweep()
    {
        // The serial is read before the sweep is started. Read afterwards, it could already
        // include a quick sweep, and the wait for a higher number would run into its timeout.
        const qint64 serial = models->sweep.sweepSerial();
        models->sweep.sweepOnce();
        return QTest::qWaitFor([&] { return models->sweep.sweepSerial() > serial; }, waitMs);
    }
    // The newest status message as the user would read it, or an empty string when none has come
    // since the spy was made or cleared.
    QString lastStatus() const { return status.isEmpty() ? QString() : shownText(status.last().at(0)); }
    // Corrects the last raw sweep on demand, so a case has to call sweep() after changing the
    // device under test, or it would compare the sweep of the previous device.
    QList<SweepPoint> corrected() const { return cal.correctedSweep(models->sweep.lastRawSweep(), true); }
};

// Largest distance in the complex plane between one S-parameter of the sweep and the model at the
// same frequency. With errors of 0.001 and 0.003 at two points the result is 0.003. The parameter
// index runs S11, S21, S12, S22, the order in which the model results are indexed too.
double worst(const QList<SweepPoint> &sweep, int parameter, const std::function<cd(double)> &truth)
{
    // An empty sweep counts as hopelessly wrong. Starting from 0 would let a check for a small
    // error pass without a single point compared.
    double w = sweep.isEmpty() ? 1e300 : 0.0;
    for (const SweepPoint &p : sweep) {
        const cd v = parameter == 0 ? p.s11 : parameter == 1 ? p.s21 : parameter == 2 ? p.s12 : p.s22;
        w = std::max(w, std::abs(v - truth(p.frequency)));
    }
    return w;
}

// The settings key under which a family's calibration is stored, for example
// profiles/activeCalibration/1 for family number 1. The cases use it to look at the settings
// directly instead of asking the session what it stored.
QString activeCalibrationKey(int family)
{
    return QStringLiteral("profiles/activeCalibration/%1").arg(family);
}

} // namespace

// Most cases drive SimRig, where captures are real sweeps of the simulator and finish on the event
// loop. The cases on ScriptedService are for what the simulator does not offer: a chosen failure,
// a session built by hand, or models with no device connected.
class TestCalibrationSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSettings without arguments finds its store through these two names. They give the test
        // a store of its own, which matters because init() wipes it.
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calibrationsession"));
    }

    // QtTest runs this before each test function and each data row, so a calibration or profile
    // stored by one case is not found by the next.
    void init() { QSettings().clear(); }

    void onePortSol_data()
    {
        QTest::addColumn<bool>("replayed");
        // The allowed distance between the corrected S11 and the model. Replayed traces leave just
        // rounding, while the live models put noise into the three standards and into the measured
        // device.
        QTest::addColumn<double>("tolerance");
        // The simulator's standards as it measures them without its noise, and
        // the live models with their noise.
        QTest::newRow("noise-free") << true << 1e-9;
        QTest::newRow("live models") << false << 2e-3;
    }

    // The session alone: an electronic calibration's result is applied only
    // to the device it was measured on, and the loop goes back to what it
    // was doing (continuous again, or one fresh sweep).
    void electronicResultAloneOverItsInputs_data()
    {
        // The first three columns are the inputs and the last three the expected outcome. A result
        // is applied only where sameSerial and accepted are both true.
        QTest::addColumn<bool>("sameSerial");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("continuousBefore");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QList<bool>>("toggles");
        // A loop that was single gets one new sweep, because the new correction needs data to
        // show. A loop that was continuous is switched on again instead and needs no extra run.
        QTest::newRow("accepted, was single") << true << true << false << true << 1 << QList<bool>{};
        QTest::newRow("accepted, was continuous") << true << true << true << true << 0 << QList<bool>{true};
        QTest::newRow("cancelled, was continuous") << true << false << true << false << 0 << QList<bool>{true};
        // Nothing changed and nothing was running before, so the loop is left alone.
        QTest::newRow("cancelled, was single") << true << false << false << false << 0 << QList<bool>{};
        // The loop was continuous, yet it is not switched on again: the earlier state belonged to
        // the other device.
        QTest::newRow("another device now") << false << true << true << false << 0 << QList<bool>{};
    }

    void electronicResultAloneOverItsInputs()
    {
        QFETCH(bool, sameSerial);
        QFETCH(bool, accepted);
        QFETCH(bool, continuousBefore);
        QFETCH(bool, applied);
        QFETCH(int, runs);
        QFETCH(QList<bool>, toggles);
        ScriptedService scripted;
        QVERIFY(scripted.connectDevice());
        StimulusModel stimulus;
        ProfileModel profiles;
        SweepLoopStandIn loop;
        ConnectionStandIn connection;
        // The session is given plain pointers to these objects. They are declared before it so
        // that they are destroyed after it.
        CalibrationSession cal(scripted.service.get(), &stimulus, &loop, &connection, &profiles);
        QSignalSpy corrections(&cal, &CalibrationSession::correctionChanged);

        CalibrationSession::EcalContext context;
        context.continuousBefore = continuousBefore;
        context.family = connection.deviceFamily();
        // The context carries the serial number of the device that was measured. A suffix is
        // enough to make it differ from the one connected now.
        context.serial = scripted.service->serialNumber() + (sameSerial ? QString() : QStringLiteral("-other"));
        // The final step is called directly with a finished slot, so the case depends on neither
        // an electronic calibration run nor the event loop.
        cal.finishElectronicCalibration(context, accepted, solvableSlot(), std::nullopt);

        QCOMPARE(cal.applied().calApplied(), applied);
        // Listeners hear of a change exactly once when the result is applied, and not at all when
        // it is turned down.
        QCOMPARE(corrections.size(), applied ? 1 : 0);
        QCOMPARE(loop.runs, runs);
        QCOMPARE(loop.toggles, toggles);
    }

    void onePortSol()
    {
        QFETCH(bool, replayed);
        QFETCH(double, tolerance);
        SimRig rig;
        QVERIFY(rig.connect(false));
        QVERIFY(!rig.cal.capture().isTwoPortSetup());
        // Made after connect() has set the grid, so the replayed traces have the same 101
        // frequencies as the capture sweeps.
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
        // Puts a model on the simulator's port, either as a prepared noise-free trace or as the
        // live model. In the one-port setup a capture does not choose the model itself, so this
        // has to come before each capture and before the final sweep.
        auto plug = [&](int model) {
            if (replayed)
                rig.service.setSimulatorReplay(measuredOnePort(model, request), false);
            else
                rig.service.setSimulatorDut(model);
        };
        for (const auto &[kind, model] : {std::pair{int(StandardKind::Open), SimulatorDut::Open},
                                          std::pair{int(StandardKind::Short), SimulatorDut::Short},
                                          std::pair{int(StandardKind::Load), SimulatorDut::Load}}) {
            plug(model);
            QVERIFY(rig.capture(kind));
        }
        QVERIFY(rig.cal.capture().calStaged());
        // One-port captures go into the calibration slot. The list of staged standards belongs to
        // the two-port setup and stays empty although three standards have been captured.
        QVERIFY(rig.cal.capture().stagedStandards().isEmpty());
        // The badge counts three of five possible one-port standards. Five are not needed: OPEN,
        // SHORT and LOAD are enough for the apply that follows.
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: O+S+L (incomplete) \u00B7 staging 3/5"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Cal incomplete"));
        QVERIFY(!rig.cal.applied().calApplied());

        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
        QVERIFY(!rig.cal.capture().calStaged());
        // Applying ends the staging but keeps the captured traces in the slot, from which the
        // calibration can be stored and staged over later.
        QCOMPARE(rig.cal.capture().calSlot().freqs.size(), 101);
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));

        // A device that is none of the three standards. Measuring a standard again would prove
        // little, since the solve is built to reproduce those.
        const int dut = replayed ? SimulatorDut::Filter : SimulatorDut::Antenna;
        plug(dut);
        QVERIFY(rig.sweep());
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Calibrated"));
        const QList<SweepPoint> corrected = rig.corrected();
        QCOMPARE(corrected.size(), 101);
        const double w = worst(corrected, 0, [dut](double f) { return onePortDutModel(dut, f)[0]; });
        QVERIFY2(w < tolerance, qPrintable(QString::number(w)));
        // The raw trace is far from it: the calibration did the work.
        QVERIFY(worst(rig.models->sweep.lastRawSweep(), 0, [dut](double f) { return onePortDutModel(dut, f)[0]; })
                > 0.05);
    }

    void twoPortSolt()
    {
        SimRig rig;
        QVERIFY(rig.connect(true));
        QVERIFY(rig.cal.capture().isTwoPortSetup());
        QCOMPARE(StoredFamily::number(rig.models->profiles.activeFamily()), StoredFamily::number(DeviceKind::Keldor));
        for (int kind = 0; kind < StandardKind::count; ++kind) {
            QVERIFY(rig.capture(kind));
            // In the two-port setup the capture itself switches the simulator to the model of the
            // requested standard, which is why this loop sets no device under test.
            QCOMPARE(rig.service.simulatorDut(), simulatorModelForStandard(kind));
        }
        QCOMPARE(rig.cal.capture().stagedStandards().size(), 8);
        QCOMPARE(rig.cal.standardMarks(), (std::array<bool, 8>{true, true, true, true, true, true, true, true}));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
        QVERIFY(rig.cal.applied().twelveTermCal().has_value());
        // The apply consumes the staged standards, so a later calibration starts from an empty
        // list.
        QVERIFY(rig.cal.capture().stagedStandards().isEmpty());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: 12-term SOLT \u2713"));
        // The simulator goes back to its device under test.
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Filter));

        QVERIFY(rig.sweep());
        const QList<SweepPoint> corrected = rig.corrected();
        QCOMPARE(corrected.size(), 101);
        // The twelve-term correction works on the four parameters together, so an error in one
        // term can show up in another parameter. Each is checked against the model.
        for (int parameter = 0; parameter < 4; ++parameter) {
            const double w = worst(corrected, parameter,
                                   [parameter](double f) { return twoPortActual(SimulatorDut::Filter, f)[parameter]; });
            QVERIFY2(w < 1e-9, qPrintable(QStringLiteral("S%1: %2").arg(parameter).arg(w)));
        }
        QVERIFY(rig.models->sweep.lastRawSweep().first().s11 != corrected.first().s11);
        // Stored for the family it was measured in.
        QVERIFY(QSettings().contains(activeCalibrationKey(StoredFamily::number(DeviceKind::Keldor))));
    }

    void twoPortWithoutPort2Load()
    {
        SimRig rig;
        QVERIFY(rig.connect(true, 500.0, 900.0, 21));
        // Port2Load is the last kind, so stopping before it captures seven of the eight standards.
        for (int kind = 0; kind < StandardKind::Port2Load; ++kind)
            QVERIFY(rig.capture(kind));
        // Staged is not applied, and the badge and the chip say so.
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: none \u00B7 staging 7/8"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Cal incomplete"));
        // Drops the messages of the captures, so that lastStatus() below can come only from the
        // refused apply.
        rig.status.clear();
        rig.cal.applyCalStaged();
        QVERIFY(!rig.cal.applied().calApplied());
        QVERIFY(rig.lastStatus().contains(QStringLiteral("standard was not measured")));
        // The refusal keeps the seven captures, and the user has to measure just the missing one
        // before applying again.
        QCOMPARE(rig.cal.capture().stagedStandards().size(), 7);
        QVERIFY(rig.cal.capture().calStaged());
        // The missing standard, and a retry succeeds.
        QVERIFY(rig.capture(StandardKind::Port2Load));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
    }

    // The badge and the chip name what is applied: a through alone corrects
    // S21 only, an open alone is a response; the full one-port follows.
    void badgeNamesWhatIsApplied()
    {
        SimRig rig;
        QVERIFY(rig.connect(false, 500.0, 900.0, 21));
        // Puts the matching model on the port before capturing, since the one-port setup measures
        // whatever is connected.
        auto measure = [&rig](int kind) {
            rig.service.setSimulatorDut(simulatorModelForStandard(kind));
            return rig.capture(kind);
        };
        QVERIFY(measure(StandardKind::Thru));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S21 response \u2713"));
        QVERIFY(rig.sweep());
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Response cal"));
        QCOMPARE(rig.cal.calChip().tone, CalTone::Warning);

        // Without this the through would stay in the slot, and the next apply would cover more
        // than the open alone.
        rig.cal.clearCal();
        QVERIFY(measure(StandardKind::Open));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S11 response \u2713"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Response cal"));
        // Staging over it: the applied response stays named until applied.
        QVERIFY(measure(StandardKind::Short));
        QVERIFY(measure(StandardKind::Load));
        // Only SHORT and LOAD were captured since the last apply, yet the count is three. Staging
        // goes on from the applied slot, which already holds the OPEN.
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S11 response \u2713 \u00B7 staging 3/5"));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Calibrated"));
        QVERIFY(measure(StandardKind::Thru));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL + S21 response \u2713"));
        // With nothing staged the switch takes effect at once and needs neither a new capture nor
        // another apply.
        rig.cal.toggleEnhanced(true);
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: enhanced response \u2713"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Calibrated"));
    }

    void twoPortApplyEndsTheOnePortBackup()
    {
        SimRig rig;
        QVERIFY(rig.connect(false, 500.0, 900.0, 21));
        rig.service.setSimulatorDut(SimulatorDut::Open);
        QVERIFY(rig.capture(StandardKind::Open));
        // The first staged capture makes a backup even though no calibration has been applied yet.
        // Discarding then has a state to return to, in this case an empty one.
        QVERIFY(rig.cal.capture().calStaged() && rig.cal.capture().calBackedUp());
        // The two-port simulator takes over (the connection switches to its
        // family); whatever one-port state is left, a two-port apply ends it.
        rig.models->connection.connectDemo(true);
        // The service knows the new device before the models have heard of it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.cal.capture().isTwoPortSetup()
                                     && StoredFamily::number(rig.models->profiles.activeFamily())
                                         == StoredFamily::number(DeviceKind::Keldor)
                                     && !rig.models->sweep.sweepInFlight(),
                                 waitMs);
        // The captures start after the wait for the service, the profile family and the running
        // sweep. Any one of the three alone would be too early, because they do not change at the
        // same moment.
        for (int kind = 0; kind < StandardKind::count; ++kind)
            QVERIFY(rig.capture(kind));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
        QVERIFY(!rig.cal.capture().calStaged());
        QVERIFY(!rig.cal.capture().calBackedUp());
    }

    void gridMismatchDropsEarlierStandards()
    {
        SimRig rig;
        QVERIFY(rig.connect(false));
        LogCapture log;
        rig.service.setSimulatorDut(SimulatorDut::Open);
        QVERIFY(rig.capture(StandardKind::Open));
        rig.service.setSimulatorDut(SimulatorDut::Short);
        QVERIFY(rig.capture(StandardKind::Short));
        // Two standards on 101 points are in the slot before the grid changes.
        QCOMPARE(rig.cal.capture().calSlot().open.size(), 101);
        rig.models->stimulus.onPointsChanged(51);
        rig.service.setSimulatorDut(SimulatorDut::Thru);
        QVERIFY(rig.capture(StandardKind::Thru));
        // The slot has one frequency list for its traces, so standards from different grids cannot
        // share it. The newest capture wins: its 51 points become the grid and the 101-point
        // traces are dropped.
        QCOMPARE(rig.cal.capture().calSlot().freqs.size(), 51);
        QVERIFY(rig.cal.capture().calSlot().open.isEmpty());
        QVERIFY(rig.cal.capture().calSlot().short_.isEmpty());
        QCOMPARE(rig.cal.capture().calSlot().thru.size(), 51);
        // A through capture fills two traces of the same length, thru and thru11.
        QCOMPARE(rig.cal.capture().calSlot().thru11.size(), 51);
        // The count falls to one instead of rising to three, which tells the user that OPEN and
        // SHORT have to be measured again.
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: T (incomplete) \u00B7 staging 1/5"));
        // A captured log line starts with its level as a number, 0 for this message and 1 for the
        // warning that activeCalibrationSurvivesARestart looks for.
        QVERIFY(log.lines().contains(QStringLiteral("0 Staged THRU (51 points) \u2014 press Done (apply)")));
    }

    void twoOpensBackupOnceDiscardRestores()
    {
        SimRig rig;
        QVERIFY(rig.connect(false));
        for (int kind : {0, 1, 2}) {
            rig.service.setSimulatorDut(simulatorModelForStandard(kind));
            QVERIFY(rig.capture(kind));
        }
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.applied().calApplied());
        // Copies of the slot and the solved terms, taken before staging changes anything. The
        // checks below compare against these.
        const CalSlot applied = rig.cal.capture().calSlot();
        const ComplexList terms = rig.cal.applied().errorTerms().directivity;

        rig.service.setSimulatorDut(SimulatorDut::Open);
        QVERIFY(rig.capture(StandardKind::Open));
        QVERIFY(rig.cal.capture().calBackedUp());
        QCOMPARE(rig.cal.capture().calBackup().open, applied.open);
        QVERIFY(rig.cal.capture().calSlot().open != applied.open);
        // The noise is needed here. A trace identical to the previous one would be refused as
        // unchanged, and the second capture would not reach the backup logic at all.
        QVERIFY(rig.capture(StandardKind::Open)); // the simulator's noise changes the trace
        // The backup is made once per staging. Had the second capture renewed it, it would hold
        // the first new OPEN, and discarding could no longer bring back the applied one.
        QCOMPARE(rig.cal.capture().calBackup().open, applied.open);
        // Nothing is re-solved while staging: the display keeps the applied terms.
        rig.cal.toggleEnhanced(true);
        // The slot now mixes a new OPEN with the old SHORT and LOAD. Solving it at this point
        // would give terms that the user never applied.
        QCOMPARE(rig.cal.applied().errorTerms().directivity, terms);
        // The stored calibration is the one applied before staging.
        CalSlot stored;
        PortCorrection correction;
        QVERIFY(readCalibrationSlot(
            QJsonDocument::fromJson(ActiveCalibrationStore().read(DeviceKind::Orvane, nullptr)).object(), &stored,
            &correction, nullptr));
        QCOMPARE(stored.open, applied.open);

        // Discarding puts the backup into the slot and ends the staging. The applied terms were
        // never touched, so they match without a new solve.
        rig.cal.discardCalStaged();
        QVERIFY(!rig.cal.capture().calStaged());
        QVERIFY(!rig.cal.capture().calBackedUp());
        QVERIFY(rig.cal.applied().calApplied());
        QCOMPARE(rig.cal.capture().calSlot().open, applied.open);
        QCOMPARE(rig.cal.applied().errorTerms().directivity, terms);

        // Clearing goes further than discarding: the applied calibration ends and its stored copy
        // is removed, so it does not return at the next start.
        rig.cal.clearCal();
        QVERIFY(!rig.cal.applied().calApplied());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: none"));
        QVERIFY(!QSettings().contains(activeCalibrationKey(1)));
    }

    // A slot that solves to nothing usable is refused and the applied
    // calibration, with its stored copy, stays: nothing to solve, three
    // standards alike, a kit whose load cannot be told from a standard.
    void slotRefusalsKeepTheAppliedCalibration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // Frequencies and a kit, but not one measured trace.
        QTest::newRow("nothing to solve") << QByteArray(R"({"freqs":[100000000,200000000,300000000],"kit":{}})")
                                          << "The calibration slot holds no calibration to apply.";
        CalSlot alike = solvableSlot();
        // The solve needs three different reflections at each point. Here it has the same equation
        // three times, fails at the first point and reports it as point 1.
        alike.short_ = alike.load = alike.open;
        QTest::newRow("three standards alike") << QJsonDocument(writeCalibrationSlot(alike, {}, std::nullopt)).toJson()
                                               << "The standards are degenerate at point 1.";
        // The reflection of a load is (Z - Z0) / (Z + Z0). For Z0 = 50 ohm, 0 ohm gives -1, the
        // same as an ideal short, and 1e300 ohm gives 1, the same as an ideal open. At -50 ohm the
        // divisor is zero and there is no finite value.
        for (double ohm : {0.0, -50.0, 1e300}) {
            CalSlot slot = solvableSlot();
            slot.kit.name = QStringLiteral("Damaged");
            slot.kit.load.resistance = ohm;
            QTest::newRow(qPrintable(QStringLiteral("kit load %1 ohm").arg(ohm)))
                << QJsonDocument(writeCalibrationSlot(slot, {}, std::nullopt)).toJson()
                << "The standards are degenerate at point 1.";
        }
    }

    void slotRefusalsKeepTheAppliedCalibration()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        UiText message;
        // A good calibration is applied first, with no device connected, so that the refusal has
        // something to leave intact.
        QVERIFY(models.calibration.applySlotObject(solvableSlotObject(), StoredFamily::fromNumber(1), &message));
        QVERIFY(models.calibration.applied().calApplied());
        // The stored bytes are kept for an exact comparison, which would reveal a stored copy that
        // was changed or removed by the refused slot.
        const QByteArray stored = QSettings().value(activeCalibrationKey(1)).toByteArray();
        QVERIFY(!stored.isEmpty());
        const QList<double> freqs = models.calibration.capture().calSlot().freqs;

        QVERIFY(!models.calibration.applySlotObject(QJsonDocument::fromJson(json).object(), StoredFamily::fromNumber(1),
                                                    &message));
        QCOMPARE(uiTrText(message), error);
        QVERIFY(models.calibration.applied().calApplied());
        QCOMPARE(models.calibration.capture().calSlot().freqs, freqs);
        // The slot is checked as well as the applied flag. If it were overwritten before the solve
        // failed, the traces and the correction in use would no longer belong together.
        QCOMPARE(models.calibration.capture().calSlot().open, solvableSlot().open);
        QCOMPARE(QSettings().value(activeCalibrationKey(1)).toByteArray(), stored);
    }

    // OPEN, SHORT and LOAD all captured on the same load: refused, as the
    // electronic calibration refuses it.
    void standardsAlikeAreRefused()
    {
        SimRig rig;
        QVERIFY(rig.connect(false));
        // Set once and left in place. The live model's noise makes the three traces differ
        // slightly, so the captures are accepted and the fault comes to light in the solve.
        rig.service.setSimulatorDut(SimulatorDut::Antenna);
        for (int kind : {int(StandardKind::Open), int(StandardKind::Short), int(StandardKind::Load)})
            QVERIFY(rig.capture(kind));
        QVERIFY(rig.cal.capture().calStaged());
        rig.cal.applyCalStaged();
        QVERIFY(!rig.cal.applied().calApplied());
        QVERIFY(rig.cal.capture().calStaged());
        // Because of the noise the traces are almost but not exactly equal. The solve may find
        // them degenerate or may produce absurd terms, and either refusal is right.
        QVERIFY2(rig.lastStatus().startsWith(QStringLiteral("The standards are degenerate at point "))
                     || rig.lastStatus().startsWith(QStringLiteral("The solved error terms are implausible at point ")),
                 qPrintable(rig.lastStatus()));
        QVERIFY(rig.cal.calBadgeText() != QStringLiteral("CAL: SOL \u2713"));
    }

    void silentCaptureEndsLikeAStalledSweep()
    {
        ScriptedService scripted;
        // Time for the watchdog passes only through advance(), so the case neither waits for real
        // nor depends on the speed of the machine.
        FakeClock clock;
        WindowModels models(scripted.service.get(), &clock);
        QSignalSpy status(&models, &WindowModels::statusText);
        storeProfilesWithPoints(101);
        models.stimulus.onPointsChanged(101);
        QVERIFY(scripted.connectDevice());
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !models.sweep.sweepInFlight(), waitMs);
        CalibrationSession &cal = models.calibration;
        // The failure starts with the next device call. Counting from the calls made so far leaves
        // the connection and its first sweep unharmed.
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;

        cal.capture().measureStandard(StandardKind::Open);
        QVERIFY(cal.capture().capturePending());
        QVERIFY(!cal.calButtons().standards);
        // Kept now, because the late result further down has to carry the number of a capture that
        // has already ended.
        const qulonglong id = cal.capture().captureSweepId();
        // The watchdog runs out on the clock.
        const int watchdogMs = stallWatchdogIntervalMs(models.sweep.lastSweepMs(), 101, 1);
        // One millisecond short of the limit the capture is still pending, and the next
        // millisecond ends it. The two steps pin down the exact moment.
        clock.advance(watchdogMs - 1);
        QVERIFY(cal.capture().capturePending());
        clock.advance(1);
        QVERIFY(!cal.capture().capturePending());
        QVERIFY(!models.sweep.sweepInFlight());
        QVERIFY(cal.calButtons().standards);
        QCOMPARE(shownText(status.last().at(0)),
                 QStringLiteral("Standard capture failed: the device did not answer in time"));
        // A result that comes after all is not taken as the standard.
        models.sweep.onSweepFinishedSignal(id, {}, QString());
        QVERIFY(cal.capture().calSlot().open.isEmpty());

        // A capture whose device goes away ends with the reason.
        status.clear();
        // The new failure is set before the block is lifted, so the calls that follow find the
        // device unplugged instead of blocking again.
        scripted.script->failure = DeviceScript::Unplugged;
        scripted.script->unblock = true;
        cal.capture().measureStandard(StandardKind::Short);
        QVERIFY(cal.capture().capturePending());
        QTRY_VERIFY_WITH_TIMEOUT(!cal.capture().capturePending(), waitMs);
        // The connection reports the loss after the capture's own message.
        bool reasonShown = false;
        for (const QList<QVariant> &line : qAsConst(status))
            reasonShown = reasonShown || shownText(line.at(0)).startsWith(QStringLiteral("Standard capture failed: "));
        QVERIFY(reasonShown);
        QVERIFY(cal.calButtons().standards);
    }

    void capturesRefused()
    {
        SimRig rig;
        // Without a device nothing is captured.
        rig.cal.capture().measureStandard(StandardKind::Open);
        QVERIFY(!rig.cal.capture().capturePending());
        QVERIFY(rig.connect(false));
        // Port-2 standards need two ports.
        rig.cal.capture().measureStandard(StandardKind::Port2Open);
        QVERIFY(!rig.cal.capture().capturePending());
        QVERIFY(!rig.cal.capture().calStaged());
        // Apply waits for a capture; a second capture silently replaces the first.
        rig.cal.capture().measureStandard(StandardKind::Open);
        rig.status.clear();
        rig.cal.applyCalStaged();
        QCOMPARE(rig.lastStatus(), QStringLiteral("Wait for the current sweep before capturing a standard."));
        const qulonglong first = rig.cal.capture().captureSweepId();
        rig.cal.capture().measureStandard(StandardKind::Load);
        // Each capture has a higher sweep number than the one before. The result of the first no
        // longer matches the number waited for, which is why OPEN stays empty below.
        QVERIFY(rig.cal.capture().captureSweepId() > first);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.cal.capture().capturePending(), waitMs);
        QVERIFY(rig.cal.capture().calSlot().open.isEmpty());
        QCOMPARE(rig.cal.capture().calSlot().load.size(), 101);
        // The one message is the refusal from apply. Neither the replaced capture nor the finished
        // one adds a status line.
        QCOMPARE(rig.status.size(), 1);
        // With the same standard left in place the trace does not change.
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
        // A replay gives the same trace each time. The live model would not do, since its noise
        // makes two sweeps of one standard differ.
        rig.service.setSimulatorReplay(measuredOnePort(SimulatorDut::Short, request), false);
        QVERIFY(rig.capture(StandardKind::Short));
        QVERIFY(rig.capture(StandardKind::Short));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Capture sweep did not change after the standard was selected."));
        QVERIFY(rig.cal.capture().calSlot().short_.isEmpty());
    }

    void activeCalibrationSurvivesARestart()
    {
        // Declared outside the block, so the values outlive the first window and can be compared
        // with what the second one loads.
        CalSlot applied;
        ComplexList terms;
        {
            SimRig rig;
            QVERIFY(rig.connect(false, 200.0, 800.0, 31));
            for (int kind : {0, 1, 2}) {
                rig.service.setSimulatorDut(simulatorModelForStandard(kind));
                QVERIFY(rig.capture(kind));
            }
            rig.cal.applyCalStaged();
            QVERIFY(rig.cal.applied().calApplied());
            PortCorrection pc;
            // Any value other than the default of zero shows whether the port extension was stored
            // and read back.
            pc.s11Delay = 1e-10;
            rig.cal.portExtension().setCorrection(pc);
            applied = rig.cal.capture().calSlot();
            terms = rig.cal.applied().errorTerms().directivity;
            // The window saves its profile state when it closes.
            rig.cal.saveActiveCalibration(rig.models->profiles.activeFamily());
        }
        // The next start, without a device.
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        CalibrationSession &cal = models.calibration;
        // Attached before the load, so that the replacement it causes is counted.
        QSignalSpy replaced(&cal.portExtension(), &PortExtension::portCorrectionReplaced);
        QCOMPARE(StoredFamily::number(models.profiles.activeFamily()), StoredFamily::number(DeviceKind::Orvane));
        cal.loadActiveCalibration(models.profiles.activeFamily());
        cal.refreshAfterLoad();
        QVERIFY(cal.applied().calApplied());
        QCOMPARE(cal.capture().calSlot().freqs, applied.freqs);
        // The terms must equal those from before the restart, so digits lost in storage would show
        // here.
        QCOMPARE(cal.applied().errorTerms().directivity, terms);
        QCOMPARE(cal.portExtension().correction().s11Delay, 1e-10);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));

        // Each family has its own; the port extension follows on every path.
        models.profiles.switchProfile(DeviceKind::Tamsel);
        // Nothing was stored for this family. The switch therefore ends the applied calibration
        // and sets the port extension back to zero, and does not carry over the values of the
        // previous family.
        QVERIFY(!cal.applied().calApplied());
        QCOMPARE(cal.portExtension().correction().s11Delay, 0.0);
        QCOMPARE(replaced.count(), 2);
        models.profiles.switchProfile(DeviceKind::Orvane);
        QVERIFY(cal.applied().calApplied());
        QCOMPARE(cal.capture().calSlot().freqs, applied.freqs);

        // A damaged stored calibration is ignored with a warning.
        LogCapture log;
        // This is valid JSON, but freqs is a number where a list belongs. The text parses and the
        // refusal comes from reading the slot.
        QSettings().setValue(activeCalibrationKey(StoredFamily::number(DeviceKind::Keldor)),
                             QByteArray("{\"freqs\": 3}"));
        models.profiles.switchProfile(DeviceKind::Keldor);
        QVERIFY(!cal.applied().calApplied());
        // One replacement for the load at the start and one for each of the three profile
        // switches, the damaged calibration included.
        QCOMPARE(replaced.count(), 4);
        bool warned = false;
        for (const QString &line : log.lines())
            warned = warned || line.startsWith(QStringLiteral("1 Saved calibration ignored: "));
        QVERIFY(warned);
    }

    void cannotSaveHalfway()
    {
        // A single frequency point is never stored; the key goes.
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        CalSlot slot;
        // One point can be solved and applied, and so applySlotObject succeeds, but the result is
        // neither stored nor offered for saving.
        slot.freqs = {1e8};
        slot.open = {cd(0.9, 0.1)};
        slot.short_ = {cd(-0.9, 0.1)};
        slot.load = {cd(0.01, 0.0)};
        UiText error;
        QVERIFY(models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, std::nullopt),
                                                   StoredFamily::fromNumber(1), &error));
        QVERIFY(models.calibration.applied().calApplied());
        QVERIFY(!QSettings().contains(activeCalibrationKey(1)));
        QVERIFY(!models.calibration.canSaveSlot());
        // Nor does one point make a range to sweep.
        QSignalSpy status(&models, &WindowModels::statusText);
        models.calibration.rangeFromCalibration();
        QCOMPARE(shownText(status.last().at(0)), QStringLiteral("No calibration range yet"));
        // A family number outside the known ones must not end up as an entry under number 0.
        models.calibration.saveActiveCalibration(StoredFamily::fromNumber(-1));
        QVERIFY(!QSettings().contains(activeCalibrationKey(0)));
        // A two-port calibration needs the Keldor profile.
        CalRoundTrip rt(5, CalRoundTrip::grid(3));
        const TwelveTermCal twelve{rt.forward(), rt.reverse(), rt.freqs()};
        slot.freqs = rt.freqs();
        // Three equal traces would be refused as a one-port calibration. With the twelve-term part
        // present the slot is accepted below, so they do not decide the outcome.
        slot.open = slot.short_ = slot.load = CalRoundTrip::constant(3, 0.5);
        QVERIFY(!models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, twelve), StoredFamily::fromNumber(1),
                                                    &error));
        QCOMPARE(error, UiText::translated(QStringLiteral("This two-port calibration requires the Keldor profile.")));
        QVERIFY(!models.calibration.applied().twelveTermCal().has_value());
        // The same slot is accepted once the profile and the family passed in are both the
        // two-port one.
        models.profiles.switchProfile(DeviceKind::Keldor);
        QVERIFY(models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, twelve), StoredFamily::fromNumber(2),
                                                   &error));
        QVERIFY(models.calibration.applied().twelveTermCal().has_value());
        QVERIFY(QSettings().contains(activeCalibrationKey(2)));
        // "Cal range → sweep" takes the calibration's range.
        models.calibration.rangeFromCalibration();
        QCOMPARE(models.stimulus.startMHz(), 100.0);
        QCOMPARE(models.stimulus.stopMHz(), 120.0);
        // Saving under an unknown family leaves the entry of the active family in place.
        models.calibration.saveActiveCalibration(StoredFamily::fromNumber(7));
        QVERIFY(QSettings().contains(activeCalibrationKey(2)));
    }
};

// The guiless main creates a QCoreApplication, which gives the waits their event loop and lets the
// test run without a display.
QTEST_GUILESS_MAIN(TestCalibrationSession)
#include "tst_calibrationsession.moc"
