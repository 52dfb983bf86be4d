// An electronic calibration bench for tests: a fake Fennix module on a
// pseudo-terminal, the true S-parameters of its standards, a synthetic
// twelve-term error model (CalRoundTrip, isolation zero since the run does not
// measure it) and a DeviceService whose analyser answers every sweep with the
// response of the standards the module has switched in, seen through that
// model. The analyser can pose as a Keldor, whose source power the bench
// keeps. Built and used on the test thread; the analyser runs on the
// service's worker and only reads the fake's relays and the bench's atomics.
// The waits of both clocks are barriers on the fake module's answers.
#pragma once

#include "calibration/ecalrun.h"
#include "devices/deviceservice.h"
#include "tests/support/calroundtrip.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/fennixmodulefake.h"
#include "tests/support/serviceevents.h"

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>

class EcalBench {
public:
    enum class Analyser { TwoPort, Keldor };
    // The analyser's grid: `points` linear frequencies from start to stop.
    EcalBench(double startHz, double stopHz, int points, quint32 seed = 11, Analyser analyser = Analyser::TwoPort);
    ~EcalBench();
    EcalBench(const EcalBench &) = delete;
    EcalBench &operator=(const EcalBench &) = delete;

    // The module's standards, linear in frequency so that a table on any grid
    // interpolates to them exactly.
    static std::complex<double> reflection(const QString &standard, int port, double hz);
    // The THROUGH between two module ports, seen from `from` (S11 at `from`,
    // S21 from `from` to `to`).
    static SweepPoint through(int from, int to, double hz);
    // Tables of every standard of ports 1..4 and the THROUGHs P12, P13, ... (lower
    // port first) in `set`, on a grid wider than the analyser's.
    void installTables(const QString &set);
    FennixCoefficients reflectionTable(const QString &standard, int port) const;
    // The listing the module sends for a table: a comment, the option line, the rows.
    static QStringList listing(const FennixCoefficients &table);
    FennixCoefficients throughTable(int from, int to) const;

    // The request of a run on the bench's grid.
    ecal::Request request(const QString &set, bool twoPort) const;
    // Connects `module` to the fake (its waits on a fake clock of the bench).
    bool connectModule(FennixModule &module, QString *error = nullptr);
    // Opens the analyser through the service; returns once the open ended.
    bool connectAnalyser();
    // Returns once the service has run every request made so far and the
    // signals they emitted have reached this thread's receivers (the
    // window's models): a barrier on the sweeps and opens they asked for.
    void settle();
    // Sweeps through DeviceService::sweep as the electronic calibration does.
    ecal::SweepFunction serviceSweep();
    // What the analyser measures right now (also what serviceSweep returns).
    QList<SweepPoint> respond(double startHz, double stopHz, int points, QString *error);
    // The true two-port between the analyser's ports right now.
    QList<SweepPoint> actualNow() const;

    FakeClock clock;       // the run's waits and the relays' delay
    FakeClock moduleClock; // the client's own waits
    FennixModuleFake module{&clock};
    FakeSerialDevice serial{module};
    CalRoundTrip model;
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<ServiceEvents> events; // the service's signals, for the bench's life
    std::atomic<int> analyserPort1{1}; // module ports wired to the analyser
    std::atomic<int> analyserPort2{2};
    std::atomic<int> sweeps{0};          // analyser sweeps so far
    std::atomic<int> failFromSweep{-1};  // sweeps from this index fail; -1: none do
    std::atomic<double> powerDbm{-10.0}; // the Keldor's source power

    // Every source power set on the Keldor, each with the sweeps made before it.
    struct PowerSetting {
        double dbm;
        int sweepsBefore;
    };
    QList<PowerSetting> powerSettings() const;
    void recordPower(double dbm);

private:
    mutable std::mutex powerMutex;
    QList<PowerSetting> powers;

    QList<double> tableGrid() const;
};
