/*
 * Runs a device service's sweep path against a scripted driver and checks what comes back. Each
 * test sets up the script, connects, starts a sweep either blocking through sweep() or queued
 * through requestSweep(), then compares three views: the returned points, the calls the driver
 * recorded, and the events the service emitted. Script and service live together in one rig that
 * is rebuilt for every data row, so changed script fields don't leak into the next case. Queued
 * sweeps report through events, so those tests wait for a finish before reading results.
 */
#include "devices/deviceservice.h"
#include "tests/support/scriptedservice.h"

#include <QProcess>
#include <QtTest>
#include <cmath>

namespace {

// The default range spans three decades, 1 MHz to 1 GHz, and the expected segment counts and
// frequencies in the logarithmic tests are worked out from it. The CW frequency, averaging and raw
// flag are not set here; tests that need them assign them afterwards.
SweepRequest request(int points, int mode = SweepLinear, double start = 1e6, double stop = 1e9)
{
    SweepRequest r;
    r.startHz = start;
    r.stopHz = stop;
    r.points = points;
    r.mode = mode;
    return r;
}

// The negated comparison makes NaN fail: any comparison with NaN is false, so testing for "less or
// equal" instead would let it through. Lists of zero or one point count as increasing.
bool strictlyIncreasing(const QList<SweepPoint> &points)
{
    for (qsizetype i = 1; i < points.size(); ++i)
        if (!(points.at(i).frequency > points.at(i - 1).frequency))
            return false;
    return true;
}

const QString GridError = QStringLiteral("Sweep returned an invalid or inconsistent frequency grid.");

} // namespace

class TestDeviceSweep : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedService> rig;

private slots:
    // Qt Test calls this before every data row, not once per test function, so each row starts
    // with a new script and no recorded calls. Tests that need another point limit overwrite this
    // one before they connect.
    void init()
    {
        rig = std::make_unique<ScriptedService>();
        rig->script->maxPoints = 1001;
    }

    void cleanup()
    {
        // Checked after every row, whatever the row was about, so a driver call counted here fails
        // the test that caused it. It has to come before the reset, because the script is reached
        // through the rig.
        if (rig)
            QCOMPARE(rig->script->offWorkerCalls.load(), 0);
        rig.reset();
    }

    void pointCountIsClamped_data()
    {
        // The lower bound of two points wins over the device limit: a device limited to 1 point,
        // asked for 50, still sweeps 2. CW requests follow the same bounds, so 0 points become 2
        // and 5000 become 401.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("swept");
        QTest::newRow("1 point sweeps 2") << int(SweepLinear) << 401 << 1 << 2;
        QTest::newRow("5000 on 401") << int(SweepLinear) << 401 << 5000 << 401;
        QTest::newRow("device of 1 point still gets 2") << int(SweepLinear) << 1 << 50 << 2;
        QTest::newRow("cw as requested") << int(SweepCw) << 401 << 7 << 7;
        QTest::newRow("cw above the device limit") << int(SweepCw) << 401 << 5000 << 401;
        QTest::newRow("cw of no points") << int(SweepCw) << 401 << 0 << 2;
    }

    void pointCountIsClamped()
    {
        QFETCH(int, mode);
        QFETCH(int, maxPoints);
        QFETCH(int, requested);
        QFETCH(int, swept);
        rig->script->maxPoints = maxPoints;
        QVERIFY(rig->connectDevice());
        SweepRequest r = request(requested, mode);
        r.cwHz = 5e8;
        QString error;
        const QList<SweepPoint> points = rig->service->sweep(r, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(points.size(), swept);
        // The clamped count must reach the driver, in a single call. Trimming the returned list
        // alone would pass the size check above but fail here.
        const auto calls = rig->script->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().points, swept);
        // In CW mode both ends of the driver's range collapse to cwHz, although the request still
        // carries the default start and stop.
        QCOMPARE(calls.first().startHz, mode == SweepCw ? 5e8 : 1e6);
        QCOMPARE(calls.first().stopHz, mode == SweepCw ? 5e8 : 1e9);
    }

    void logarithmicSegments_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("segments");
        // Neighbouring segments share their border point, so a segment of n points advances the
        // grid by n - 1. For 1001 points, 8 segments of 33 and 24 of 32 advance 8 × 32 + 24 × 31 =
        // 1000 steps. For 25 points, two segments of 13 give 12 + 12 = 24.
        QList<int> thousand(8, 33);
        thousand += QList<int>(24, 32);
        QTest::newRow("7") << 7 << QList<int>{7};
        QTest::newRow("25") << 25 << QList<int>{13, 13};
        QTest::newRow("101") << 101 << QList<int>(10, 11);
        QTest::newRow("1001") << 1001 << thousand;
    }

    void logarithmicSegments()
    {
        QFETCH(int, points);
        QFETCH(QList<int>, segments);
        QVERIFY(rig->connectDevice());
        const double start = 1e6, stop = 1e9;
        QString error;
        const QList<SweepPoint> result = rig->service->sweep(request(points, SweepLogarithmic, start, stop), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto calls = rig->script->calls();
        QCOMPARE(calls.size(), segments.size());
        // k0 is the index in the whole logarithmic grid at which segment j starts. With 25 points
        // the second segment starts at k0 = 12, at 1e6 × 1000^(12/24), about 31.6 MHz.
        int k0 = 0;
        for (int j = 0; j < calls.size(); ++j) {
            QCOMPARE(calls.at(j).points, segments.at(j));
            QCOMPARE(calls.at(j).startHz, start * std::pow(stop / start, double(k0) / (points - 1)));
            if (j > 0)
                QCOMPARE(calls.at(j).startHz, calls.at(j - 1).stopHz); // neighbours share a point
            k0 += segments.at(j) - 1;
        }
        // Together with the size check below, this shows that the shared border points appear once
        // in the result: 13 + 13 swept points yield 25.
        QCOMPARE(k0, points - 1);
        QCOMPARE(result.size(), points);
        QVERIFY(strictlyIncreasing(result));
        QCOMPARE(result.first().frequency, start);
        // The last frequency is compared by ratio, since a stop value reached through powers may
        // differ from 1e9 by rounding.
        QVERIFY(std::abs(result.last().frequency / stop - 1.0) < 1e-12);
    }

    // A start of zero has no finite stop/start ratio, so the sweep can't be split by decades. It
    // is expected to reach the driver as one call with all 101 points. The null error pointer is
    // also a valid argument here.
    void logarithmicFromZeroIsLinear()
    {
        QVERIFY(rig->connectDevice());
        QCOMPARE(rig->service->sweep(request(101, SweepLogarithmic, 0.0, 1e9), nullptr).size(), 101);
        const auto calls = rig->script->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().startHz, 0.0);
        QCOMPARE(calls.first().points, 101);
    }

    void averaging_data()
    {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("calls");
        QTest::addColumn<double>("firstS11");
        QTest::addColumn<double>("lastS11");
        // The expected values show that the real part of s11 follows the number of the driver
        // call. Four passes give (1 + 2 + 3 + 4) / 4 = 2.5. In the logarithmic row the first
        // segment is swept by calls 1 and 3, mean 2, and the last by calls 2 and 4, mean 3.
        QTest::newRow("4 passes") << 4 << int(SweepLinear) << 11 << 4 << 2.5 << 2.5;
        QTest::newRow("0 is one pass") << 0 << int(SweepLinear) << 11 << 1 << 1.0 << 1.0;
        QTest::newRow("1 is one pass") << 1 << int(SweepLinear) << 11 << 1 << 1.0 << 1.0;
        // Passes of two segments each: calls 1, 2 then 3, 4.
        QTest::newRow("log, 2 passes") << 2 << int(SweepLogarithmic) << 25 << 4 << 2.0 << 3.0;
    }

    void averaging()
    {
        QFETCH(int, averaging);
        QFETCH(int, mode);
        QFETCH(int, points);
        QFETCH(int, calls);
        QFETCH(double, firstS11);
        QFETCH(double, lastS11);
        // A shift below the 1 Hz that gridValidation accepts, so the passes are still averaged,
        // yet large enough to show up in the first frequency if it were averaged or taken from a
        // later pass.
        rig->script->gridShiftHz = 0.75;
        QVERIFY(rig->connectDevice());
        SweepRequest r = request(points, mode);
        r.averaging = averaging;
        QString error;
        const QList<SweepPoint> result = rig->service->sweep(r, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rig->script->callCount(), calls);
        QCOMPARE(result.size(), points);
        QCOMPARE(result.first().s11, std::complex<double>(firstS11, 0.5));
        QCOMPARE(result.last().s11, std::complex<double>(lastS11, 0.5));
        // The frequencies are those of the first pass.
        QCOMPARE(result.first().frequency, 1e6);
    }

    void gridValidation_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<double>("shiftHz");
        QTest::addColumn<bool>("accepted");
        // The limit between passes is inclusive: 1.0 Hz off is accepted, 1.5 Hz is not. The NaN
        // row matters because a test such as "difference greater than 1" is false for NaN and
        // would accept the grid.
        QTest::newRow("second pass 1.0 Hz off") << int(DeviceScript::NoFailure) << 1.0 << true;
        QTest::newRow("second pass 1.5 Hz off") << int(DeviceScript::NoFailure) << 1.5 << false;
        QTest::newRow("repeated frequency") << int(DeviceScript::BadGrid) << 0.0 << false;
        QTest::newRow("not a number") << int(DeviceScript::NoFailure) << qQNaN() << false;
    }

    void gridValidation()
    {
        QFETCH(int, failure);
        QFETCH(double, shiftHz);
        QFETCH(bool, accepted);
        rig->script->failure = failure;
        rig->script->gridShiftHz = shiftHz;
        QVERIFY(rig->connectDevice());
        SweepRequest r = request(11);
        r.averaging = 2;
        QString error;
        const QList<SweepPoint> result = rig->service->sweep(r, &error);
        QCOMPARE(result.isEmpty(), !accepted);
        QCOMPARE(error, accepted ? QString() : GridError);
        // A rejected grid costs the result, not the connection.
        QVERIFY(rig->service->isConnected());
    }

    void queuedFailures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("lost");
        // What separates loss from a plain failure here is partly the amount of data: 0 of 101
        // points drops the device, while 100 of 101 or a bad grid only fails the sweep. An error
        // that comes with data still counts as a loss.
        QTest::newRow("time-out") << int(DeviceScript::ErrorNoData) << "Timeout: received 0 of 32 bytes" << true;
        QTest::newRow("error with data") << int(DeviceScript::ErrorWithData) << "Bad checksum in record 3" << true;
        QTest::newRow("no points") << int(DeviceScript::NoPoints) << "Sweep returned 0 of 101 points." << true;
        QTest::newRow("short") << int(DeviceScript::ShortResult) << "Sweep returned 100 of 101 points." << false;
        QTest::newRow("bad grid") << int(DeviceScript::BadGrid) << GridError << false;
    }

    void queuedFailures()
    {
        QFETCH(int, failure);
        QFETCH(QString, error);
        QFETCH(bool, lost);
        QVERIFY(rig->connectDevice());
        rig->script->failure = failure;
        const qulonglong id = rig->service->nextSweepId();
        rig->service->requestSweep(request(101), id);
        QVERIFY(rig->waitFinished(1));
        const auto finished = rig->events->finished().first();
        QCOMPARE(finished.id, id);
        QVERIFY(finished.points.isEmpty());
        QCOMPARE(finished.error, error);
        QCOMPARE(rig->service->isConnected(), !lost);
        if (lost) {
            // The loss must be announced before the sweep finishes, so a receiver handling the
            // finish already knows that the device is gone.
            QCOMPARE(rig->events->order(), (QStringList{"opened", "deviceLost", "sweepFinished"}));
            QCOMPARE(rig->events->lost().first().reason, QStringLiteral("device stopped answering"));
        } else {
            QVERIFY(rig->events->lost().isEmpty());
        }
    }

    void blockingFailures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reason");
        // An empty reason doubles as the flag for "still connected". The same time-out that drops
        // the device in queuedFailures leaves it connected when the sweep is blocking; only the
        // unplugged case is a loss here.
        QTest::newRow("time-out is not a loss") << int(DeviceScript::ErrorNoData) << QString();
        QTest::newRow("unplugged") << int(DeviceScript::Unplugged) << QStringLiteral("cable unplugged?");
    }

    void blockingFailures()
    {
        QFETCH(int, failure);
        QFETCH(QString, reason);
        QVERIFY(rig->connectDevice());
        rig->script->failure = failure;
        QString error;
        QVERIFY(rig->service->sweep(request(11), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Timeout: received 0 of 32 bytes"));
        QCOMPARE(rig->service->isConnected(), reason.isEmpty());
        if (!reason.isEmpty()) {
            // The loss event may arrive after sweep() has returned, so it is polled for rather
            // than read at once.
            QTRY_COMPARE(rig->events->lost().size(), 1);
            QCOMPARE(rig->events->lost().first().reason, reason);
        }
    }

    void refusedRequests_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("cw");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("The sweep range is not a valid frequency range.");
        QTest::newRow("start not a number") << int(SweepLinear) << qQNaN() << 0.0 << invalid;
        // The start is valid in this row, so the refusal has to come from checking cwHz, the
        // frequency a CW sweep really uses.
        QTest::newRow("cw infinite") << int(SweepCw) << 1e6 << qInf() << invalid;
        QTest::newRow("negative start") << int(SweepLinear) << -5.0 << 0.0 << invalid;
    }

    void refusedRequests()
    {
        QFETCH(int, mode);
        QFETCH(double, start);
        QFETCH(double, cw);
        QFETCH(QString, error);
        QVERIFY(rig->connectDevice());
        SweepRequest r = request(11, mode, start);
        r.cwHz = cw;
        rig->service->requestSweep(r, rig->service->nextSweepId());
        QVERIFY(rig->waitFinished(1));
        QCOMPARE(rig->events->finished().first().error, error);
        // A refused request still produces a finish event with its error, but must not touch the
        // driver or the connection.
        QCOMPARE(rig->script->callCount(), 0);
        QVERIFY(rig->events->lost().isEmpty());
        QVERIFY(rig->service->isConnected());
    }

    void familyRangeCheckRefuses()
    {
        QVERIFY(rig->connectDevice());
        rig->family->refuseRanges = true;
        const qulonglong id = rig->service->nextSweepId();
        rig->service->requestSweep(request(25, SweepLogarithmic), id);
        QVERIFY(rig->waitFinished(1));
        // The message names the first segment rather than the whole request: 25 points split into
        // 13 + 13, and the first ends at 1e6 × 1000^(12/24) = 3.16228e+07 Hz. The check therefore
        // works on driver ranges, before any driver call.
        QCOMPARE(rig->events->finished().first().error, QStringLiteral("Range 1e+06-3.16228e+07 (13) refused"));
        QCOMPARE(rig->script->callCount(), 0);
        QVERIFY(rig->service->isConnected());
        QVERIFY(rig->events->lost().isEmpty());
    }

    void firmwareUpdateModeRefuses()
    {
        // A limit of zero points is what puts the connected device into update mode in this test.
        // Connecting succeeds, and only sweeping is refused.
        rig->script->maxPoints = 0;
        QVERIFY(rig->connectDevice());
        QVERIFY(rig->service->isInUpdateMode());
        QString error;
        QVERIFY(rig->service->sweep(request(11), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("The connected device is in firmware update mode."));
        QCOMPARE(rig->script->callCount(), 0);
    }

    void deviceCalibrationIsSentOnChange()
    {
        QVERIFY(rig->connectDevice());
        rig->service->setUseDeviceCalibration(true);
        SweepRequest raw = request(11);
        raw.raw = true;
        rig->service->sweep(request(11), nullptr);
        rig->service->sweep(request(11), nullptr);
        rig->service->sweep(raw, nullptr);
        rig->service->sweep(raw, nullptr);
        // Four sweeps, two transmissions: the option is sent when its effective value changes. A
        // raw request turns it off even though the service has it enabled.
        QCOMPARE(rig->family->calibrationCalls(), (QList<bool>{true, false}));
        // A new connection sends the option again.
        rig->service->disconnectDevice();
        QVERIFY(rig->connectDevice());
        rig->service->sweep(raw, nullptr);
        // The last value sent before disconnecting was already false, so the third entry proves
        // that the remembered value doesn't outlive the connection.
        QCOMPARE(rig->family->calibrationCalls(), (QList<bool>{true, false, false}));
    }

    void partialResults_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("chunk");
        QTest::newRow("linear") << int(SweepLinear) << 25;
        QTest::newRow("logarithmic") << int(SweepLogarithmic) << 8;
    }

    void partialResults()
    {
        QFETCH(int, mode);
        QFETCH(int, chunk);
        QVERIFY(rig->connectDevice());
        // The scripted sweep has to run long enough for at least two partials. Linear mode
        // delivers 1001 points in 41 chunks; logarithmic mode has 32 short segments, hence smaller
        // chunks and a shorter delay.
        rig->script->chunkPoints = chunk;
        rig->script->chunkDelayMs = mode == SweepLinear ? 12 : 4;
        const qint64 requestedAt = rig->events->sinceStartMs();
        const qulonglong id = rig->service->nextSweepId();
        rig->service->requestSweep(request(1001, mode), id);
        QVERIFY(rig->waitFinished(1, 20000));
        const QList<SweepPoint> full = rig->events->finished().first().points;
        QCOMPARE(full.size(), 1001);
        const auto partials = rig->events->partials();
        // The child process started by partialsSwitchedOffByEnvironment takes this branch, where
        // the same sweep must finish in full without any partial.
        if (qEnvironmentVariableIsSet("PELORIX_NO_PARTIAL")) {
            QVERIFY(partials.isEmpty());
            return;
        }
        QVERIFY2(partials.size() >= 2, qPrintable(QString::number(partials.size())));
        QVERIFY(partials.first().emittedMs - requestedAt >= DeviceService::PartialIntervalMs);
        // Partials are growing prefixes of the final list, not separate pieces: each is longer
        // than the one before, shorter than the full result, and ends on the frequency found at
        // the same index there.
        qsizetype previous = 0;
        for (int i = 0; i < partials.size(); ++i) {
            const auto &p = partials.at(i);
            QCOMPARE(p.id, id);
            QVERIFY(p.points.size() > previous);
            QVERIFY(p.points.size() < full.size());
            QCOMPARE(p.points.first().frequency, full.first().frequency);
            QCOMPARE(p.points.last().frequency, full.at(p.points.size() - 1).frequency);
            if (i > 0)
                QVERIFY(p.emittedMs - partials.at(i - 1).emittedMs >= DeviceService::PartialIntervalMs);
            previous = p.points.size();
        }
    }

    void partialsSwitchedOffByEnvironment()
    {
        if (qEnvironmentVariableIsSet("PELORIX_NO_PARTIAL"))
            QSKIP("already the child run");
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread checker cannot follow a child process");
#endif
        // The variable is set for a second run of this executable, limited to the linear row of
        // partialResults, so the environment of the current process stays unchanged. A Qt Test
        // program exits with 0 when nothing failed.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELORIX_NO_PARTIAL"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("partialResults:linear")});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }

    void noPartials_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<int>("averaging");
        QTest::newRow("averaging") << false << 2;
        QTest::newRow("blocking sweep") << true << 1;
    }

    void noPartials()
    {
        QFETCH(bool, blocking);
        QFETCH(int, averaging);
        QVERIFY(rig->connectDevice());
        rig->script->chunkPoints = 10;
        rig->script->chunkDelayMs = 8;
        SweepRequest r = request(301);
        r.averaging = averaging;
        if (blocking) {
            QCOMPARE(rig->service->sweep(r, nullptr).size(), 301);
        } else {
            rig->service->requestSweep(r, rig->service->nextSweepId());
            QVERIFY(rig->waitFinished(1, 20000));
        }
        // The sweep is slow enough to have produced partials, so late events get time to arrive
        // before their absence is checked.
        rig->events->settle();
        QVERIFY(rig->events->partials().isEmpty());
    }

    void queuedSweepIsSuperseded()
    {
        QVERIFY(rig->connectDevice());
        rig->script->failure = DeviceScript::Block;
        rig->script->failFromCall = 0;
        rig->script->ignoreCancel = true;
        const qulonglong first = rig->service->nextSweepId();
        rig->service->requestSweep(request(11), first);
        // The first sweep must be inside the driver before the others are queued. Otherwise it
        // could be superseded while still waiting, and the count of two driver calls would not
        // hold.
        QTRY_VERIFY(rig->script->inSweep.load());
        const qulonglong second = rig->service->nextSweepId();
        rig->service->requestSweep(request(11), second);
        const qulonglong third = rig->service->nextSweepId();
        rig->service->requestSweep(request(11), third);
        // The failure is cleared before the block is released; in the other order the third sweep
        // could start while Block is still set.
        rig->script->failure = DeviceScript::NoFailure;
        rig->script->unblock = true;
        QVERIFY(rig->waitFinished(1));
        rig->events->settle();
        // Superseded sweeps end silently: neither the first, which ran, nor the second, which
        // never started, reports a finish.
        QCOMPARE(rig->events->finished().size(), 1);
        QCOMPARE(rig->events->finished().first().id, third);
        QCOMPARE(rig->events->finished().first().points.size(), 11);
        QCOMPARE(rig->script->callCount(), 2); // the second never reached the driver
        QVERIFY(rig->events->lost().isEmpty());
    }

    void streamingSweepIsSuperseded()
    {
        QVERIFY(rig->connectDevice());
        rig->script->chunkPoints = 10;
        rig->script->chunkDelayMs = 5;
        const qulonglong first = rig->service->nextSweepId();
        rig->service->requestSweep(request(1001), first);
        QTRY_VERIFY(rig->script->inSweep.load());
        const qulonglong second = rig->service->nextSweepId();
        rig->service->requestSweep(request(101), second);
        QVERIFY(rig->waitFinished(1, 20000));
        rig->events->settle();
        QCOMPARE(rig->events->finished().size(), 1);
        QCOMPARE(rig->events->finished().first().id, second);
        // Unlike the blocked case above, the running sweep reacts to cancellation and is stopped
        // partway. That must not be mistaken for a device loss.
        QCOMPARE(rig->script->cancelled.load(), 1);
        // Partials of the first sweep may have gone out before the second replaced it, so either
        // id is acceptable.
        for (const auto &p : rig->events->partials())
            QVERIFY(p.id == first || p.id == second);
        QVERIFY(rig->events->lost().isEmpty());
        QVERIFY(rig->service->isConnected());
    }
};

// Creates a QCoreApplication without GUI, enough for events and for applicationFilePath(). The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDeviceSweep)
#include "tst_devicesweep.moc"
