// The sweep loop's arithmetic: the gate, the watchdog interval, the next
// sweep's delay, the repaint throttle and its catch-up, the partial merge and
// the capture change test.
#include "workflow/rules/sweeploop.h"

#include <QtTest>
#include <cmath>

// Checks the loop's decisions as plain functions: each takes its state as arguments and returns an
// answer, so no device, timer or real clock is involved and times are handed in as numbers. Most
// cases are tables, where a slot ending in _data fills the rows and Qt Test runs the slot of the
// same name once per row. The merge and difference tests build their sweeps with one helper, whose
// S11 value marks which sweep a point came from.
Q_DECLARE_METATYPE(SweepGate)

namespace {

QList<SweepPoint> grid(double startHz, double stopHz, int points, double s11 = 0.5)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // A single point sits at the start; without this case the division would be by points - 1
        // = 0.
        p.frequency = points > 1 ? startHz + i * (stopHz - startHz) / (points - 1) : startHz;
        p.s11 = {s11, 0.0};
        out.append(p);
    }
    return out;
}

} // namespace

class TestSweepLoop : public QObject {
    Q_OBJECT

private slots:
    // The rows start from "ready" and change what is needed to reach another outcome. The last
    // column matters for refused rows alone; elsewhere its false is a filler that the test does
    // not read.
    void gate_data()
    {
        QTest::addColumn<bool>("rebuilding");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("serviceConnected");
        QTest::addColumn<bool>("updateMode");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<bool>("inFlight");
        // The enum travels through QVariant like the other columns, which is why it is declared as
        // a metatype at the top, outside the unnamed namespace.
        QTest::addColumn<SweepGate>("gate");
        QTest::addColumn<bool>("notConnectedText");
        //                        rebuild cont  conn  svc   svcC  upd   flash busy
        QTest::newRow("ready") << false << false << true << true << true << false << false << false << SweepGate::Start
                               << false;
        QTest::newRow("in flight") << false << true << true << true << true << false << false << true << SweepGate::Busy
                                   << false;
        // The same rebuild gives two answers: a continuous loop has to ask again or it would stop,
        // while a single sweep is dropped.
        QTest::newRow("rebuilding, continuous")
            << true << true << true << true << true << false << false << false << SweepGate::RetryAfterRebuild << false;
        QTest::newRow("rebuilding, single")
            << true << false << true << true << true << false << false << false << SweepGate::Dropped << false;
        QTest::newRow("no service") << false << false << true << false << false << false << false << false
                                    << SweepGate::Refused << true;
        QTest::newRow("not connected") << false << true << false << true << false << false << false << false
                                       << SweepGate::Refused << true;
        QTest::newRow("bootloader") << false << false << true << true << true << true << false << false
                                    << SweepGate::Refused << true;
        // Flashing refuses the sweep although the device is connected, so a "not connected" text
        // would be untrue here.
        QTest::newRow("flashing") << false << true << true << true << true << false << true << false
                                  << SweepGate::Refused << false;
        // Refused because the window is not connected, yet without the text: that is decided from
        // the service, which here exists, is connected and is not in update mode.
        QTest::newRow("service open, window not")
            << false << false << false << true << true << false << false << false << SweepGate::Refused << false;
    }

    void gate()
    {
        SweepGateInputs in;
        QFETCH(bool, rebuilding);
        QFETCH(bool, continuous);
        QFETCH(bool, connected);
        QFETCH(bool, service);
        QFETCH(bool, serviceConnected);
        QFETCH(bool, updateMode);
        QFETCH(bool, flashing);
        QFETCH(bool, inFlight);
        QFETCH(SweepGate, gate);
        QFETCH(bool, notConnectedText);
        in.chartsRebuilding = rebuilding;
        in.continuous = continuous;
        in.connected = connected;
        in.serviceExists = service;
        in.serviceConnected = serviceConnected;
        in.updateMode = updateMode;
        in.flashing = flashing;
        in.inFlight = inFlight;
        QCOMPARE(sweepGate(in), gate);
        // The text is a question about refusals, so the other outcomes skip it.
        if (gate == SweepGate::Refused)
            QCOMPARE(refusalShowsNotConnected(in), notConnectedText);
    }

    // The interval is 4 x the longer of the last sweep and 50 ms per point and average, plus 10 s.
    // For 101 points: 4 x 5050 + 10000 = 30200 ms; with averaging 4 it is 4 x 20200 + 10000 =
    // 90800 ms.
    void watchdogInterval_data()
    {
        QTest::addColumn<double>("lastMs");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("interval");
        QTest::newRow("101 points, no sweep yet") << 0.0 << 101 << 1 << 30200;
        // 9000 ms measured beats the 5050 ms estimate: 4 x 9000 + 10000 = 46000.
        QTest::newRow("slow last sweep wins") << 9000.0 << 101 << 1 << 46000;
        QTest::newRow("negative last sweep") << -500.0 << 101 << 1 << 30200;
        QTest::newRow("averaging counts") << 0.0 << 101 << 4 << 90800;
        QTest::newRow("at least 10 s") << 0.0 << 0 << 1 << 10000;
        // The formula would give 4 x 65535 x 32 x 50 ms, about 419 million ms, so the cap decides.
        QTest::newRow("at most one hour") << 0.0 << 65535 << 32 << 3600000;
        // The fraction is cut after the multiplication: 4 x 1000.6 + 10000 = 14002.4 becomes
        // 14002. Cutting 1000.6 first would give 14000.
        QTest::newRow("fraction truncated") << 1000.6 << 2 << 1 << 14002;
    }

    void watchdogInterval()
    {
        QFETCH(double, lastMs);
        QFETCH(int, points);
        QFETCH(int, averaging);
        QFETCH(int, interval);
        QCOMPARE(stallWatchdogIntervalMs(lastMs, points, averaging), interval);
    }

    // The limit of 20 ms is inclusive. Rows that must not restart for another reason use 50 ms,
    // well above it, so that the sweep time cannot be what stops them.
    void backToBack_data()
    {
        QTest::addColumn<double>("lastMs");
        QTest::addColumn<bool>("errorFree");
        QTest::addColumn<bool>("points");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<bool>("rebuilding");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("exactly 20 ms") << 20.0 << true << true << false << false << false << false << true;
        QTest::newRow("19.9 ms") << 19.9 << true << true << false << false << false << false << false;
        QTest::newRow("error") << 50.0 << false << true << false << false << false << false << false;
        QTest::newRow("empty") << 50.0 << true << false << false << false << false << false << false;
        QTest::newRow("capture pending") << 50.0 << true << true << true << false << false << false << false;
        QTest::newRow("charts rebuilding") << 50.0 << true << true << false << true << false << false << false;
        QTest::newRow("flashing") << 50.0 << true << true << false << false << true << false << false;
        // The simulator's 1 + 0.02 ms per point is worked out, not waited for.
        QTest::newRow("simulator, 950 points") << 20.0 << true << true << false << false << false << true << false;
        // 1 + 0.02 x 1001 = 21.02 ms is over the limit, so the simulated flag alone prevents the
        // restart.
        QTest::newRow("simulator, 1001 points") << 21.02 << true << true << false << false << false << true << false;
    }

    void backToBack()
    {
        QFETCH(double, lastMs);
        QFETCH(bool, errorFree);
        QFETCH(bool, points);
        QFETCH(bool, capture);
        QFETCH(bool, rebuilding);
        QFETCH(bool, flashing);
        QFETCH(bool, simulated);
        QFETCH(bool, restarts);
        BackToBackInputs in;
        in.continuous = true;
        in.errorFree = errorFree;
        in.hasPoints = points;
        in.capturePending = capture;
        in.chartsRebuilding = rebuilding;
        in.lastSweepMs = lastMs;
        in.deviceOpen = true;
        in.flashing = flashing;
        in.simulated = simulated;
        QCOMPARE(restartsBackToBack(in), restarts);
        // The same inputs outside continuous mode: even the row that restarts must now stay put.
        in.continuous = false;
        QVERIFY(!restartsBackToBack(in));
    }

    // The first flag says the sweep ended without error, the second that the device is simulated.
    // An error takes precedence, so a failed simulator sweep waits 50 ms, not 30.
    void timerDelays()
    {
        QCOMPARE(continuousTimerDelayMs(true, false), 0);
        QCOMPARE(continuousTimerDelayMs(true, true), 30);
        QCOMPARE(continuousTimerDelayMs(false, false), 50);
        QCOMPARE(continuousTimerDelayMs(false, true), 50);
    }

    // Suppression needs both flags and a time that is above zero but not too long: 500 ms
    // qualifies, 800 ms no longer does.
    void partialSuppression()
    {
        QVERIFY(partialRepaintSuppressed(true, true, 500.0));
        QVERIFY(!partialRepaintSuppressed(true, true, 0.0)); // no statistics yet
        QVERIFY(!partialRepaintSuppressed(true, true, 800.0));
        QVERIFY(!partialRepaintSuppressed(false, true, 500.0));
        QVERIFY(!partialRepaintSuppressed(true, false, 500.0));
    }

    // Repaints are at least 200 ms apart and read-outs 400 ms, each judged by its own serial and
    // its own elapsed time. The catch-up is the time left for what is still owed, or -1 when
    // nothing is.
    void repaintPlan_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<qint64>("serial");
        QTest::addColumn<qint64>("painted");
        QTest::addColumn<qint64>("readSerial");
        QTest::addColumn<qint64>("sinceRepaint");
        QTest::addColumn<qint64>("sinceReadout");
        QTest::addColumn<bool>("repaint");
        QTest::addColumn<bool>("readout");
        QTest::addColumn<int>("catchUp");
        QTest::newRow("single mode, nothing new")
            << false << qint64(3) << qint64(3) << qint64(3) << qint64(0) << qint64(0) << true << true << -1;
        QTest::newRow("new sweep, both due")
            << true << qint64(4) << qint64(3) << qint64(3) << qint64(500) << qint64(500) << true << true << -1;
        QTest::newRow("150 ms after a repaint: held, caught up in 50 ms")
            << true << qint64(4) << qint64(3) << qint64(3) << qint64(150) << qint64(500) << false << true << 50;
        // The repaint is due at 250 ms, the read-outs are not: 400 - 250 leaves a catch-up of 150
        // ms.
        QTest::newRow("read-outs wait 400 ms")
            << true << qint64(4) << qint64(3) << qint64(3) << qint64(250) << qint64(250) << true << false << 150;
        QTest::newRow("nothing new in continuous mode")
            << true << qint64(4) << qint64(4) << qint64(4) << qint64(10) << qint64(10) << false << false << -1;
        // The repaint is 10 ms old but its serial is current, so its remaining 190 ms do not
        // count; the read-outs need 400 - 390 = 10 ms.
        QTest::newRow("drawn, read-outs still owed")
            << true << qint64(4) << qint64(4) << qint64(3) << qint64(10) << qint64(390) << false << false << 10;
        // The wall clock stepped back an hour: the charts must not freeze until it catches up.
        QTest::newRow("clock set back") << true << qint64(4) << qint64(3) << qint64(3) << qint64(-3600000)
                                        << qint64(-3600000) << true << true << -1;
    }

    void repaintPlan()
    {
        QFETCH(bool, continuous);
        QFETCH(qint64, serial);
        QFETCH(qint64, painted);
        QFETCH(qint64, readSerial);
        QFETCH(qint64, sinceRepaint);
        QFETCH(qint64, sinceReadout);
        QFETCH(bool, repaint);
        QFETCH(bool, readout);
        QFETCH(int, catchUp);
        const qint64 now = 1000000;
        // Elapsed times become time stamps here. The row with -3600000 gives 1000000 + 3600000 =
        // 4600000, a last repaint that lies in the future.
        const RepaintPlan plan =
            planRepaint(continuous, serial, painted, readSerial, now, now - sinceRepaint, now - sinceReadout);
        QCOMPARE(plan.repaint, repaint);
        QCOMPARE(plan.readout, readout);
        QCOMPARE(plan.catchUpMs, catchUp);
    }

    void mergeIntoCompleteSweep()
    {
        const QList<SweepPoint> complete = grid(1e6, 2e6, 11, 0.1);
        QList<SweepPoint> partial = grid(1e6, 1.3e6, 4, 0.9);
        const QList<SweepPoint> merged = mergePartialSweep(complete, partial, 11, 1e6, 2e6);
        QCOMPARE(merged.size(), 11);
        // The partial covers indexes 0 to 3, so index 3 is new and index 4 keeps the old sweep's
        // value.
        QCOMPARE(merged[3].s11.real(), 0.9);
        QCOMPARE(merged[4].s11.real(), 0.1);

        // Within 1 Hz of the grid still merges; 1.5 Hz off falls back to the partial points.
        partial[2].frequency += 0.9;
        QCOMPARE(mergePartialSweep(complete, partial, 11, 1e6, 2e6).size(), 11);
        // The shifts add up to 0.9 + 0.6 = 1.5 Hz. One point off the grid is enough to give up the
        // whole merge.
        partial[2].frequency += 0.6;
        QCOMPARE(mergePartialSweep(complete, partial, 11, 1e6, 2e6).size(), 4);
    }

    // Each row asks for a grid that the complete sweep of 11 points from 1 to 2 MHz does not have.
    // A start moved by exactly 1 Hz is already too far.
    void mergeNeedsTheRequestedGrid_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("startHz");
        QTest::addColumn<double>("stopHz");
        QTest::newRow("other point count") << 21 << 1e6 << 2e6;
        QTest::newRow("start moved") << 11 << 1e6 + 1.0 << 2e6;
        QTest::newRow("stop moved") << 11 << 1e6 << 2e6 - 2.0;
        QTest::newRow("one point") << 1 << 1e6 << 2e6;
    }

    void mergeNeedsTheRequestedGrid()
    {
        QFETCH(int, points);
        QFETCH(double, startHz);
        QFETCH(double, stopHz);
        const QList<SweepPoint> partial = grid(1e6, 1.3e6, 4, 0.9);
        // Size 4 means the partial came back unmerged; a merge would have 11 points.
        QCOMPARE(mergePartialSweep(grid(1e6, 2e6, 11), partial, points, startHz, stopHz).size(), 4);
        QCOMPARE(mergePartialSweep({}, partial, 11, 1e6, 2e6).size(), 4);
    }

    void difference()
    {
        const QList<SweepPoint> a = grid(1e6, 2e6, 5, 0.5);
        QCOMPARE(sweepDifference(a, a), 0.0);
        QVERIFY(std::isinf(sweepDifference(a, grid(1e6, 2e6, 4))));
        // Two empty sweeps count as infinitely different, not as equal.
        QVERIFY(std::isinf(sweepDifference({}, {})));
        QList<SweepPoint> b = a;
        b[0].s22 = {3.0, 4.0}; // one outlier does not move the median
        b[1].s21 = {0.0, 0.25};
        b[2].s12 = {0.0, 0.25};
        // The point differences are 5 (the length of 3 + 4i), 0.25, 0.25, 0 and 0. Their median is
        // 0.25, where a mean would be 1.1.
        QCOMPARE(sweepDifference(a, b), 0.25);
    }
};

// No GUI is needed, so a core application is enough. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSweepLoop)
#include "tst_sweeploop.moc"
