// A standard capture on its own, over a scripted device and a stand-in sweep
// loop: it hands the loop a raw single sweep of the stimulus, takes the
// loop's result only when it is the capture's own, whole and changed, and
// leaves the loop when it goes.
#include "tests/support/modelstandins.h"
#include "tests/support/scriptedservice.h"
#include "workflow/models/calibrationcapture.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/calibrationrules.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QList<SweepPoint> sweepOver(const SweepRequest &r, int points, std::complex<double> s11)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // The step comes from the requested count, not from the points produced. A short sweep
        // thus keeps the right grid and merely ends early: with 11 requested and 10 made, it stops
        // one step below stopHz. The qMax keeps a one-point request from dividing by zero.
        p.frequency = r.startHz + i * (r.stopHz - r.startHz) / qMax(r.points - 1, 1);
        p.s11 = s11;
        out.append(p);
    }
    return out;
}

} // namespace

class TestCalibrationCapture : public QObject {
    Q_OBJECT

private slots:
    void queuesARawSweepThroughTheLoop()
    {
        ScriptedService scripted;
        QVERIFY(scripted.connectDevice());
        StimulusModel stimulus;
        SweepLoopStandIn loop;
        // One point is enough to see below that the capture remembers the sweep from before it.
        loop.raw = {SweepPoint()};
        {
            CalibrationCapture capture(scripted.service.get(), &stimulus, &loop);
            QCOMPARE(loop.handler, static_cast<CaptureHandler *>(&capture));
            capture.measureStandard(StandardKind::Open);
            QCOMPARE(loop.requests.size(), 1);
            const SweepRequest &r = loop.requests.first();
            QVERIFY(r.raw);
            QVERIFY(!r.continuous);
            QCOMPARE(r.points, stimulus.points());
            QCOMPARE(capture.captureSweepId(), loop.lastId);
            QVERIFY(capture.capturePending());
            QCOMPARE(capture.sweepBeforeCapture().size(), 1);
        }
        // The capture went out of scope with its block and must have taken itself off the loop,
        // which would otherwise call a destroyed object.
        QVERIFY(!loop.handler);
    }

    void takesOnlyItsOwnWholeChangedSweep_data()
    {
        QTest::addColumn<int>("idOffset");
        QTest::addColumn<int>("missingPoints");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sameAsBefore");
        QTest::addColumn<QString>("status");
        QTest::newRow("its own sweep") << 0 << 0 << QString() << false << QString();
        QTest::newRow("another sweep") << -1 << 0 << QString() << false << "Capture sweep identity did not match.";
        QTest::newRow("failed") << 0 << 0 << "timed out" << false << "Standard capture failed: timed out";
        QTest::newRow("short") << 0 << 1 << QString() << false << "Capture sweep returned an incomplete trace.";
        QTest::newRow("unchanged") << 0 << 0 << QString() << true
                                   << "Capture sweep did not change after the standard was selected.";
    }
    void takesOnlyItsOwnWholeChangedSweep()
    {
        QFETCH(int, idOffset);
        QFETCH(int, missingPoints);
        QFETCH(QString, error);
        QFETCH(bool, sameAsBefore);
        QFETCH(QString, status);

        ScriptedService scripted;
        QVERIFY(scripted.connectDevice());
        StimulusModel stimulus;
        SweepLoopStandIn loop;
        // The earlier sweep lies on the same grid as the result and differs only in S11, 0.1
        // against 0.7. In the "unchanged" row both are 0.1, so the two are equal point for point.
        loop.raw = sweepOver(stimulus.makeSweepRequest(false), stimulus.points(), {0.1, 0.0});
        CalibrationCapture capture(scripted.service.get(), &stimulus, &loop);
        QSignalSpy said(&capture, &CalibrationCapture::statusText);
        capture.measureStandard(StandardKind::Open);
        QCOMPARE(loop.requests.size(), 1);
        const SweepRequest &r = loop.requests.first();
        const QList<SweepPoint> result =
            sweepOver(r, r.points - missingPoints, sameAsBefore ? std::complex<double>(0.1, 0.0) : 0.7);

        loop.handler->checkCaptureSweep(capture.captureSweepId() + idOffset, result, error);

        // A refused result ends the capture just as an accepted one does, even when the id belongs
        // to another sweep.
        QVERIFY(!capture.capturePending());
        QCOMPARE(said.isEmpty() ? QString() : said.last().at(0).toString(), status);
        const bool staged = status.isEmpty();
        // Whatever the reason for refusing it, nothing of the sweep may reach the slot.
        QCOMPARE(capture.calSlot().open.size(), staged ? r.points : 0);
        if (staged)
            QCOMPARE(capture.calSlot().open.first(), std::complex<double>(0.7, 0.0));
    }
};

QTEST_GUILESS_MAIN(TestCalibrationCapture)
#include "tst_calibrationcapture.moc"
