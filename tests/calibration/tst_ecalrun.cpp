// The electronic calibration run on a bench: a fake Fennix module on a
// pseudo-terminal whose switched standards an analyser behind the device
// service measures through a synthetic error model. Covers the calibration
// results, the settle loop and its waits, the step texts, and the runs that
// must end without a calibration.
#include "calibration/ecalrun.h"
#include "calibration/twelveterm.h"
#include "tests/support/ecalbench.h"
#include "tests/support/logcapture.h"

#include <QtTest>
#include <set>

namespace {

using cd = std::complex<double>;

// 21 points from 10 to 210 MHz give a step of 10 MHz.
constexpr double Start = 10e6;
constexpr double Stop = 210e6;
constexpr int Points = 21;
// Keeps the runs short in which the module stops answering and a timeout has to pass.
constexpr int ShortTimeoutMs = 400;

// The name also stands as plain text in expected calibration names and module commands below, so
// it cannot be changed here alone.
const QString Set = QStringLiteral("factory");
// The leading digit is part of the captured line; warnings() selects lines by it.
const QString RelayWarning = QStringLiteral("1 Fennix relay switch not confirmed; continuing with latest reading");

// One progress report as the run gives it: the text with its placeholders, and the arguments apart
// from it. Comparing them unfilled checks that the two are not merged too early.
struct Step {
    QString text;
    QStringList args;
    int percent;
    bool operator==(const Step &o) const { return text == o.text && args == o.args && percent == o.percent; }
};

// Makes the steps readable in a failure message, for example "Reading {0}... [OPEN] 25".
QString describe(const QList<Step> &steps)
{
    QStringList out;
    for (const Step &s : steps)
        out << QString("%1 [%2] %3").arg(s.text, s.args.join(','), QString::number(s.percent));
    return out.join(" | ");
}

const QList<Step> OnePortSteps{
    {"Reading {0}...", {"OPEN"}, 25}, {"Reading {0}...", {"SHORT"}, 50}, {"Reading {0}...", {"LOAD"}, 75}};

// Both ports go through their three reflection standards before the THROUGH. The percentage rises
// by 12 with each of the seven steps, up to 84, and Done then jumps to 100.
QList<Step> twoPortSteps(int p1, int p2)
{
    const QString a = QString::number(p1), b = QString::number(p2);
    return {{"Reading P{0} {1}...", {a, "OPEN"}, 12},
            {"Reading P{0} {1}...", {a, "SHORT"}, 24},
            {"Reading P{0} {1}...", {a, "LOAD"}, 36},
            {"Reading P{0} {1}...", {b, "OPEN"}, 48},
            {"Reading P{0} {1}...", {b, "SHORT"}, 60},
            {"Reading P{0} {1}...", {b, "LOAD"}, 72},
            {"Reading THROUGH...", {}, 84}};
}

// Kept apart from the lists above because a run that fails reports its readings but not this step.
const Step Done{"Done", {}, 100};

QStringList warnings(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines()) {
        if (line.startsWith("1 "))
            out.append(line);
    }
    return out;
}

// A bench with its tables, the module connected and the analyser open.
struct Rig {
    // The ports and tables are set before the module and the analyser connect. Tests that need
    // other relay times or faults set them afterwards, before the run.
    explicit Rig(int port1 = 1, int port2 = 2)
    {
        bench.analyserPort1 = port1;
        bench.analyserPort2 = port2;
        bench.installTables(Set);
        bench.module.setRelayDelayMs(100); // within the first wait
        FennixTimeouts &t = module.timeouts;
        // One value for six timeouts, so a step that gets no answer fails soon whichever command
        // it waits for.
        t.identifyMs = t.listMs = t.coefficientLineMs = t.setPortMs = t.queryPortMs = t.releaseMs = ShortTimeoutMs;
        // The result is kept for the test to check with QVERIFY, which can then end the test
        // itself. If the module fails to connect, the analyser is not tried.
        ready = bench.connectModule(module) && bench.connectAnalyser();
    }
    // An empty sweep function is replaced by the bench's own. The tests for a missing sweep source
    // or a missing step callback therefore call ecal::run directly.
    ecal::RunResult run(bool twoPort, ecal::SweepFunction sweep = {})
    {
        const ecal::StepFunction step = [this](const ecal::StepText &s, int percent) {
            steps.append({s.text, s.args, percent});
        };
        return ecal::run(module, bench.request(Set, twoPort), sweep ? sweep : bench.serviceSweep(), step, &bench.clock);
    }

    // Members are destroyed in reverse order, so the module object goes before the bench that
    // holds the fake it talks to.
    EcalBench bench{Start, Stop, Points};
    FennixModule module;
    QList<Step> steps;
    bool ready = false;
};

// A device with no coupling between the ports, for one-port checks.
QList<SweepPoint> onePortDevice(CalRoundTrip &model)
{
    QList<SweepPoint> dut = model.randomDevice();
    for (SweepPoint &p : dut)
        p.s21 = p.s12 = 0;
    return dut;
}

// Fills the reflection at the first port and leaves the other three parameters zero; callers
// compare column 0, where it stands.
QList<SweepPoint> truthOf(const QString &standard, int port, const QList<double> &freqs)
{
    QList<SweepPoint> out;
    for (double f : freqs)
        out.append({f, EcalBench::reflection(standard, port, f), 0, 0, 0});
    return out;
}

} // namespace

// Needed before a Request can be a test data column, and it must stand outside any namespace.
Q_DECLARE_METATYPE(ecal::Request)

class TestEcalRun : public QObject {
    Q_OBJECT

private slots:
    void validates_data()
    {
        QTest::addColumn<ecal::Request>("request");
        QTest::addColumn<QString>("error");
        // Starts from a default request with a set name, the one thing missing for it to be valid,
        // and lets the row change what it tests.
        auto make = [](auto change) {
            ecal::Request r;
            r.coefficientSet = "factory";
            change(r);
            return r;
        };
        QTest::newRow("defaults with a set") << make([](ecal::Request &) {}) << QString();
        QTest::newRow("start 0 Hz") << make([](ecal::Request &r) { r.startHz = 0; }) << QString();
        // The same port number twice is an error in a two-port request, but here the second port
        // is not used and must not be checked.
        QTest::newRow("port2 ignored in one-port") << make([](ecal::Request &r) { r.port2 = 1; }) << QString();
        // A name of spaces counts as no name.
        QTest::newRow("blank set") << make([](ecal::Request &r) { r.coefficientSet = "  "; })
                                   << "No Fennix coefficient set selected.";
        QTest::newRow("port1 0") << make([](ecal::Request &r) { r.port1 = 0; }) << "Fennix port 1 must be in 1..4.";
        QTest::newRow("port1 5") << make([](ecal::Request &r) { r.port1 = 5; }) << "Fennix port 1 must be in 1..4.";
        QTest::newRow("same ports") << make([](ecal::Request &r) {
            r.twoPort = true;
            r.port2 = 1;
        }) << "Fennix ports must be two distinct ports in 1..4.";
        QTest::newRow("port2 5") << make([](ecal::Request &r) {
            r.twoPort = true;
            r.port2 = 5;
        }) << "Fennix ports must be two distinct ports in 1..4.";
        const QString span = "The calibration sweep needs a finite, non-zero span.";
        QTest::newRow("no span") << make([](ecal::Request &r) { r.stopHz = r.startHz; }) << span;
        QTest::newRow("falling") << make([](ecal::Request &r) { r.stopHz = 1; }) << span;
        QTest::newRow("negative start") << make([](ecal::Request &r) { r.startHz = -1; }) << span;
        QTest::newRow("infinite stop") << make([](ecal::Request &r) { r.stopHz = INFINITY; }) << span;
        QTest::newRow("one point") << make([](ecal::Request &r) { r.points = 1; })
                                   << "The calibration needs at least two frequency points.";
    }
    void validates()
    {
        QFETCH(ecal::Request, request);
        QFETCH(QString, error);
        // A valid request must clear the message, not leave the old text.
        QString message = "stale";
        QCOMPARE(request.validate(&message), error.isEmpty());
        QCOMPARE(message, error);
    }

    void refusesBeforeTouchingTheModule_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("withSweep");
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid request") << false << true << true << "No Fennix coefficient set selected.";
        QTest::newRow("module not connected") << true << false << true << "Fennix is not connected.";
        QTest::newRow("no sweep source") << true << true << false
                                         << "No sweep source was supplied for the calibration.";
    }
    void refusesBeforeTouchingTheModule()
    {
        QFETCH(bool, valid);
        QFETCH(bool, connected);
        QFETCH(bool, withSweep);
        QFETCH(QString, error);
        Rig rig;
        QVERIFY(rig.ready);
        if (!connected)
            rig.module.close();
        // Connecting has already sent commands, so the count is taken here and must be the same
        // after the refusal.
        const int sent = rig.bench.module.commands().size();
        ecal::Request request = rig.bench.request(valid ? Set : QString(), false);
        LogCapture log;
        int steps = 0;
        const ecal::RunResult r = ecal::run(
            rig.module, request, withSweep ? rig.bench.serviceSweep() : ecal::SweepFunction(),
            [&](const ecal::StepText &, int) { ++steps; }, &rig.bench.clock);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // A refusal leaves no trace: no step, no command to the module and no log line.
        QCOMPARE(steps, 0);
        QCOMPARE(rig.bench.module.commands().size(), sent);
        QVERIFY(log.lines().isEmpty());
    }

    void interpolates_data()
    {
        QTest::addColumn<QList<double>>("freqs");
        QTest::addColumn<QList<cd>>("column");
        QTest::addColumn<double>("hz");
        QTest::addColumn<cd>("value");
        const QList<double> f{10, 20, 40};
        const QList<cd> v{{1, 0}, {0, 1}, {-1, 3}};
        // Outside the table the nearest end value is used; nothing is extrapolated.
        QTest::newRow("below") << f << v << 5.0 << cd(1, 0);
        QTest::newRow("first") << f << v << 10.0 << cd(1, 0);
        // 15 lies halfway between 10 and 20, so (1, 0) and (0, 1) give (0.5, 0.5). Interpolating
        // magnitude and phase would keep the magnitude at 1 and fail.
        QTest::newRow("between, linear in re and im") << f << v << 15.0 << cd(0.5, 0.5);
        // Halfway from 20 to 40: (0 - 1) / 2 = -0.5 and (1 + 3) / 2 = 2. The uneven spacing shows
        // that the segment's own width is used.
        QTest::newRow("upper segment") << f << v << 30.0 << cd(-0.5, 2);
        QTest::newRow("last") << f << v << 40.0 << cd(-1, 3);
        QTest::newRow("above") << f << v << 99.0 << cd(-1, 3);
        QTest::newRow("one frequency") << QList<double>{10} << QList<cd>{{0.3, 0.2}} << 99.0 << cd(0.3, 0.2);
        // A table that cannot supply the value gives zero instead of reading past the end of the
        // column.
        QTest::newRow("column too short") << f << QList<cd>{{1, 1}} << 15.0 << cd();
        QTest::newRow("empty table") << QList<double>() << QList<cd>() << 15.0 << cd();
    }
    void interpolates()
    {
        QFETCH(QList<double>, freqs);
        QFETCH(QList<cd>, column);
        QFETCH(double, hz);
        QFETCH(cd, value);
        FennixCoefficients table;
        table.freqs = freqs;
        table.s11 = column;
        QVERIFY(std::abs(ecal::interpolateCoefficients(table, column, hz) - value) < 1e-15);
    }

    void sweepDifference()
    {
        const auto sweep = [](const QList<cd> &s11) {
            QList<SweepPoint> out;
            for (const cd &v : s11)
                out.append({1e6 * (out.size() + 1), v, 0, 0, 0});
            return out;
        };
        const QList<SweepPoint> a = sweep({0, 0, 0, 0});
        QCOMPARE(ecal::sweepDifference(a, a), 0.0);
        // Sweeps of unequal length, or without points, count as infinitely different and so as a
        // change.
        QVERIFY(std::isinf(ecal::sweepDifference(a, a.mid(1))));
        QVERIFY(std::isinf(ecal::sweepDifference({}, {})));
        // The largest changes per point are 0.01, 0.03, 0.05 and 0.2. The result is a middle
        // value, 0.05 for four points and 0.03 for the first three, so a single outlier such as
        // 0.2 does not decide it.
        QList<SweepPoint> b = sweep({{0.01, 0}, {0, 0.03}, {0.05, 0}, {0.2, 0}});
        b[1].s22 = {0, 0.02}; // the largest change of a point counts
        QCOMPARE(ecal::sweepDifference(a, b), 0.05);
        QCOMPARE(ecal::sweepDifference(a.mid(0, 3), b.mid(0, 3)), 0.03);
        // With three of four points not a number, the middle value falls on one of them and the
        // result is infinite.
        for (int i = 0; i < 3; ++i)
            b[i].s12 = {NAN, 0}; // counts as a change
        QVERIFY(std::isinf(ecal::sweepDifference(a, b)));
    }

    void onePortCalibration_data()
    {
        // The step callback is optional, and a run without it must give the same calibration.
        QTest::addColumn<bool>("withSteps");
        QTest::newRow("with steps") << true;
        QTest::newRow("without a step callback") << false;
    }
    void onePortCalibration()
    {
        QFETCH(bool, withSteps);
        Rig rig;
        QVERIFY(rig.ready);
        LogCapture log;
        const ecal::RunResult r = withSteps
            ? rig.run(false)
            : ecal::run(rig.module, rig.bench.request(Set, false), rig.bench.serviceSweep(), {}, &rig.bench.clock);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.calibration.name, "ECAL factory (1-port)");
        QCOMPARE(r.calibration.kit.name, CalKit::ideal().name);
        QCOMPARE(r.calibration.freqs, rig.bench.model.freqs());
        QVERIFY(!r.twelveTerm);
        QVERIFY(r.calibration.thru.isEmpty() && r.calibration.stdThru.isEmpty() && !r.calibration.enhanced);
        if (withSteps)
            QVERIFY2(rig.steps == OnePortSteps + QList<Step>{Done}, qPrintable(describe(rig.steps)));
        // The relays switch within the first wait: one sweep per standard.
        QCOMPARE(rig.bench.clock.sleeps(), (QList<int>{180, 180, 180}));
        QCOMPARE(rig.bench.sweeps.load(), 3);
        // The run leaves the module on the last standard it measured.
        QCOMPARE(rig.bench.module.commanded(1).standard, "LOAD");
        QVERIFY(warnings(log).isEmpty());

        // The standards are stored as the module's tables give them at the sweep frequencies, so
        // they match the bench's formula closely, whatever the analyser's errors are.
        const QList<double> &freqs = r.calibration.freqs;
        QVERIFY(CalRoundTrip::maxDeviation(r.calibration.stdShort, CalRoundTrip::column(truthOf("SHORT", 1, freqs), 0))
                < 1e-12);
        // Checks the calibration by its use: a device measured through the error model and then
        // corrected must come back as the device itself. A mix-up of standards that leaves the
        // lists well formed would show here.
        const ErrorTerms terms = r.calibration.solve();
        QVERIFY(terms.valid);
        const QList<SweepPoint> dut = onePortDevice(rig.bench.model);
        const QList<SweepPoint> corrected = terms.apply(rig.bench.model.measure(dut), PortCorrection::none());
        QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(corrected, 0), CalRoundTrip::column(dut, 0)) < 1e-6);
    }

    void twoPortCalibration_data()
    {
        QTest::addColumn<int>("port1");
        QTest::addColumn<int>("port2");
        QTest::addColumn<QString>("throughTables");
        QTest::newRow("ports 1 and 2") << 1 << 2 << "complete";
        QTest::newRow("ports 3 and 2, reverse table") << 3 << 2 << "complete";
        // The P12 table lacks columns, so the run has to take the table of the opposite direction
        // and still end with the right THROUGH and no warning.
        QTest::newRow("P12 incomplete, P21 complete") << 1 << 2 << "reverse only";
    }
    void twoPortCalibration()
    {
        QFETCH(int, port1);
        QFETCH(int, port2);
        QFETCH(QString, throughTables);
        Rig rig(port1, port2);
        QVERIFY(rig.ready);
        if (throughTables == "reverse only") {
            FennixCoefficients oneColumn = rig.bench.throughTable(1, 2);
            // Leaves s11 as the one column with data.
            oneColumn.s21 = oneColumn.s12 = oneColumn.s22 = {};
            rig.bench.module.setTable(Set, "P12_THROUGH", EcalBench::listing(oneColumn));
            rig.bench.module.setTable(Set, "P21_THROUGH", EcalBench::listing(rig.bench.throughTable(2, 1)));
        }
        LogCapture log;
        const ecal::RunResult r = rig.run(true);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(rig.steps == twoPortSteps(port1, port2) + QList<Step>{Done}, qPrintable(describe(rig.steps)));
        // Seven standards, each settled after its first wait of 180 ms: three per port and the
        // THROUGH.
        QCOMPARE(rig.bench.clock.sleeps(), QList<int>(7, 180));
        QCOMPARE(rig.bench.module.commanded(port1).standard, "THROUGH");
        // The THROUGH is commanded on the first port with the second as its partner, so the second
        // port still shows LOAD, the last standard commanded on it.
        QCOMPARE(rig.bench.module.commanded(port1).partner, port2);
        QCOMPARE(rig.bench.module.commanded(port2).standard, "LOAD");
        QVERIFY2(warnings(log).isEmpty(), qPrintable(warnings(log).join('\n')));

        const CalSlot &cal = r.calibration;
        QCOMPARE(cal.name, "ECAL factory (2-port)");
        QCOMPARE(cal.freqs, rig.bench.model.freqs());
        QCOMPARE(cal.open.size(), Points);
        QCOMPARE(cal.thru.size(), Points);
        QCOMPARE(cal.thru11.size(), Points);
        QVERIFY(cal.isolation.isEmpty());
        QList<SweepPoint> thruTruth;
        for (double f : cal.freqs)
            thruTruth.append(EcalBench::through(port1, port2, f));
        QVERIFY(CalRoundTrip::maxDeviation(cal.stdThru, CalRoundTrip::column(thruTruth, 1)) < 1e-12);
        QVERIFY(CalRoundTrip::maxDeviation(cal.stdOpen, CalRoundTrip::column(truthOf("OPEN", port1, cal.freqs), 0))
                < 1e-12);

        // The two-port result carries a full model besides the slot. It is tested on a device
        // whose coupling is kept, unlike the one-port check.
        QVERIFY(r.twelveTerm);
        const QList<SweepPoint> dut = rig.bench.model.randomDevice();
        const QList<SweepPoint> corrected = r.twelveTerm->apply(rig.bench.model.measure(dut));
        QVERIFY(CalRoundTrip::maxDeviation(corrected, dut) < 1e-6);
    }

    // Missing THROUGH tables do not end the run, whereas a missing table of a reflection standard
    // does. The run logs a warning, leaves stdThru empty and still solves the model.
    void twoPortWithoutThroughTables()
    {
        Rig rig;
        QVERIFY(rig.ready);
        for (const char *name : {"P12_THROUGH", "P21_THROUGH"})
            rig.bench.module.setTable(Set, name, {"! none"});
        LogCapture log;
        const ecal::RunResult r = rig.run(true);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.twelveTerm);
        QVERIFY(r.calibration.stdThru.isEmpty());
        QVERIFY(log.lines().contains("1 Fennix THROUGH coefficients unavailable; using an ideal THROUGH"));
    }

    void settlesUntilTheRelaysHaveSwitched()
    {
        Rig rig;
        QVERIFY(rig.ready);
        rig.bench.module.setRelayDelayMs(300); // longer than the first wait
        LogCapture log;
        const ecal::RunResult r = rig.run(false);
        // The first standard is taken on its first sweep (the port still
        // open-circuit); the others wait for a visible change.
        QCOMPARE(rig.bench.clock.sleeps(), (QList<int>{180, 180, 150, 180, 150}));
        QCOMPARE(rig.bench.sweeps.load(), 5);
        QVERIFY(!log.lines().contains(RelayWarning));
        // What the analyser reads with no standard connected, which is what the OPEN holds in this
        // run.
        const QList<SweepPoint> none = rig.bench.model.measure(truthOf("NONE", 1, rig.bench.model.freqs()));
        const QList<SweepPoint> load = rig.bench.model.measure(truthOf("LOAD", 1, rig.bench.model.freqs()));
        QVERIFY(CalRoundTrip::maxDeviation(r.calibration.open, CalRoundTrip::column(none, 0)) < 1e-12);
        QVERIFY(CalRoundTrip::maxDeviation(r.calibration.load, CalRoundTrip::column(load, 0)) < 1e-12);
    }

    void stuckRelays_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::newRow("one-port") << false;
        QTest::newRow("two-port") << true;
    }
    // With relays that do not move, the readings of the standards are alike. The run goes through
    // them all, with a warning for each after the first, and fails when it solves the calibration.
    void stuckRelays()
    {
        QFETCH(bool, twoPort);
        Rig rig;
        QVERIFY(rig.ready);
        rig.bench.module.setRelaysStuck(true);
        LogCapture log;
        const ecal::RunResult r = rig.run(twoPort);
        QVERIFY(!r.ok);
        QVERIFY(!r.twelveTerm);
        // This error keeps its template and arguments beside the finished text. Points are counted
        // from 1.
        QCOMPARE(r.errorStep.text, "The standards are degenerate at point {0}.");
        QCOMPARE(r.errorStep.args, QStringList{"1"});
        QCOMPARE(r.error, "The standards are degenerate at point 1.");
        QVERIFY(log.lines().contains("1 " + r.error));
        const QList<Step> expected = twoPort ? twoPortSteps(1, 2) : OnePortSteps;
        QVERIFY2(rig.steps == expected, qPrintable(describe(rig.steps)));
        // Every standard after the first gives up after twelve sweeps.
        const int standards = twoPort ? 7 : 3;
        QCOMPARE(log.lines().count(RelayWarning), standards - 1);
        // The first standard has nothing to be compared with and takes one sweep. In a one-port
        // run that makes 1 + 12 * 2 = 25 sweeps, in a two-port run 1 + 12 * 6 = 73.
        QCOMPARE(rig.bench.sweeps.load(), 1 + 12 * (standards - 1));
        QList<int> waits{180};
        // Twelve sweeps need one first wait and eleven repeats, 180 + 11 * 150 = 1830 ms for a
        // standard that does not settle.
        for (int s = 1; s < standards; ++s)
            waits << 180 << QList<int>(11, 150);
        QCOMPARE(rig.bench.clock.sleeps(), waits);
    }

    void runsThatEndEarly_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        // The number of steps reported before the run ends. A step is reported before its standard
        // is switched, so a failure at the OPEN still counts one.
        QTest::addColumn<int>("steps");
        QTest::newRow("relays report the old state")
            << "read-back"
            << "Fennix port 1 OPEN: Fennix port 1 reports \"NONE\" after setting OPEN." << 1;
        QTest::newRow("module unplugged while switching")
            << "unplug switch"
            << "Fennix port 1 SHORT: Timeout waiting for the device prompt." << 2;
        QTest::newRow("module unplugged while listing")
            << "unplug listing"
            << "Fennix coefficients for P1_SHORT: Timeout waiting for the device prompt." << 2;
        QTest::newRow("table missing") << "no table"
                                       << "Fennix coefficients for P1_LOAD: Fennix returned ERROR for \"P1_LOAD\"."
                                       << 3;
        QTest::newRow("analyser fails") << "sweep"
                                        << "Sweep error: Timeout: received 0 of 32 bytes" << 2;
    }
    void runsThatEndEarly()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(int, steps);
        Rig rig;
        QVERIFY(rig.ready);
        // The faults are set after the connection is made, so they strike during the run.
        FennixModuleFake &fake = rig.bench.module;
        if (fault == "read-back")
            fake.setReadBack("NONE");
        if (fault == "unplug switch")
            fake.setAnswer(":PORT 1 SHORT", FennixReply::Unplug);
        if (fault == "unplug listing")
            fake.setAnswer(":COEFF:GET? factory P1_SHORT", FennixReply::Unplug);
        if (fault == "no table")
            fake.setAnswer(":COEFF:GET? factory P1_LOAD", FennixReply::Error);
        if (fault == "sweep")
            rig.bench.failFromSweep = 1;

        LogCapture log;
        const ecal::RunResult r = rig.run(false);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // These errors come as plain text; there is no template with arguments as there is for
        // degenerate standards.
        QVERIFY(r.errorStep.text.isEmpty());
        QVERIFY2(rig.steps == OnePortSteps.mid(0, steps), qPrintable(describe(rig.steps)));
        QVERIFY(log.lines().contains("1 " + error));
        if (fault == "sweep") {
            QVERIFY(log.lines().contains("0 ECal sweep retry 1 (Timeout: received 0 of 32 bytes)"));
            QVERIFY(log.lines().contains("0 ECal sweep retry 2 (Timeout: received 0 of 32 bytes)"));
            // One good sweep for the OPEN, then a first try and two retries for the SHORT.
            QCOMPARE(rig.bench.sweeps.load(), 1 + 3);
        }
    }

    void checksEverySweep_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("fromCall");
        QTest::addColumn<QString>("error"); // empty: the run succeeds
        QTest::addColumn<int>("steps");
        // A sweep that fails its check is tried three times. If the change begins at call 1, the
        // OPEN takes one call and the SHORT three, four in total; if it begins at call 0, the run
        // ends after three.
        QTest::addColumn<int>("calls");
        const QString grid = "Sweep error: sweep frequency grid differs from the requested calibration grid";
        // The grid may differ slightly: 1 Hz passes and 1.5 Hz does not. The fourth step is Done.
        QTest::newRow("1 Hz off the grid passes") << "shift 1" << 1 << QString() << 4 << 3;
        QTest::newRow("1.5 Hz off the grid") << "shift 1.5" << 1 << grid << 2 << 4;
        QTest::newRow("a point short") << "short" << 1 << "Sweep error: sweep returned 20 of 21 points" << 2 << 4;
        // The points are complete here, so the error text alone must be enough to reject the
        // sweep.
        QTest::newRow("an error with full data") << "error" << 1 << "Sweep error: Bad checksum in record 3" << 2 << 4;
        QTest::newRow("falling frequencies on the first sweep") << "falling" << 0 << grid << 1 << 3;
        QTest::newRow("a negative frequency") << "negative" << 0 << grid << 1 << 3;
        // A reading that is not a number passes the sweep check and counts as a change, so the
        // LOAD is taken at its first sweep without a retry. The calibration then refuses it, after
        // three calls.
        QTest::newRow("a reading that is not a number")
            << "nan" << 2 << "A standard measurement at point 1 is not a finite number - check the connection." << 3
            << 3;
    }
    void checksEverySweep()
    {
        QFETCH(QString, change);
        QFETCH(int, fromCall);
        QFETCH(QString, error);
        QFETCH(int, steps);
        QFETCH(int, calls);
        Rig rig;
        QVERIFY(rig.ready);
        int called = 0;
        const ecal::SweepFunction inner = rig.bench.serviceSweep();
        // The real sweep runs first and its result is then spoiled, so the analyser and its
        // service work as in a normal run.
        const ecal::SweepFunction sweep = [&](double a, double b, int n, QString *e) {
            QList<SweepPoint> points = inner(a, b, n, e);
            // Counts the untouched calls too, since the total is compared at the end.
            if (called++ < fromCall)
                return points;
            if (change.startsWith("shift")) {
                // The number follows "shift " in the row, so the text from index 6 on is the
                // offset in hertz.
                for (SweepPoint &p : points)
                    p.frequency += change.mid(6).toDouble();
            } else if (change == "short") {
                points.removeLast();
            } else if (change == "error") {
                *e = "Bad checksum in record 3";
            } else if (change == "falling") {
                // Makes the sixth frequency equal to the fifth, 50 MHz instead of 60 MHz, so the
                // list no longer rises.
                points[5].frequency = points[4].frequency;
            } else if (change == "negative") {
                points[0].frequency = -1;
            } else if (change == "nan") {
                for (SweepPoint &p : points)
                    p.s11 = {NAN, 0};
            }
            return points;
        };
        const ecal::RunResult r = rig.run(false, sweep);
        QCOMPARE(r.ok, error.isEmpty());
        if (!r.ok)
            QCOMPARE(r.error, error);
        QVERIFY2(rig.steps == (OnePortSteps + QList<Step>{Done}).mid(0, steps), qPrintable(describe(rig.steps)));
        QCOMPARE(called, calls);
    }

    // Once a standard has a good reading, a later failed sweep does not end the run: the loop
    // gives up waiting, logs the error and keeps that reading. In runsThatEndEarly the SHORT has
    // no good reading yet, so the same failure is final.
    void settleLoopGoesOnPastFailedSweeps()
    {
        Rig rig;
        QVERIFY(rig.ready);
        rig.bench.module.setRelayDelayMs(300);
        int calls = 0;
        const ecal::SweepFunction inner = rig.bench.serviceSweep();
        // SHORT: one good sweep that does not show the switch yet, then three failures.
        const ecal::SweepFunction sweep = [&](double a, double b, int n, QString *e) {
            const int call = calls++;
            // Calls 0 and 1 are the first sweeps of OPEN and SHORT. Calls 2 to 4 use up the three
            // tries of the second SHORT sweep.
            if (call >= 2 && call <= 4) {
                *e = "Timeout: received 0 of 32 bytes";
                return QList<SweepPoint>();
            }
            return inner(a, b, n, e);
        };
        LogCapture log;
        const ecal::RunResult r = rig.run(false, sweep);
        QVERIFY2(rig.steps.mid(0, 3) == OnePortSteps, qPrintable(describe(rig.steps)));
        QCOMPARE(log.lines().count(RelayWarning), 1);
        QVERIFY(log.lines().contains("1 Sweep error: Timeout: received 0 of 32 bytes"));
        // The SHORT is the last good reading: the port still open-circuit.
        const QList<SweepPoint> none = rig.bench.model.measure(truthOf("NONE", 1, rig.bench.model.freqs()));
        QVERIFY(CalRoundTrip::maxDeviation(r.calibration.short_, CalRoundTrip::column(none, 0)) < 1e-12);
        // One call for the OPEN, four for the SHORT and one for the LOAD.
        QCOMPARE(calls, 6);
    }
};

QTEST_GUILESS_MAIN(TestEcalRun)
#include "tst_ecalrun.moc"
