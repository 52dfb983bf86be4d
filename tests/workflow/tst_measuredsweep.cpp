// The measured sweep built alone over a scripted device and a fake clock:
// each sweep published with its corrected form, first to the charts,
// then to the read-outs; corrected once per sweep or correction; published
// again when the correction changes; the repaint throttle's pacing while
// sweeping continuously; a forgotten measurement.
#include "tests/support/fakeclock.h"
#include "tests/support/flatsweep.h"
#include "tests/support/modelstandins.h"
#include "tests/support/scriptedservice.h"
#include "workflow/models/calibrationsession.h"
#include "workflow/models/measuredsweep.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/models/sweepcontrol.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The measured sweep alone, over a sweep loop and a calibration session of
// its own on a scripted device, and a stand-in connection.
struct Rig {
    ScriptedService scripted;
    FakeClock clock;
    StimulusModel stimulus;
    ProfileModel profiles;
    ConnectionStandIn connection;
    SweepControl sweep{scripted.service.get(), &stimulus, &connection, &clock};
    CalibrationSession calibration{scripted.service.get(), &stimulus, &sweep, &connection, &profiles};
    MeasuredSweepModel measured{&sweep, &calibration};

    Rig() { stimulus.onPointsChanged(11); }
    // The device open; the sweeps it is asked for wait, the test finishes them.
    bool open()
    {
        if (!scripted.connectDevice())
            return false;
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
        return true;
    }
    void feed(const QList<SweepPoint> &points)
    {
        if (!sweep.sweepInFlight())
            sweep.startSweep();
        sweep.onSweepFinishedSignal(sweep.expectedSweepId(), points, QString());
    }
    QList<SweepPoint> corrected() const { return calibration.correctedSweep(sweep.lastRawSweep(), true); }
};

bool sameS11(const QList<SweepPoint> &a, const QList<SweepPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].frequency != b[i].frequency || std::abs(a[i].s11 - b[i].s11) > 1e-12)
            return false;
    }
    return true;
}

} // namespace

class TestMeasuredSweep : public QObject {
    Q_OBJECT

private slots:
    // A single sweep: the charts hear of it before the read-outs, both with
    // the raw sweep, its corrected form and the loop's serial and flags.
    void publishedToTheChartsThenTheReadouts()
    {
        Rig rig;
        QVERIFY(rig.open());
        QStringList order;
        QList<MeasuredSweep> values;
        connect(&rig.measured, &MeasuredSweepModel::published, this, [&](const MeasuredSweep &v) {
            order << QStringLiteral("charts");
            values << v;
        });
        connect(&rig.measured, &MeasuredSweepModel::readoutDue, this, [&](const MeasuredSweep &v) {
            order << QStringLiteral("read-outs");
            values << v;
        });
        rig.feed(flatSweep(11, 1e6, 2e6));
        QCOMPARE(order, (QStringList{QStringLiteral("charts"), QStringLiteral("read-outs")}));
        for (const MeasuredSweep &v : values) {
            QVERIFY(v.repaint && v.readout);
            QCOMPARE(v.serial, rig.sweep.sweepSerial());
            QCOMPARE(v.raw.size(), 11);
            QVERIFY(sameS11(v.corrected, rig.corrected()));
            QCOMPARE(v.deviceLines, rig.sweep.sweepInfoLines());
            QCOMPARE(v.twoPort, rig.sweep.lastSweepTwoPort());
        }
    }

    // The corrected sweep is worked out once per sweep or correction: reads
    // in between share it. A change of the correction publishes the same
    // sweep, under its serial, corrected anew.
    void correctedOncePerChange()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(flatSweep(11, 1e6, 2e6));
        const QList<SweepPoint> first = rig.measured.measuredSweep().corrected;
        QVERIFY(rig.measured.measuredSweep().corrected.isSharedWith(first));
        const qint64 serial = rig.measured.measuredSweep().serial;

        QSignalSpy published(&rig.measured, &MeasuredSweepModel::published);
        QSignalSpy memories(&rig.measured, &MeasuredSweepModel::correctionChanged);
        PortCorrection delay;
        delay.s11Delay = 1e-9;
        rig.calibration.portExtension().setCorrection(delay);
        QCOMPARE(memories.count(), 1);
        QCOMPARE(published.count(), 1);
        const MeasuredSweep again = published.last().at(0).value<MeasuredSweep>();
        QCOMPARE(again.serial, serial);
        QVERIFY(again.raw.isSharedWith(rig.sweep.lastRawSweep()));
        QVERIFY(!sameS11(again.corrected, first));
        QVERIFY(sameS11(again.corrected, rig.corrected()));
        QVERIFY(rig.measured.measuredSweep().corrected.isSharedWith(again.corrected));

        // A new sweep is corrected when it is read.
        rig.feed(flatSweep(11, 1e6, 3e6));
        QCOMPARE(rig.measured.measuredSweep().serial, serial + 1);
        QVERIFY(sameS11(rig.measured.measuredSweep().corrected, rig.corrected()));
    }

    // Sweeping continuously, sweeps come faster than the charts redraw: one
    // held back is published when the throttle lets it (a repaint without
    // read-outs 200 ms after the last), yet any read in between has it.
    void continuousPacing()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.clock.advance(400);
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        QSignalSpy published(&rig.measured, &MeasuredSweepModel::published);
        QSignalSpy readouts(&rig.measured, &MeasuredSweepModel::readoutDue);
        rig.feed(flatSweep(11, 1e6, 2e6));
        QCOMPARE(published.count(), 1);
        QCOMPARE(readouts.count(), 1);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        rig.clock.advance(50);
        rig.feed(flatSweep(11, 1e6, 4e6));
        QCOMPARE(published.count(), 1);
        QCOMPARE(rig.measured.measuredSweep().raw.last().frequency, 4e6);
        rig.clock.advance(150);
        QCOMPARE(published.count(), 2);
        const MeasuredSweep caughtUp = published.last().at(0).value<MeasuredSweep>();
        QVERIFY(caughtUp.repaint);
        QVERIFY(!caughtUp.readout);
        QCOMPARE(caughtUp.corrected.last().frequency, 4e6);
        QCOMPARE(readouts.count(), 1);
        // The read-outs catch up at 400 ms.
        rig.clock.advance(200);
        QCOMPARE(readouts.count(), 2);
        QVERIFY(!readouts.last().at(0).value<MeasuredSweep>().repaint);
        rig.sweep.toggleContinuous(false);
    }

    // Another family's settings forget the last measurement: the value is
    // empty, one-port and without device lines.
    void forgottenMeasurement()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.feed(flatSweep(11, 1e6, 2e6));
        QVERIFY(!rig.measured.measuredSweep().corrected.isEmpty());
        rig.sweep.forgetLastMeasurement();
        const MeasuredSweep &v = rig.measured.measuredSweep();
        QVERIFY(v.raw.isEmpty());
        QVERIFY(v.corrected.isEmpty());
        QVERIFY(!v.twoPort);
        QVERIFY(v.deviceLines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMeasuredSweep)
#include "tst_measuredsweep.moc"
