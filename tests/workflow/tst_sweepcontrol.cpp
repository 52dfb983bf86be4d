// The sweep loop on its models, with a scripted device behind a real device
// service and a fake clock: the gate, sweep ids, stale results, the watchdog
// and its retry, back-to-back restarts and the timer delays, partial results
// and the repaint throttle; then the simulator's own limits after an open.
#include "core/monotonicclock.h"
#include "devices/deviceservice.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/storedprofiles.h"
#include "workflow/windowmodels.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QList<SweepPoint> sweepOf(int points, double startHz, double stopHz)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = startHz + i * (stopHz - startHz) / qMax(points - 1, 1);
        p.s11 = {0.5, 0.1};
        out.append(p);
    }
    return out;
}

// The connection as the sweep loop asks it, answered by the test.
class ConnectionStandIn : public ConnectionState {
public:
    bool connected() const override { return open; }
    DeviceKind deviceFamily() const override { return DeviceKind::Orvane; }
    bool fennixPresent() const override { return false; }
    void watchFennix() override {}

    bool open = false;
};

// A scripted device behind a real service, and the window's models over it.
// The service outlives the models.
struct Rig {
    ScriptedService scripted;
    FakeClock clock;
    WindowModels models{scripted.service.get(), &clock};
    SweepControl &sweep = models.sweep;
    QSignalSpy status{&models, &WindowModels::statusText};

    Rig()
    {
        storeProfilesWithPoints(101);
        models.stimulus.onPointsChanged(101);
    }

    // Opens the device and waits for the first sweep it starts.
    bool open()
    {
        // The service's own record of the open comes before the models hear of it.
        return scripted.connectDevice()
            && QTest::qWaitFor([this] { return models.connection.connected() && !sweep.sweepInFlight(); }, 5000);
    }
    // Later sweeps wait until cancelled, so that a test answers them itself.
    void blockLaterSweeps()
    {
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
    }
    QString lastStatus() const { return status.isEmpty() ? QString() : shownText(status.last().at(0)); }
};

} // namespace

class TestSweepControl : public QObject {
    Q_OBJECT

private slots:
    void gateWithoutDevice()
    {
        Rig rig;
        QSignalSpy continuous(&rig.sweep, &SweepControl::continuousChanged);
        rig.sweep.toggleContinuous(true);
        QCOMPARE(rig.lastStatus(), QStringLiteral("Not connected"));
        QCOMPARE(continuous.count(), 1);
        QCOMPARE(continuous.at(0).at(0).toBool(), false);
        QVERIFY(!rig.sweep.continuousMode());
        // Refused: no sweep is due later either.
        rig.clock.advance(10000);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sweep.expectedSweepId(), 0ull);
        rig.status.clear();
        rig.sweep.runSweep();
        QCOMPARE(rig.lastStatus(), QStringLiteral("Not connected"));
        QCOMPARE(rig.sweep.expectedSweepId(), 0ull);
        QCOMPARE(rig.scripted.script->callCount(), 0);
    }

    void gateWhileBusyOrRebuilding()
    {
        Rig rig;
        QVERIFY(rig.open());
        const qulonglong last = rig.sweep.lastFinishedSweepId();
        QVERIFY(last > 0);
        rig.blockLaterSweeps();
        rig.sweep.runSweep();
        QVERIFY(rig.sweep.sweepInFlight());
        const qulonglong inFlight = rig.sweep.expectedSweepId();
        QVERIFY(inFlight > last);
        rig.sweep.runSweep(); // busy: nothing happens
        QCOMPARE(rig.sweep.expectedSweepId(), inFlight);

        rig.sweep.onStallWatchdog(); // outside continuous mode: nothing
        QCOMPARE(rig.sweep.expectedSweepId(), inFlight);
        rig.sweep.onSweepFinishedSignal(inFlight, sweepOf(101, 1e6, 2e6), QString());
        QVERIFY(!rig.sweep.sweepInFlight());

        // A chart rebuild drops a single sweep: none follows.
        rig.sweep.setChartsRebuilding(true);
        rig.sweep.runSweep();
        rig.clock.advance(10 * chartRebuildRetryMs);
        QCoreApplication::processEvents();
        QVERIFY(!rig.sweep.sweepInFlight());
        // A continuous one is asked again 50 ms later; a rebuild holds it.
        rig.sweep.toggleContinuous(true);
        rig.sweep.runSweep();
        rig.clock.advance(chartRebuildRetryMs - 1);
        QVERIFY(rig.sweep.holdForRebuild());
        QVERIFY(!rig.sweep.holdForRebuild());
        rig.clock.advance(10 * chartRebuildRetryMs);
        QCoreApplication::processEvents();
        QVERIFY(!rig.sweep.sweepInFlight());
        // After the rebuild it is asked 50 ms later.
        rig.sweep.setChartsRebuilding(false);
        rig.sweep.retryAfterRebuild();
        rig.clock.advance(chartRebuildRetryMs - 1);
        QVERIFY(!rig.sweep.sweepInFlight());
        rig.clock.advance(1);
        QVERIFY(rig.sweep.sweepInFlight());
        QVERIFY(rig.sweep.expectedSweepId() > inFlight);
        rig.sweep.toggleContinuous(false);
    }

    void staleAndLateResultsIgnored()
    {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy plots(&rig.sweep, &SweepControl::plotsDue);
        const qint64 serial = rig.sweep.sweepSerial();
        rig.sweep.startSweep();
        const qulonglong id = rig.sweep.expectedSweepId();
        rig.sweep.onSweepFinishedSignal(id - 1, sweepOf(11, 1e6, 2e6), QString());
        QVERIFY(rig.sweep.sweepInFlight());
        QCOMPARE(rig.sweep.sweepSerial(), serial);
        QCOMPARE(plots.count(), 0);

        rig.sweep.onSweepFinishedSignal(id, sweepOf(11, 1e6, 2e6), QString());
        QVERIFY(!rig.sweep.sweepInFlight());
        QCOMPARE(rig.sweep.expectedSweepId(), 0ull);
        QCOMPARE(rig.sweep.lastFinishedSweepId(), id);
        QCOMPARE(rig.sweep.sweepSerial(), serial + 1);
        QCOMPARE(rig.sweep.lastRawSweep().size(), 11);
        QCOMPARE(rig.sweep.sweepInfoLines().first(), QStringLiteral("Hardware: Scripted"));
        QCOMPARE(plots.count(), 1);
        // The device's own result for that sweep comes later and is ignored.
        QTRY_COMPARE(rig.scripted.events->finished().size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sweep.lastRawSweep().size(), 11);

        // Partials: only of the sweep in flight, only with a chart to draw on;
        // the sweep above was drawn, so they wait out the repaint interval.
        rig.clock.advance(repaintIntervalMs);
        QSignalSpy partial(&rig.sweep, &SweepControl::partialDue);
        rig.sweep.setChartsShown(true);
        rig.sweep.onSweepPartial(id, sweepOf(5, 1e6, 1.4e6));
        QCOMPARE(partial.count(), 0);
        rig.blockLaterSweeps();
        rig.sweep.startSweep();
        const qulonglong next = rig.sweep.expectedSweepId();
        rig.sweep.setChartsShown(false);
        rig.sweep.onSweepPartial(next, sweepOf(5, 1e6, 1.4e6));
        QCOMPARE(partial.count(), 0);
        rig.sweep.setChartsShown(true);
        rig.sweep.onSweepPartial(next, sweepOf(5, 1e6, 1.4e6));
        QCOMPARE(partial.count(), 1);
        QCOMPARE(partial.at(0).at(0).value<QList<SweepPoint>>().size(), 5);
        // The next partial within 200 ms is not drawn; after it, it is.
        rig.sweep.onSweepPartial(next, sweepOf(6, 1e6, 1.5e6));
        QCOMPARE(partial.count(), 1);
        rig.clock.advance(200);
        rig.sweep.onSweepPartial(next, sweepOf(6, 1e6, 1.5e6));
        QCOMPARE(partial.count(), 2);
    }

    void errorKeepsTheLastSweep()
    {
        Rig rig;
        QVERIFY(rig.open());
        const int previous = rig.sweep.lastRawSweep().size();
        QCOMPARE(previous, 101);
        rig.blockLaterSweeps();
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        const qulonglong failed = rig.sweep.expectedSweepId();
        rig.sweep.onSweepFinishedSignal(failed, {}, QStringLiteral("no data"));
        QCOMPARE(rig.lastStatus(), QStringLiteral("Error: no data"));
        QCOMPARE(rig.sweep.lastRawSweep().size(), previous);
        // The next sweep comes 50 ms after an error.
        QVERIFY(!rig.sweep.sweepInFlight());
        rig.clock.advance(nextSweepDelayAfterErrorMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!rig.sweep.sweepInFlight());
        rig.clock.advance(1);
        QVERIFY(rig.sweep.sweepInFlight());
        QVERIFY(rig.sweep.expectedSweepId() > failed);
        // Stopped between an error and the next sweep: none comes.
        rig.sweep.onSweepFinishedSignal(rig.sweep.expectedSweepId(), {}, QStringLiteral("no data"));
        rig.sweep.toggleContinuous(false);
        rig.clock.advance(10 * nextSweepDelayAfterErrorMs);
        QCoreApplication::processEvents();
        QVERIFY(!rig.sweep.sweepInFlight());
    }

    void watchdogArmedAndRetried()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.blockLaterSweeps();
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        // A result that never came: after 4 x 101 x 50 ms + 10 s the watchdog
        // frees the gate and asks again.
        const qulonglong before = rig.sweep.expectedSweepId();
        rig.clock.advance(30199);
        QCOMPARE(rig.sweep.expectedSweepId(), before);
        rig.clock.advance(1);
        QVERIFY(rig.sweep.sweepInFlight());
        QVERIFY(rig.sweep.expectedSweepId() > before);
        // Stopped: the watchdog is off.
        rig.sweep.toggleContinuous(false);
        const qulonglong stopped = rig.sweep.expectedSweepId();
        rig.clock.advance(60000);
        QCOMPARE(rig.sweep.expectedSweepId(), stopped);
        // Outside continuous mode the watchdog does nothing.
        const qulonglong idle = rig.sweep.expectedSweepId();
        rig.sweep.onStallWatchdog();
        QCOMPARE(rig.sweep.expectedSweepId(), idle);
    }

    void backToBackAndTimerDelays_data()
    {
        QTest::addColumn<double>("sweepMs");
        QTest::addColumn<bool>("backToBack");
        QTest::newRow("3 ms: timer") << 3.0 << false;
        QTest::newRow("19.9 ms: timer") << 19.9 << false;
        QTest::newRow("20 ms: at once") << 20.0 << true;
    }

    void backToBackAndTimerDelays()
    {
        QFETCH(double, sweepMs);
        QFETCH(bool, backToBack);
        Rig rig;
        // The first sweep fills the statistics the decision reads.
        rig.scripted.script->sweepMs = sweepMs;
        QVERIFY(rig.open());
        QCOMPARE(rig.sweep.lastSweepMs(), sweepMs);
        rig.blockLaterSweeps();
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        const qulonglong id = rig.sweep.expectedSweepId();
        rig.sweep.onSweepFinishedSignal(id, sweepOf(101, 10e6, 6300e6), QString());
        // Back to back: at once. Else the next turn of the event loop, with
        // no time passing.
        QCOMPARE(rig.sweep.sweepInFlight(), backToBack);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        QVERIFY(rig.sweep.expectedSweepId() > id);
        rig.sweep.toggleContinuous(false);
    }

    void repaintThrottle()
    {
        Rig rig;
        QVERIFY(rig.open());
        // Outside continuous mode every call is due.
        QVERIFY(rig.sweep.takeRepaintPlan().repaint);
        QVERIFY(rig.sweep.takeRepaintPlan().repaint);
        rig.clock.advance(400);
        rig.blockLaterSweeps();
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        QSignalSpy plots(&rig.sweep, &SweepControl::plotsDue);
        // The measured sweep takes the plan of each sweep and publishes what is due.
        QSignalSpy published(&rig.models.measured, &MeasuredSweepModel::published);
        rig.sweep.onSweepFinishedSignal(rig.sweep.expectedSweepId(), sweepOf(101, 1e6, 2e6), QString());
        QCOMPARE(plots.count(), 1);
        QCOMPARE(published.count(), 1);
        QVERIFY(published.last().at(0).value<MeasuredSweep>().repaint);
        QVERIFY(published.last().at(0).value<MeasuredSweep>().readout);
        // Nothing new: nothing due.
        RepaintPlan plan = rig.sweep.takeRepaintPlan();
        QVERIFY(!plan.repaint);
        QVERIFY(!plan.readout);
        // A sweep 50 ms later is held back; the catch-up draws it.
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        rig.clock.advance(50);
        rig.sweep.onSweepFinishedSignal(rig.sweep.expectedSweepId(), sweepOf(101, 1e6, 2e6), QString());
        plan = rig.sweep.takeRepaintPlan();
        QVERIFY(!plan.repaint);
        QCOMPARE(plan.catchUpMs, 150);
        const int held = plots.count();
        rig.clock.advance(149);
        QCOMPARE(plots.count(), held);
        rig.clock.advance(1);
        QCOMPARE(plots.count(), held + 1);
        QCOMPARE(published.count(), 2);
        QVERIFY(published.last().at(0).value<MeasuredSweep>().repaint);
        rig.sweep.toggleContinuous(false);
    }

    // The simulator says a sweep of 950 points or more takes 20 ms or more,
    // but answers at once: the loop must wait for the 30 ms sweep timer
    // rather than sweep again at once, thousands of times a second.
    void simulatorWaitsForTheTimer_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("949 points") << 949;
        QTest::newRow("950 points") << 950;
        QTest::newRow("1001 points") << 1001;
    }

    void simulatorWaitsForTheTimer()
    {
        QFETCH(int, points);
        DeviceService service;
        {
            FakeClock clock;
            WindowModels models(&service, &clock);
            SweepControl &sweep = models.sweep;
            models.connection.connectSimulator();
            QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !sweep.sweepInFlight(), 5000);
            models.stimulus.onPointsChanged(points);
            sweep.runSweep();
            QTRY_VERIFY_WITH_TIMEOUT(!sweep.sweepInFlight() && sweep.lastRawSweep().size() == points, 5000);
            QCOMPARE(sweep.lastSweepMs(), 1.0 + 0.02 * points);

            // Continuous: the result of the sweep in flight is handed in here,
            // before the simulator's own answer is taken from the event queue.
            sweep.toggleContinuous(true);
            sweep.startSweep();
            const qulonglong id = sweep.expectedSweepId();
            sweep.onSweepFinishedSignal(id, sweep.lastRawSweep(), QString());
            QVERIFY(!sweep.sweepInFlight());
            QCOMPARE(sweep.expectedSweepId(), qulonglong(0));
            clock.advance(nextSweepDelaySimulatorMs - 1);
            QCoreApplication::processEvents();
            QVERIFY(!sweep.sweepInFlight());
            clock.advance(1);
            QVERIFY(sweep.sweepInFlight());
            sweep.toggleContinuous(false);
            QTRY_VERIFY_WITH_TIMEOUT(!sweep.sweepInFlight(), 5000);
        }
        service.shutdown();
    }

    void simulatorLimitsAfterOpen()
    {
        DeviceService service;
        {
            WindowModels models(&service);
            QSignalSpy status(&models, &WindowModels::statusText);
            models.profiles.switchProfile(DeviceKind::Tamsel);
            QCOMPARE(models.stimulus.deviceMaxPoints(), 401);
            models.connection.connectSimulator();
            QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && !models.sweep.sweepInFlight(), 5000);
            // The simulator reports its own limits and runs the Orvane profile.
            QCOMPARE(int(models.profiles.activeFamily()), int(DeviceKind::Orvane));
            QCOMPARE(models.stimulus.deviceMaxPoints(), 1001);
            QCOMPARE(models.stimulus.stimulusLimits().maxMHz(), 6300.0);
            QCOMPARE(shownText(status.first().at(0)), QStringLiteral("Simulator \u00B7 Synthetic DUT"));
            QCOMPARE(models.sweep.lastRawSweep().size(), 201);
        }
        service.shutdown();
    }
    // Built alone: the loop takes "connected" from the connection, not from
    // the service, both when it starts a sweep and when the result comes in.
    void asksTheConnectionAlone_data()
    {
        QTest::addColumn<bool>("connectedAtStart");
        QTest::addColumn<bool>("connectedAtResult");
        QTest::addColumn<int>("taken");
        QTest::newRow("connected throughout") << true << true << 1;
        QTest::newRow("disconnected before the result") << true << false << 0;
        QTest::newRow("service open, window not connected") << false << false << 0;
    }
    void asksTheConnectionAlone()
    {
        QFETCH(bool, connectedAtStart);
        QFETCH(bool, connectedAtResult);
        QFETCH(int, taken);
        ScriptedService scripted;
        QVERIFY(scripted.connectDevice());
        StimulusModel stimulus;
        stimulus.onPointsChanged(101);
        ConnectionStandIn connection;
        FakeClock clock;
        SweepControl sweep(scripted.service.get(), &stimulus, &connection, &clock);
        QSignalSpy status(&sweep, &SweepControl::statusText);
        QSignalSpy continuous(&sweep, &SweepControl::continuousChanged);

        connection.open = connectedAtStart;
        sweep.sweepOnce();
        QCOMPARE(sweep.sweepInFlight(), connectedAtStart);
        connection.open = connectedAtResult;
        if (connectedAtStart) {
            QVERIFY(scripted.waitFinished(1));
            QCoreApplication::sendPostedEvents();
        }
        QVERIFY(!sweep.sweepInFlight());
        QCOMPARE(sweep.sweepSerial(), qint64(taken));
        QCOMPARE(sweep.lastRawSweep().size(), taken ? 101 : 0);

        if (connectedAtResult)
            return;
        sweep.toggleContinuous(true);
        QVERIFY(!sweep.continuousMode());
        QCOMPARE(continuous.last().at(0).toBool(), false);
        QCOMPARE(shownText(status.last().at(0)), QStringLiteral("Not connected"));
    }
};

QTEST_GUILESS_MAIN(TestSweepControl)
#include "tst_sweepcontrol.moc"
