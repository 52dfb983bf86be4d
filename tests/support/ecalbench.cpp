/*
 * Answers an analyser's sweeps with what it would measure of the standards a fake module has
 * switched in. A sweep goes from the service to BenchAnalyser and on to respond(), which reads the
 * module's port states through actualNow() and passes them through the error model. The module's
 * tables come from the same reflection() and through() formulas, so a calibration can be held
 * against known true values. Sweeps run on the service's worker, which is why the counters, port
 * numbers and power are atomics and the power history has a mutex.
 */
#include "tests/support/ecalbench.h"

#include "devices/devicefamily.h"
#include "devices/vnadevice.h"
#include "workflow/models/ecalsession.h"

namespace {

using cd = std::complex<double>;

constexpr int TableGridPoints = 9;
constexpr int ModuleAnswerGraceMs = 5000;
constexpr double BenchGridToleranceHz = 1e-3;

// Includes both ends and needs at least two points, because the step divides by points - 1.
QList<double> linearGrid(double startHz, double stopHz, int points)
{
    QList<double> grid;
    for (int i = 0; i < points; ++i)
        grid.append(startHz + (stopHz - startHz) * i / (points - 1));
    return grid;
}

// The analyser on the bench; every sweep asks the bench.
class BenchAnalyser : public VnaDevice {
public:
    // Keeps a reference, so the bench has to outlive the analyser. The bench's destructor sees to
    // that by ending the service first.
    BenchAnalyser(EcalBench &bench, bool keldor) : bench(bench)
    {
        m_info.name = QStringLiteral("Bench analyser");
        m_info.maxPoints = 1001;
        m_info.minHz = 0.0;
        m_info.minPowerDbm = -40.0;
        m_info.maxPowerDbm = 0.0;
        kind = keldor ? DeviceKind::Keldor : DeviceKind::Tamsel;
    }
    // The assignment is also the result: opening always succeeds and touches neither argument, so
    // the probe may pass a null error.
    bool open(const QString &, QString *) override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    const DeviceInfo &info() const override { return m_info; }
    bool isTwoPort() const override { return true; }
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override
    {
        return bench.respond(startHz, stopHz, points, error);
    }
    bool screenshot(Screenshot *, QString *) override { return false; }
    bool setClock(qint64, QString *) override { return false; }
    bool isLost() override { return false; }

private:
    EcalBench &bench;
    DeviceInfo m_info;
    bool opened = false;
};

// The Keldor's source power, kept by the bench.
class BenchKeldorFamily : public DeviceFamily {
public:
    explicit BenchKeldorFamily(EcalBench &bench) : bench(bench) {}
    bool readStatus(VnaDevice &device, double *powerDbm, double *temperatureC) override
    {
        // For any other analyser both outputs stay as the caller left them.
        if (!device.isKeldor())
            return false;
        *powerDbm = bench.powerDbm.load();
        *temperatureC = 30.0;
        return true;
    }
    int deviceProtocol(VnaDevice &device) override { return device.isKeldor() ? 14 : -1; }
    bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedDbm) override
    {
        if (!device.isKeldor())
            return false;
        // A request without a power still succeeds, but leaves *appliedDbm untouched.
        if (request.powerDbm) {
            bench.recordPower(*request.powerDbm);
            *appliedDbm = *request.powerDbm;
        }
        return true;
    }

private:
    EcalBench &bench;
};

} // namespace

EcalBench::EcalBench(double startHz, double stopHz, int points, quint32 seed, Analyser analyser)
    : model(seed, linearGrid(startHz, stopHz, points))
{
    model.zeroTerm(CalRoundTrip::Isolation);
    DeviceServiceSetup setup;
    const bool keldor = analyser == Analyser::Keldor;
    if (keldor)
        setup.families.append(std::make_shared<BenchKeldorFamily>(*this));
    // Ignores the id and hands over a new, already opened analyser each time. The sweep count and
    // power live in the bench, so they carry on across a reopening.
    setup.probe = [this, keldor](const QString &, QString *) -> std::unique_ptr<VnaDevice> {
        auto device = std::make_unique<BenchAnalyser>(*this, keldor);
        device->open(QString(), nullptr);
        return device;
    };
    service = std::make_unique<DeviceService>(std::move(setup));
    events = std::make_unique<ServiceEvents>(service.get());
    // The module is never silent on purpose here: its answer is waited for
    // once it has given it, and the pseudo-terminal may hand it over late.
    const auto answered = [this] { return serial.answered(); };
    // Each wait on either clock first holds, in real time, for the fake's answer. The grace that
    // follows is the fixed one or the wait's own length, whichever is shorter: a 300 ms wait gets
    // at most 300 real ms.
    for (FakeClock *c : {&clock, &moduleClock}) {
        c->settleOn(answered);
        c->setFixedGraceMs(ModuleAnswerGraceMs);
    }
}

EcalBench::~EcalBench()
{
    // The worker calls back into this bench, so it has to stop before any member goes. The events
    // object then goes before the service it was built on.
    service->shutdown();
    events.reset();
    service.reset();
}

// The port number shifts each of the three standards, so a table taken for the wrong port gives
// different values. OPEN on port 1 at 1 GHz is 0.98 - 0.01 - 0.02 = 0.95 real and 0.04 + 0.25 =
// 0.29 imaginary. Any other name, THROUGH included, gets the last value.
cd EcalBench::reflection(const QString &standard, int port, double hz)
{
    const double x = hz / 1e9;
    if (standard == QLatin1String("OPEN"))
        return {0.98 - 0.01 * port - 0.02 * x, 0.04 + 0.25 * x};
    if (standard == QLatin1String("SHORT"))
        return {-0.97 + 0.005 * port + 0.03 * x, -0.03 - 0.2 * x};
    if (standard == QLatin1String("LOAD"))
        return {0.015 + 0.002 * port, 0.01 + 0.02 * x};
    return {0.6, 0.5}; // a port switched to nothing
}

SweepPoint EcalBench::through(int from, int to, double hz)
{
    const double x = hz / 1e9;
    // Not reciprocal, so that a table read the wrong way round shows in S21
    // and S12 as well as in the matches.
    const cd up{0.95 - 0.05 * x, -0.3 - 0.4 * x}; // lower- to higher-numbered port
    const cd down{0.93 - 0.04 * x, -0.28 - 0.42 * x};
    const cd low{0.02, 0.01 * x}; // match at the lower-numbered port
    const cd high{0.03, -0.015 * x};
    // Seen from port 3 to port 1, S11 is the match at the higher port and S21 is the downward
    // transmission.
    return from < to ? SweepPoint{hz, low, up, down, high} : SweepPoint{hz, high, down, up, low};
}

QList<double> EcalBench::tableGrid() const
{
    // Wider than the sweep, so that the run interpolates inside the table.
    const QList<double> &f = model.freqs();
    // A sweep from 1 to 2 GHz gets a table from 0.5 to 3 GHz in steps of 312.5 MHz.
    return linearGrid(f.first() / 2, f.last() * 1.5, TableGridPoints);
}

// Fills S11 only; the other three lists stay as constructed.
FennixCoefficients EcalBench::reflectionTable(const QString &standard, int port) const
{
    FennixCoefficients t;
    t.freqs = tableGrid();
    for (double f : std::as_const(t.freqs))
        t.s11.append(reflection(standard, port, f));
    return t;
}

FennixCoefficients EcalBench::throughTable(int from, int to) const
{
    FennixCoefficients t;
    t.freqs = tableGrid();
    for (double f : std::as_const(t.freqs)) {
        const SweepPoint p = through(from, to, f);
        t.s11.append(p.s11);
        t.s21.append(p.s21);
        t.s12.append(p.s12);
        t.s22.append(p.s22);
    }
    return t;
}

QStringList EcalBench::listing(const FennixCoefficients &table)
{
    return QStringList{QStringLiteral("! Fennix characterisation"), QStringLiteral("# HZ S RI R 50")}
    + FennixModuleFake::riListing(table);
}

void EcalBench::installTables(const QString &set)
{
    for (int port = 1; port <= 4; ++port) {
        for (const char *standard : {"OPEN", "SHORT", "LOAD"}) {
            const QString s = QLatin1String(standard);
            module.setTable(set, fennixStandardName(s, port, 0), listing(reflectionTable(s, port)));
        }
        // Each pair is stored once, which makes 6 THROUGHs beside the 12 reflection tables. For
        // ports 3 and 1 there is only the table from 1 to 3, which has to be turned round.
        for (int other = port + 1; other <= 4; ++other)
            module.setTable(set, fennixStandardName(QStringLiteral("THROUGH"), port, other),
                            listing(throughTable(port, other)));
    }
}

ecal::Request EcalBench::request(const QString &set, bool twoPort) const
{
    ecal::Request r;
    r.coefficientSet = set;
    // The port numbers are copied now; changing analyserPort1 or analyserPort2 later alters what
    // the sweeps see but not this request.
    r.port1 = analyserPort1.load();
    r.port2 = analyserPort2.load();
    r.startHz = model.freqs().first();
    r.stopHz = model.freqs().last();
    r.points = int(model.size());
    r.twoPort = twoPort;
    return r;
}

bool EcalBench::connectModule(FennixModule &m, QString *error)
{
    // Set before connecting, so that waits made while connecting already run on the bench's clock.
    m.clock = &moduleClock;
    return m.connectPort(serial.portName(), error);
}

bool EcalBench::connectAnalyser()
{
    // Counting first keeps the result of an earlier open from being taken for this one.
    const int before = events->opened().size();
    service->openDevice({QStringLiteral("bench")});
    service->waitForRequests();
    const QList<ServiceEvents::Opened> opened = events->opened();
    return opened.size() > before && opened.last().ok;
}

void EcalBench::settle()
{
    events->settle();
}

ecal::SweepFunction EcalBench::serviceSweep()
{
    // The function holds the bench's pointer and must not be called after the bench is gone.
    return [this](double startHz, double stopHz, int points, QString *error) {
        return service->sweep(EcalSession::sweepRequest(startHz, stopHz, points), error);
    };
}

QList<SweepPoint> EcalBench::actualNow() const
{
    const int p1 = analyserPort1.load();
    const int p2 = analyserPort2.load();
    const FennixPortState a = module.connected(p1);
    const FennixPortState b = module.connected(p2);
    // It is enough that one of the two ports names the other as its partner. Otherwise each port
    // shows its own standard with no transmission, and a THROUGH leading to some third port reads
    // as a port switched to nothing.
    const bool joined = (a.standard == QLatin1String("THROUGH") && a.partner == p2)
        || (b.standard == QLatin1String("THROUGH") && b.partner == p1);
    QList<SweepPoint> out;
    for (double f : model.freqs()) {
        if (joined)
            out.append(through(p1, p2, f));
        else
            out.append({f, reflection(a.standard, p1, f), cd(), cd(), reflection(b.standard, p2, f)});
    }
    return out;
}

QList<EcalBench::PowerSetting> EcalBench::powerSettings() const
{
    std::lock_guard<std::mutex> lock(powerMutex);
    return powers;
}

void EcalBench::recordPower(double dbm)
{
    std::lock_guard<std::mutex> lock(powerMutex);
    // respond() counts a sweep as it starts, so one still in progress is already included here.
    powers.append({dbm, sweeps.load()});
    powerDbm.store(dbm);
}

QList<SweepPoint> EcalBench::respond(double startHz, double stopHz, int points, QString *error)
{
    // Failed and refused sweeps count too. With failFromSweep at 2, indexes 0 and 1 are answered
    // and every later sweep fails.
    const int index = sweeps++;
    const int failFrom = failFromSweep.load();
    if (failFrom >= 0 && index >= failFrom) {
        *error = QStringLiteral("Timeout: received 0 of 32 bytes");
        return {};
    }
    const QList<double> grid = linearGrid(startHz, stopHz, points);
    const QList<double> &expected = model.freqs();
    // The sizes are compared first, so the loop never reads past either grid; it stops at the
    // first point that differs.
    bool same = grid.size() == expected.size();
    for (qsizetype i = 0; same && i < grid.size(); ++i)
        same = std::abs(grid[i] - expected[i]) <= BenchGridToleranceHz;
    if (!same) {
        *error = QStringLiteral("The bench sweeps only its own grid.");
        return {};
    }
    // The port states are read once for the whole sweep, so all its points show the same
    // switching.
    QList<SweepPoint> measured = model.measure(actualNow());
    // The caller gets back the frequencies it asked for, which may differ from the model's within
    // the tolerance.
    for (qsizetype i = 0; i < measured.size(); ++i)
        measured[i].frequency = grid[i];
    return measured;
}
