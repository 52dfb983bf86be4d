// The calibration session on the window's models over a real device service:
// one-port and two-port calibrations captured from the simulator's standards
// and checked against the simulator's own device models, staging, backups and
// discard, the corrected sweep of each kind of calibration, the kit and its
// files, the port-extension measurement, captures that never come back, and
// the stored active calibration of each family.
#include "calibration/calkitjson.h"
#include "calibration/calslotjson.h"
#include "core/rfanalysis.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "tests/support/calroundtrip.h"
#include "tests/support/fakeclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/solvableslot.h"
#include "tests/support/storedprofiles.h"
#include "workflow/windowmodels.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using cd = std::complex<double>;

constexpr int waitMs = 5000;

// The window's models over the built-in simulator.
struct SimRig {
    DeviceService service;
    std::unique_ptr<WindowModels> models = std::make_unique<WindowModels>(&service);
    CalibrationSession &cal = models->calibration;
    ScriptedPrompts prompts;
    QSignalSpy status{models.get(), &WindowModels::statusText};

    SimRig() { models->setPrompts(&prompts); }
    ~SimRig()
    {
        models.reset();
        service.shutdown();
    }

    bool connect(bool twoPort, double startMHz = 100.0, double stopMHz = 1000.0, int points = 101)
    {
        if (twoPort)
            models->connection.connectDemo(true);
        else
            models->connection.connectSimulator();
        if (!QTest::qWaitFor([this] { return models->connection.connected() && !models->sweep.sweepInFlight(); },
                             waitMs))
            return false;
        models->stimulus.setSweepRange(startMHz, stopMHz);
        models->stimulus.onPointsChanged(points);
        return true;
    }
    bool capture(int kind)
    {
        cal.measureStandard(kind);
        return cal.capturePending() && QTest::qWaitFor([this] { return !cal.capturePending(); }, waitMs);
    }
    // One sweep of the stimulus, the way the Sweep button runs it.
    bool sweep()
    {
        const qint64 serial = models->sweep.sweepSerial();
        models->sweep.sweepOnce();
        return QTest::qWaitFor([&] { return models->sweep.sweepSerial() > serial; }, waitMs);
    }
    QString lastStatus() const { return status.isEmpty() ? QString() : status.last().at(0).toString(); }
    QList<SweepPoint> corrected() const { return cal.correctedSweep(models->sweep.lastRawSweep(), true); }
};

// What the one-port simulator measures of a model, without its noise, on the
// grid the simulator sweeps.
QList<SweepPoint> measuredOnePort(int model, const SweepRequest &r)
{
    QList<SweepPoint> out;
    const double step = (r.stopHz - r.startHz) / (r.points - 1);
    for (int i = 0; i < r.points; ++i) {
        const double f = r.startHz + i * step;
        const SParams s = onePortDutModel(model, f);
        SweepPoint p;
        p.frequency = f;
        p.s11 = onePortMeasuredS11(s[0], f);
        p.s21 = onePortMeasuredS21(s[1], f);
        out.append(p);
    }
    return out;
}

double worst(const QList<SweepPoint> &sweep, int parameter, const std::function<cd(double)> &truth)
{
    double w = sweep.isEmpty() ? 1e300 : 0.0;
    for (const SweepPoint &p : sweep) {
        const cd v = parameter == 0 ? p.s11 : parameter == 1 ? p.s21 : parameter == 2 ? p.s12 : p.s22;
        w = std::max(w, std::abs(v - truth(p.frequency)));
    }
    return w;
}

QList<double> grid(int n)
{
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(1e8 + i * 1e7);
    return f;
}

QString activeCalibrationKey(int family)
{
    return QStringLiteral("profiles/activeCalibration/%1").arg(family);
}

} // namespace

class TestCalibrationSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calibrationsession"));
    }

    void init() { QSettings().clear(); }

    void onePortSol_data()
    {
        QTest::addColumn<bool>("replayed");
        QTest::addColumn<double>("tolerance");
        // The simulator's standards as it measures them without its noise, and
        // the live models with their noise.
        QTest::newRow("noise-free") << true << 1e-9;
        QTest::newRow("live models") << false << 2e-3;
    }

    void onePortSol()
    {
        QFETCH(bool, replayed);
        QFETCH(double, tolerance);
        SimRig rig;
        QVERIFY(rig.connect(false));
        QVERIFY(!rig.cal.isTwoPortSetup());
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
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
        QVERIFY(rig.cal.calStaged());
        QVERIFY(rig.cal.stagedStandards().isEmpty());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: O+S+L (incomplete) \u00B7 staging 3/5"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Cal incomplete"));
        QVERIFY(!rig.cal.calApplied());

        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.calApplied());
        QVERIFY(!rig.cal.calStaged());
        QCOMPARE(rig.cal.calSlot().freqs.size(), 101);
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));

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
        QVERIFY(rig.cal.isTwoPortSetup());
        QCOMPARE(rig.models->profiles.activeProfile(), int(DeviceProfile::Keldor));
        for (int kind = 0; kind < StandardKind::count; ++kind) {
            QVERIFY(rig.capture(kind));
            QCOMPARE(rig.service.simulatorDut(), simulatorModelForStandard(kind));
        }
        QCOMPARE(rig.cal.stagedStandards().size(), 8);
        QCOMPARE(rig.cal.standardMarks(), (std::array<bool, 8>{true, true, true, true, true, true, true, true}));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.calApplied());
        QVERIFY(rig.cal.twelveTermCal().has_value());
        QVERIFY(rig.cal.stagedStandards().isEmpty());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: 12-term SOLT \u2713"));
        // The simulator goes back to its device under test.
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Filter));

        QVERIFY(rig.sweep());
        const QList<SweepPoint> corrected = rig.corrected();
        QCOMPARE(corrected.size(), 101);
        for (int parameter = 0; parameter < 4; ++parameter) {
            const double w = worst(corrected, parameter,
                                   [parameter](double f) { return twoPortActual(SimulatorDut::Filter, f)[parameter]; });
            QVERIFY2(w < 1e-9, qPrintable(QStringLiteral("S%1: %2").arg(parameter).arg(w)));
        }
        QVERIFY(rig.models->sweep.lastRawSweep().first().s11 != corrected.first().s11);
        // Stored for the family it was measured in.
        QVERIFY(QSettings().contains(activeCalibrationKey(DeviceProfile::Keldor)));
    }

    void twoPortWithoutPort2Load()
    {
        SimRig rig;
        QVERIFY(rig.connect(true, 500.0, 900.0, 21));
        for (int kind = 0; kind < StandardKind::Port2Load; ++kind)
            QVERIFY(rig.capture(kind));
        // Staged is not applied, and the badge and the chip say so.
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: none \u00B7 staging 7/8"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Cal incomplete"));
        rig.status.clear();
        rig.cal.applyCalStaged();
        QVERIFY(!rig.cal.calApplied());
        QVERIFY(rig.lastStatus().contains(QStringLiteral("standard was not measured")));
        QCOMPARE(rig.cal.stagedStandards().size(), 7);
        QVERIFY(rig.cal.calStaged());
        // The missing standard, and a retry succeeds.
        QVERIFY(rig.capture(StandardKind::Port2Load));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.calApplied());
    }

    // The badge and the chip name what is applied: a through alone corrects
    // S21 only, an open alone is a response; the full one-port follows.
    void badgeNamesWhatIsApplied()
    {
        SimRig rig;
        QVERIFY(rig.connect(false, 500.0, 900.0, 21));
        auto measure = [&rig](int kind) {
            rig.service.setSimulatorDut(simulatorModelForStandard(kind));
            return rig.capture(kind);
        };
        QVERIFY(measure(StandardKind::Thru));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.calApplied());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S21 response \u2713"));
        QVERIFY(rig.sweep());
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Response cal"));
        QCOMPARE(rig.cal.calChip().tone, CalTone::Warning);

        rig.cal.clearCal();
        QVERIFY(measure(StandardKind::Open));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S11 response \u2713"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Response cal"));
        // Staging over it: the applied response stays named until applied.
        QVERIFY(measure(StandardKind::Short));
        QVERIFY(measure(StandardKind::Load));
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: S11 response \u2713 \u00B7 staging 3/5"));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));
        QCOMPARE(rig.cal.calChip().text, QStringLiteral("Calibrated"));
        QVERIFY(measure(StandardKind::Thru));
        rig.cal.applyCalStaged();
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: SOL + S21 response \u2713"));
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
        QVERIFY(rig.cal.calStaged() && rig.cal.calBackedUp());
        // The two-port simulator takes over (the connection switches to its
        // family); whatever one-port state is left, a two-port apply ends it.
        rig.models->connection.connectDemo(true);
        // The service knows the new device before the models have heard of it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.cal.isTwoPortSetup()
                                     && rig.models->profiles.activeProfile() == DeviceProfile::Keldor
                                     && !rig.models->sweep.sweepInFlight(),
                                 waitMs);
        for (int kind = 0; kind < StandardKind::count; ++kind)
            QVERIFY(rig.capture(kind));
        rig.cal.applyCalStaged();
        QVERIFY(rig.cal.calApplied());
        QVERIFY(!rig.cal.calStaged());
        QVERIFY(!rig.cal.calBackedUp());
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
        QCOMPARE(rig.cal.calSlot().open.size(), 101);
        rig.models->stimulus.onPointsChanged(51);
        rig.service.setSimulatorDut(SimulatorDut::Thru);
        QVERIFY(rig.capture(StandardKind::Thru));
        QCOMPARE(rig.cal.calSlot().freqs.size(), 51);
        QVERIFY(rig.cal.calSlot().open.isEmpty());
        QVERIFY(rig.cal.calSlot().short_.isEmpty());
        QCOMPARE(rig.cal.calSlot().thru.size(), 51);
        QCOMPARE(rig.cal.calSlot().thru11.size(), 51);
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: T (incomplete) \u00B7 staging 1/5"));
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
        QVERIFY(rig.cal.calApplied());
        const CalSlot applied = rig.cal.calSlot();
        const ComplexList terms = rig.cal.errorTerms().directivity;

        rig.service.setSimulatorDut(SimulatorDut::Open);
        QVERIFY(rig.capture(StandardKind::Open));
        QVERIFY(rig.cal.calBackedUp());
        QCOMPARE(rig.cal.calBackup().open, applied.open);
        QVERIFY(rig.cal.calSlot().open != applied.open);
        QVERIFY(rig.capture(StandardKind::Open)); // the simulator's noise changes the trace
        QCOMPARE(rig.cal.calBackup().open, applied.open);
        // Nothing is re-solved while staging: the display keeps the applied terms.
        rig.cal.toggleEnhanced(true);
        QCOMPARE(rig.cal.errorTerms().directivity, terms);
        // The stored calibration is the one applied before staging.
        CalSlot stored;
        PortCorrection correction;
        QVERIFY(readCalibrationSlot(QJsonDocument::fromJson(ActiveCalibrationStore().read(1, nullptr)).object(),
                                    &stored, &correction, nullptr));
        QCOMPARE(stored.open, applied.open);

        rig.cal.discardCalStaged();
        QVERIFY(!rig.cal.calStaged());
        QVERIFY(!rig.cal.calBackedUp());
        QVERIFY(rig.cal.calApplied());
        QCOMPARE(rig.cal.calSlot().open, applied.open);
        QCOMPARE(rig.cal.errorTerms().directivity, terms);

        rig.cal.clearCal();
        QVERIFY(!rig.cal.calApplied());
        QCOMPARE(rig.cal.calBadgeText(), QStringLiteral("CAL: none"));
        QVERIFY(!QSettings().contains(activeCalibrationKey(1)));
    }

    void correctedSweep_data()
    {
        QTest::addColumn<QString>("calibration"); // none, response, sol, enhanced, twelve
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("withCorrection");
        QTest::addColumn<bool>("extension");
        QTest::addColumn<QString>("path"); // raw, port, terms, twelve
        const int orvane = DeviceProfile::Orvane;
        const int keldor = DeviceProfile::Keldor;
        QTest::newRow("nothing applied") << "none" << orvane << true << true << false << "raw";
        QTest::newRow("nothing applied, extension") << "none" << orvane << true << true << true << "port";
        QTest::newRow("nothing applied, extension left out") << "none" << orvane << true << false << true << "raw";
        QTest::newRow("response") << "response" << orvane << true << true << true << "terms";
        QTest::newRow("one-port") << "sol" << orvane << true << true << true << "terms";
        QTest::newRow("one-port, extension left out") << "sol" << orvane << true << false << true << "terms";
        QTest::newRow("one-port, shown off") << "sol" << orvane << false << true << false << "raw";
        QTest::newRow("one-port, shown off, extension") << "sol" << orvane << false << true << true << "port";
        QTest::newRow("enhanced") << "enhanced" << orvane << true << true << true << "terms";
        QTest::newRow("twelve-term, Keldor") << "twelve" << keldor << true << true << true << "twelve";
        QTest::newRow("twelve-term, Keldor, extension left out")
            << "twelve" << keldor << true << false << true << "twelve";
        QTest::newRow("twelve-term, Orvane: the one-port terms")
            << "twelve" << orvane << true << true << true << "terms";
    }

    void correctedSweep()
    {
        QFETCH(QString, calibration);
        QFETCH(int, profile);
        QFETCH(bool, shown);
        QFETCH(bool, withCorrection);
        QFETCH(bool, extension);
        QFETCH(QString, path);

        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        CalibrationSession &cal = models.calibration;
        CalRoundTrip rt(3, grid(11));
        rt.zeroTerm(CalRoundTrip::Isolation);
        const qsizetype n = rt.size();
        const QList<SweepPoint> opens = rt.reflections(CalRoundTrip::constant(n, 1.0), CalRoundTrip::constant(n, 1.0));
        const QList<SweepPoint> shorts =
            rt.reflections(CalRoundTrip::constant(n, -1.0), CalRoundTrip::constant(n, -1.0));
        const QList<SweepPoint> loads = rt.reflections(CalRoundTrip::constant(n, 0.0), CalRoundTrip::constant(n, 0.0));
        const QList<SweepPoint> thru = rt.matchedThrough(CalRoundTrip::constant(n, 1.0));
        CalSlot slot;
        slot.freqs = rt.freqs();
        slot.open = CalRoundTrip::column(opens, 0);
        if (calibration != QLatin1String("response")) {
            slot.short_ = CalRoundTrip::column(shorts, 0);
            slot.load = CalRoundTrip::column(loads, 0);
        }
        if (calibration != QLatin1String("sol")) {
            slot.thru = CalRoundTrip::column(thru, 1);
            slot.thru11 = CalRoundTrip::column(thru, 0);
        }
        slot.enhanced = calibration == QLatin1String("enhanced");
        std::optional<TwelveTermCal> twelve;
        if (calibration == QLatin1String("twelve"))
            twelve = TwelveTermCal{rt.forward(), rt.reverse(), rt.freqs()};
        PortCorrection pc;
        if (extension) {
            pc.s11Delay = 2e-10;
            pc.s21OffsetDb = 1.5;
            pc.s22Delay = -1e-10;
            pc.s11LossDb = 0.3;
            pc.s11LossFreq = 1e9;
        }

        models.profiles.switchProfile(profile);
        if (calibration != QLatin1String("none")) {
            QSettings().setValue(activeCalibrationKey(profile),
                                 QJsonDocument(writeCalibrationSlot(slot, pc, twelve)).toJson(QJsonDocument::Compact));
        }
        cal.loadActiveCalibration(profile);
        cal.refreshAfterLoad();
        if (calibration == QLatin1String("none"))
            cal.setPortCorrection(pc);
        QCOMPARE(cal.calApplied(), calibration != QLatin1String("none"));
        cal.setShowCalibrated(shown);

        const QList<SweepPoint> raw = rt.measure(rt.randomDevice());
        const QList<SweepPoint> out = cal.correctedSweep(raw, withCorrection);
        const PortCorrection &used = withCorrection ? pc : PortCorrection::none();
        QList<SweepPoint> expected;
        if (path == QLatin1String("raw")) {
            QCOMPARE(out.constData(), raw.constData()); // the list itself
            return;
        }
        if (path == QLatin1String("port"))
            expected = ErrorTerms().apply(raw, used);
        else if (path == QLatin1String("terms"))
            expected = slot.solve().apply(raw, used);
        else
            expected = ErrorTerms().apply(twelve->apply(raw), used);
        QCOMPARE(out.size(), raw.size());
        QVERIFY(CalRoundTrip::maxDeviation(out, expected) < 1e-12);
        QVERIFY(CalRoundTrip::maxDeviation(out, raw) > 1e-6);
        if (calibration == QLatin1String("enhanced"))
            QVERIFY(std::abs(cal.errorTerms().loadMatch.first()) > 0.0);
    }

    void kitFieldsAndFiles()
    {
        QTemporaryDir dir;
        ScriptedService scripted;
        ScriptedPrompts prompts;
        WindowModels models(scripted.service.get());
        models.setPrompts(&prompts);
        CalibrationSession &cal = models.calibration;
        QSignalSpy replaced(&cal, &CalibrationSession::kitReplaced);
        QCOMPARE(cal.kitLabelText(), QStringLiteral("Coefficients: Ideal"));

        // An edited built-in kit is no longer the built-in kit.
        KitFieldValues values = kitFieldValues(cal.calKit());
        values[0] = 41.5;
        values[17] = 33.0;
        cal.onKitChanged(values, false);
        QCOMPARE(cal.calKit().name, QStringLiteral("Custom"));
        QCOMPARE(cal.calKit().open.C0, 41.5);
        QCOMPARE(cal.calKit().through.delay, 33.0);
        QVERIFY(!cal.calKit().load.Cfirst);
        QCOMPARE(cal.kitLabelText(), QStringLiteral("Coefficients: Custom"));
        QCOMPARE(replaced.count(), 0);

        // Round trip through a kit file.
        const QString path = dir.filePath(QStringLiteral("kit.calkit"));
        prompts.queueFileName(path);
        cal.exportKit();
        QVERIFY(QFile::exists(path));
        QCOMPARE(prompts.asked().last().path, QStringLiteral("Pelorix-coeffs.calkit"));
        cal.resetIdealKit();
        QCOMPARE(cal.calKit().open.C0, 0.0);
        QCOMPARE(cal.calKit().name, QStringLiteral("Custom"));
        QCOMPARE(replaced.count(), 1);
        prompts.queueFileName(path);
        cal.importKit();
        QCOMPARE(replaced.count(), 2);
        QCOMPARE(kitFieldValues(cal.calKit()), values);
        QVERIFY(!cal.calKit().load.Cfirst);
        QCOMPARE(cal.calKit().name, QStringLiteral("Custom"));

        // A male and female pair asks which to use; an imported name stays.
        prompts.queueFileName(QStringLiteral(PELORIX_TEST_DATA "/calkit/male_female_pair.calkit"));
        prompts.queueAnswer(true);
        cal.importKit();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Question);
        CalKit female;
        CalKit male;
        bool pair = false;
        QFile file(QStringLiteral(PELORIX_TEST_DATA "/calkit/male_female_pair.calkit"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(importCalKitJson(QString::fromUtf8(file.readAll()), nullptr, &male, &female, &pair, nullptr));
        QVERIFY(pair);
        QCOMPARE(kitFieldValues(cal.calKit()), kitFieldValues(female));
        const QString name = cal.calKit().name;
        values = kitFieldValues(cal.calKit());
        values[12] = 49.0;
        cal.onKitChanged(values, true);
        QCOMPARE(cal.calKit().name, name.isEmpty() ? QStringLiteral("Imported kit") : name);

        // A file that is not a kit changes nothing.
        const KitFieldValues before = kitFieldValues(cal.calKit());
        prompts.queueFileName(QStringLiteral(PELORIX_TEST_DATA "/calslot/minimal.json"));
        cal.importKit();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(kitFieldValues(cal.calKit()), before);
    }

    // Kit values out of the fields' limits refuse the file, naming the
    // value; the kit in use stays.
    void kitFileOutOfLimits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("load 0 ohm") << 12 << 0.0 << "Load R (\u03A9) = 0";
        QTest::newRow("load -50 ohm") << 12 << -50.0 << "Load R (\u03A9) = -50";
        QTest::newRow("load 1e300 ohm") << 12 << 1e300 << "Load R (\u03A9) = 1e+300";
        QTest::newRow("open C0 2e9") << 0 << 2e9 << "Open C0 (fF) = 2e+09";
        QTest::newRow("thru delay -1e10") << 17 << -1e10 << "Thru delay (ps) = -1e+10";
    }

    void kitFileOutOfLimits()
    {
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(QString, named);
        QTemporaryDir dir;
        ScriptedService scripted;
        ScriptedPrompts prompts;
        WindowModels models(scripted.service.get());
        models.setPrompts(&prompts);
        CalibrationSession &cal = models.calibration;
        KitFieldValues values = kitFieldValues(cal.calKit());
        values[size_t(field)] = value;
        const QString path = dir.filePath(QStringLiteral("bad.calkit"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(exportCalKitJson(kitFromFields(cal.calKit(), values, false)).toUtf8());
        }
        const KitFieldValues before = kitFieldValues(cal.calKit());
        QSignalSpy replaced(&cal, &CalibrationSession::kitReplaced);
        prompts.queueFileName(path);
        cal.importKit();
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(kitFieldValues(cal.calKit()), before);
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QVERIFY2(prompts.asked().last().text.contains(named), qPrintable(prompts.asked().last().text));
    }

    // A slot that solves to nothing usable is refused and the applied
    // calibration, with its stored copy, stays: nothing to solve, three
    // standards alike, a kit whose load cannot be told from a standard.
    void slotRefusalsKeepTheAppliedCalibration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing to solve") << QByteArray(R"({"freqs":[100000000,200000000,300000000],"kit":{}})")
                                          << "The calibration slot holds no calibration to apply.";
        CalSlot alike = solvableSlot();
        alike.short_ = alike.load = alike.open;
        QTest::newRow("three standards alike") << QJsonDocument(writeCalibrationSlot(alike, {}, std::nullopt)).toJson()
                                               << "The standards are degenerate at point 1.";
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
        QString message;
        QVERIFY(models.calibration.applySlotObject(solvableSlotObject(), 1, &message));
        QVERIFY(models.calibration.calApplied());
        const QByteArray stored = QSettings().value(activeCalibrationKey(1)).toByteArray();
        QVERIFY(!stored.isEmpty());
        const QList<double> freqs = models.calibration.calSlot().freqs;

        QVERIFY(!models.calibration.applySlotObject(QJsonDocument::fromJson(json).object(), 1, &message));
        QCOMPARE(message, error);
        QVERIFY(models.calibration.calApplied());
        QCOMPARE(models.calibration.calSlot().freqs, freqs);
        QCOMPARE(models.calibration.calSlot().open, solvableSlot().open);
        QCOMPARE(QSettings().value(activeCalibrationKey(1)).toByteArray(), stored);
    }

    // OPEN, SHORT and LOAD all captured on the same load: refused, as the
    // electronic calibration refuses it.
    void standardsAlikeAreRefused()
    {
        SimRig rig;
        QVERIFY(rig.connect(false));
        rig.service.setSimulatorDut(SimulatorDut::Antenna);
        for (int kind : {int(StandardKind::Open), int(StandardKind::Short), int(StandardKind::Load)})
            QVERIFY(rig.capture(kind));
        QVERIFY(rig.cal.calStaged());
        rig.cal.applyCalStaged();
        QVERIFY(!rig.cal.calApplied());
        QVERIFY(rig.cal.calStaged());
        QVERIFY2(rig.lastStatus().startsWith(QStringLiteral("The standards are degenerate at point "))
                     || rig.lastStatus().startsWith(QStringLiteral("The solved error terms are implausible at point ")),
                 qPrintable(rig.lastStatus()));
        QVERIFY(rig.cal.calBadgeText() != QStringLiteral("CAL: SOL \u2713"));
    }

    void portExtensionMeasured()
    {
        SimRig rig;
        QVERIFY(rig.connect(false));
        rig.service.setSimulatorDut(SimulatorDut::Crystal);
        QSignalSpy replaced(&rig.cal, &CalibrationSession::portCorrectionReplaced);
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
        QList<cd> gammas;
        QList<double> freqs;
        for (const SweepPoint &p : measuredOnePort(SimulatorDut::Open, request)) {
            gammas.append(p.s11);
            freqs.append(p.frequency);
        }
        const PortExtensionFit model = fitPortExtension(gammas, freqs);
        QVERIFY(model.delay > 1e-9);

        double delays[2] = {};
        for (int which : {0, 1}) {
            rig.cal.measurePortExtension(1, which);
            QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Crystal));
            delays[which] = rig.cal.portCorrection().s11Delay;
            QVERIFY2(std::abs(delays[which] - model.delay) < 1e-11, qPrintable(QString::number(delays[which])));
            QCOMPARE(rig.cal.portCorrection().s11LossFreq, freqs.last());
        }
        QCOMPARE(replaced.count(), 2);
        QVERIFY(std::abs(delays[0] - delays[1]) < 1e-11); // open or short, the same line
        // The one-port simulator measures port 2 on its port-1 standards,
        // where its S22 reads nothing; the S22 fields take that fit.
        const double s11Delay = rig.cal.portCorrection().s11Delay;
        rig.cal.measurePortExtension(2, 0);
        const PortExtensionFit empty = fitPortExtension(QList<cd>(freqs.size()), freqs);
        QCOMPARE(rig.cal.portCorrection().s22Delay, empty.delay);
        QCOMPARE(rig.cal.portCorrection().s22DcLossDb, empty.dcLossDb);
        QCOMPARE(rig.cal.portCorrection().s22LossFreq, freqs.last());
        QCOMPARE(rig.cal.portCorrection().s11Delay, s11Delay);
        QCOMPARE(rig.cal.portCorrection().s21Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Crystal));

        // A zero span cannot be fitted; the values stay.
        const PortCorrection before = rig.cal.portCorrection();
        rig.models->stimulus.onSweepModeChanged(SweepCw);
        rig.status.clear();
        rig.cal.measurePortExtension(1, 0);
        QCOMPARE(rig.lastStatus(), QStringLiteral("Port extension requires a sweep with a nonzero span."));
        QCOMPARE(rig.cal.portCorrection().s11Delay, before.s11Delay);
        QCOMPARE(replaced.count(), 3);
    }

    void portExtensionOnTheTwoPortSimulator()
    {
        SimRig rig;
        QVERIFY(rig.connect(true, 100.0, 1000.0, 51));
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
        QList<cd> gammas;
        QList<double> freqs;
        for (int i = 0; i < request.points; ++i) {
            const double f = request.startHz + i * (request.stopHz - request.startHz) / (request.points - 1);
            gammas.append(twoPortDutModel(SimulatorDut::Port2Short, f)[3]);
            freqs.append(f);
        }
        const PortExtensionFit model = fitPortExtension(gammas, freqs);
        rig.cal.measurePortExtension(2, 1);
        QCOMPARE(rig.cal.portCorrection().s22Delay, model.delay);
        QCOMPARE(rig.cal.portCorrection().s22DcLossDb, model.dcLossDb);
        QCOMPARE(rig.cal.portCorrection().s22LossDb, model.lossDb);
        QCOMPARE(rig.cal.portCorrection().s11Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Filter));
    }

    void portExtensionAfterAFailingSweep()
    {
        // The simulator answers the sweep after the open and then stops.
        qputenv("PELORIX_SIM_DROP_AFTER", "1");
        SimRig rig;
        const bool connected = rig.connect(false);
        qunsetenv("PELORIX_SIM_DROP_AFTER");
        QVERIFY(connected);
        rig.service.setSimulatorDut(SimulatorDut::Rlc);
        rig.status.clear();
        rig.cal.measurePortExtension(1, 1);
        QVERIFY(rig.lastStatus().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(rig.cal.portCorrection().s11Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Rlc));
    }

    void silentCaptureEndsLikeAStalledSweep()
    {
        ScriptedService scripted;
        FakeClock clock;
        WindowModels models(scripted.service.get(), &clock);
        QSignalSpy status(&models, &WindowModels::statusText);
        storeProfilesWithPoints(101);
        models.stimulus.onPointsChanged(101);
        QVERIFY(scripted.connectDevice());
        QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !models.sweep.sweepInFlight(), waitMs);
        CalibrationSession &cal = models.calibration;
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;

        cal.measureStandard(StandardKind::Open);
        QVERIFY(cal.capturePending());
        QVERIFY(!cal.calButtons().standards);
        const qulonglong id = cal.captureSweepId();
        // The watchdog runs out on the clock.
        const int watchdogMs = stallWatchdogIntervalMs(models.sweep.lastSweepMs(), 101, 1);
        clock.advance(watchdogMs - 1);
        QVERIFY(cal.capturePending());
        clock.advance(1);
        QVERIFY(!cal.capturePending());
        QVERIFY(!models.sweep.sweepInFlight());
        QVERIFY(cal.calButtons().standards);
        QCOMPARE(status.last().at(0).toString(),
                 QStringLiteral("Standard capture failed: the device did not answer in time"));
        // A result that comes after all is not taken as the standard.
        models.sweep.onSweepFinishedSignal(id, {}, QString());
        QVERIFY(cal.calSlot().open.isEmpty());

        // A capture whose device goes away ends with the reason.
        status.clear();
        scripted.script->failure = DeviceScript::Unplugged;
        scripted.script->unblock = true;
        cal.measureStandard(StandardKind::Short);
        QVERIFY(cal.capturePending());
        QTRY_VERIFY_WITH_TIMEOUT(!cal.capturePending(), waitMs);
        // The connection reports the loss after the capture's own message.
        bool reasonShown = false;
        for (const QList<QVariant> &line : qAsConst(status))
            reasonShown = reasonShown || line.at(0).toString().startsWith(QStringLiteral("Standard capture failed: "));
        QVERIFY(reasonShown);
        QVERIFY(cal.calButtons().standards);
    }

    void capturesRefused()
    {
        SimRig rig;
        // Without a device nothing is captured.
        rig.cal.measureStandard(StandardKind::Open);
        QVERIFY(!rig.cal.capturePending());
        QVERIFY(rig.connect(false));
        // Port-2 standards need two ports.
        rig.cal.measureStandard(StandardKind::Port2Open);
        QVERIFY(!rig.cal.capturePending());
        QVERIFY(!rig.cal.calStaged());
        // Apply waits for a capture; a second capture silently replaces the first.
        rig.cal.measureStandard(StandardKind::Open);
        rig.status.clear();
        rig.cal.applyCalStaged();
        QCOMPARE(rig.lastStatus(), QStringLiteral("Wait for the current sweep before capturing a standard."));
        const qulonglong first = rig.cal.captureSweepId();
        rig.cal.measureStandard(StandardKind::Load);
        QVERIFY(rig.cal.captureSweepId() > first);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.cal.capturePending(), waitMs);
        QVERIFY(rig.cal.calSlot().open.isEmpty());
        QCOMPARE(rig.cal.calSlot().load.size(), 101);
        QCOMPARE(rig.status.size(), 1);
        // With the same standard left in place the trace does not change.
        const SweepRequest request = rig.models->stimulus.makeSweepRequest(false);
        rig.service.setSimulatorReplay(measuredOnePort(SimulatorDut::Short, request), false);
        QVERIFY(rig.capture(StandardKind::Short));
        QVERIFY(rig.capture(StandardKind::Short));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Capture sweep did not change after the standard was selected."));
        QVERIFY(rig.cal.calSlot().short_.isEmpty());
    }

    void activeCalibrationSurvivesARestart()
    {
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
            QVERIFY(rig.cal.calApplied());
            PortCorrection pc;
            pc.s11Delay = 1e-10;
            rig.cal.setPortCorrection(pc);
            applied = rig.cal.calSlot();
            terms = rig.cal.errorTerms().directivity;
            // The window saves its profile state when it closes.
            rig.cal.saveActiveCalibration(rig.models->profiles.activeProfile());
        }
        // The next start, without a device.
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        CalibrationSession &cal = models.calibration;
        QSignalSpy replaced(&cal, &CalibrationSession::portCorrectionReplaced);
        QCOMPARE(models.profiles.activeProfile(), int(DeviceProfile::Orvane));
        cal.loadActiveCalibration(models.profiles.activeProfile());
        cal.refreshAfterLoad();
        QVERIFY(cal.calApplied());
        QCOMPARE(cal.calSlot().freqs, applied.freqs);
        QCOMPARE(cal.errorTerms().directivity, terms);
        QCOMPARE(cal.portCorrection().s11Delay, 1e-10);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(cal.calBadgeText(), QStringLiteral("CAL: SOL \u2713"));

        // Each family has its own; the port extension follows on every path.
        models.profiles.switchProfile(DeviceProfile::Tamsel);
        QVERIFY(!cal.calApplied());
        QCOMPARE(cal.portCorrection().s11Delay, 0.0);
        QCOMPARE(replaced.count(), 2);
        models.profiles.switchProfile(DeviceProfile::Orvane);
        QVERIFY(cal.calApplied());
        QCOMPARE(cal.calSlot().freqs, applied.freqs);

        // A damaged stored calibration is ignored with a warning.
        LogCapture log;
        QSettings().setValue(activeCalibrationKey(DeviceProfile::Keldor), QByteArray("{\"freqs\": 3}"));
        models.profiles.switchProfile(DeviceProfile::Keldor);
        QVERIFY(!cal.calApplied());
        QCOMPARE(replaced.count(), 4);
        bool warned = false;
        for (const QString &line : log.lines())
            warned = warned || line.startsWith(QStringLiteral("1 Saved calibration ignored: "));
        QVERIFY(warned);
    }

    void aDamagedCalibrationFileIsKeptAside()
    {
        QDir(ActiveCalibrationStore::folder()).removeRecursively();
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        QString error;
        QVERIFY(models.calibration.applySlotObject(solvableSlotObject(), 1, &error));
        const QString name = QSettings().value(activeCalibrationKey(1)).toString();
        const QString path = QDir(ActiveCalibrationStore::folder()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"freqs\": [1e8, 2e8");
        file.close();

        LogCapture log;
        QSignalSpy status(&models, &WindowModels::statusText);
        QVERIFY(!models.calibration.loadActiveCalibration(1));
        QVERIFY(!models.calibration.calApplied());
        // Said once, where the user sees it, naming the file.
        QCOMPARE(status.count(), 1);
        QVERIFY2(status.at(0).at(0).toString().contains(path), qPrintable(status.at(0).at(0).toString()));
        int warnings = 0;
        for (const QString &line : log.lines())
            warnings += line.startsWith(QStringLiteral("1 Saved calibration ignored: ") + path);
        QCOMPARE(warnings, 1);
        // Kept under another name before the next save clears the key.
        const QStringList aside =
            QDir(ActiveCalibrationStore::folder()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        models.calibration.saveActiveCalibration(1);
        QVERIFY(!QSettings().contains(activeCalibrationKey(1)));
        QVERIFY(QFile::exists(QDir(ActiveCalibrationStore::folder()).filePath(aside.first())));
    }

    void cannotSaveHalfway()
    {
        // A single frequency point is never stored; the key goes.
        ScriptedService scripted;
        WindowModels models(scripted.service.get());
        CalSlot slot;
        slot.freqs = {1e8};
        slot.open = {cd(0.9, 0.1)};
        slot.short_ = {cd(-0.9, 0.1)};
        slot.load = {cd(0.01, 0.0)};
        QString error;
        QVERIFY(models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, std::nullopt), 1, &error));
        QVERIFY(models.calibration.calApplied());
        QVERIFY(!QSettings().contains(activeCalibrationKey(1)));
        QVERIFY(!models.calibration.canSaveSlot());
        // Nor does one point make a range to sweep.
        QSignalSpy status(&models, &WindowModels::statusText);
        models.calibration.rangeFromCalibration();
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("No calibration range yet"));
        models.calibration.saveActiveCalibration(-1);
        QVERIFY(!QSettings().contains(activeCalibrationKey(0)));
        // A two-port calibration needs the Keldor profile.
        CalRoundTrip rt(5, grid(3));
        const TwelveTermCal twelve{rt.forward(), rt.reverse(), rt.freqs()};
        slot.freqs = rt.freqs();
        slot.open = slot.short_ = slot.load = CalRoundTrip::constant(3, 0.5);
        QVERIFY(!models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, twelve), 1, &error));
        QCOMPARE(error, QStringLiteral("This two-port calibration requires the Keldor profile."));
        QVERIFY(!models.calibration.twelveTermCal().has_value());
        models.profiles.switchProfile(DeviceProfile::Keldor);
        QVERIFY(models.calibration.applySlotObject(writeCalibrationSlot(slot, {}, twelve), 2, &error));
        QVERIFY(models.calibration.twelveTermCal().has_value());
        QVERIFY(QSettings().contains(activeCalibrationKey(2)));
        // "Cal range → sweep" takes the calibration's range.
        models.calibration.rangeFromCalibration();
        QCOMPARE(models.stimulus.startMHz(), 100.0);
        QCOMPARE(models.stimulus.stopMHz(), 120.0);
        models.calibration.saveActiveCalibration(7);
        QVERIFY(QSettings().contains(activeCalibrationKey(2)));
    }
};

QTEST_GUILESS_MAIN(TestCalibrationSession)
#include "tst_calibrationsession.moc"
