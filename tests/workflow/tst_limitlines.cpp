// The limit lines and the limit test without a window: pass, fail with a
// count, a one-point line, empty lines, a polar trace tested on its
// magnitude, the "Test trace" list and the editing of the points.
#include "core/traceformat.h"
#include "core/tracemodes.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/modelstandins.h"
#include "workflow/windowmodels.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

// S11 of 11 points from 100 to 200 MHz at -30, -28, …, -10 dB.
QList<SweepPoint> rampSweep()
{
    QList<SweepPoint> out;
    for (int i = 0; i < 11; ++i) {
        SweepPoint p;
        p.frequency = 100e6 + i * 10e6;
        p.s11 = {std::pow(10.0, (-30.0 + 2.0 * i) / 20.0), 0.0};
        p.s21 = {0.5, 0.0};
        out.append(p);
    }
    return out;
}

struct Rig {
    ScriptedService scripted;
    WindowModels models{scripted.service.get()};
    LimitLines &limits = models.limits;

    void setLine(bool upper, const LimitLine &line)
    {
        while (!limits.line(upper).isEmpty())
            limits.onRemoveLimitPoint(upper, 0);
        for (int i = 0; i < line.size(); ++i) {
            limits.onAddLimitPoint(upper);
            limits.onLimitPointFrequencyEdited(upper, i, line[i].frequencyHz / 1e6);
            limits.onLimitPointValueEdited(upper, i, line[i].value);
        }
    }
};

// The limit lines alone, over a stand-in for the measured sweep.
struct AloneRig {
    DisplayModel display;
    StimulusModel stimulus;
    MeasuredSweepStandIn source;
    LimitLines limits{&display, &source, &stimulus};
};

// The ramp 20 dB lower, -50 to -30 dB.
QList<SweepPoint> quietSweep()
{
    QList<SweepPoint> out = rampSweep();
    for (SweepPoint &p : out)
        p.s11 /= 10.0;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(LimitLine)

class TestLimitLines : public QObject {
    Q_OBJECT

private slots:
    void test_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<LimitLine>("upper");
        QTest::addColumn<LimitLine>("lower");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("pass");
        QTest::addColumn<int>("violations");
        const int logmag = TraceFormat::LogMag;
        QTest::newRow("pass") << logmag << LimitLine{{150e6, -5.0}} << LimitLine{{150e6, -35.0}} << true << true << 0;
        QTest::newRow("fail with a count")
            << logmag << LimitLine{{100e6, -15.0}, {200e6, -15.0}} << LimitLine() << true << false << 3;
        QTest::newRow("one point is flat everywhere")
            << logmag << LimitLine{{1e9, -25.0}} << LimitLine() << true << false << 8;
        QTest::newRow("a sloped line tests between its points")
            << logmag << LimitLine{{150e6, -40.0}, {160e6, -40.0}} << LimitLine() << true << false << 2;
        QTest::newRow("lower line") << logmag << LimitLine() << LimitLine{{100e6, -21.0}} << true << false << 5;
        QTest::newRow("both lines empty") << logmag << LimitLine() << LimitLine() << false << true << 0;
        QTest::newRow("polar tested on LOGMAG")
            << int(TraceFormat::Smith) << LimitLine{{100e6, -15.0}} << LimitLine() << true << false << 3;
        QTest::newRow("SWR") << int(TraceFormat::Swr) << LimitLine{{100e6, 1.2}} << LimitLine() << true << false << 6;
    }
    void test()
    {
        QFETCH(int, format);
        QFETCH(LimitLine, upper);
        QFETCH(LimitLine, lower);
        QFETCH(bool, active);
        QFETCH(bool, pass);
        QFETCH(int, violations);
        Rig rig;
        rig.models.display.traces[0].format = format;
        rig.setLine(true, upper);
        rig.setLine(false, lower);
        rig.limits.onLimitTestToggled(true);
        QSignalSpy shown(&rig.limits, &LimitLines::limitDisplayChanged);
        rig.limits.updateTraceReadout(rampSweep());
        QCOMPARE(shown.count(), 1);
        const LimitDisplay d = shown.at(0).at(0).value<LimitDisplay>();
        QCOMPARE(d.active, active);
        QCOMPARE(d.pass, pass);
        QCOMPARE(d.violations, violations);
        QCOMPARE(d.traceNumber, 1);
        QCOMPARE(d.upper.size(), upper.size());
        QCOMPARE(d.lower.size(), lower.size());
        // Off, or without a sweep: a pass with no violations, the lines kept.
        rig.limits.updateTraceReadout({});
        QVERIFY(rig.limits.limitDisplay().pass);
        QCOMPARE(rig.limits.limitDisplay().violations, 0);
        QCOMPARE(rig.limits.limitDisplay().active, active);
        rig.limits.onLimitTestToggled(false);
        QVERIFY(!rig.limits.limitDisplay().active);
        QVERIFY(rig.limits.limitDisplay().pass);
    }

    // Built alone: the test runs on the corrected sweep of a published value
    // that asks for its read-outs, keeps its result over one that asks for a
    // repaint only, and reads the value in force when a line is edited.
    void aloneTestsThePublishedSweep_data()
    {
        QTest::addColumn<double>("upperDb");
        QTest::addColumn<bool>("pass");
        QTest::addColumn<int>("violations");
        QTest::newRow("above the sweep") << -5.0 << true << 0;
        QTest::newRow("through the sweep") << -15.0 << false << 3;
        QTest::newRow("below the sweep") << -31.0 << false << 11;
    }
    void aloneTestsThePublishedSweep()
    {
        QFETCH(double, upperDb);
        QFETCH(bool, pass);
        QFETCH(int, violations);
        AloneRig rig;
        rig.limits.onAddLimitPoint(true);
        rig.limits.onLimitPointValueEdited(true, 0, upperDb);
        rig.limits.onLimitTestToggled(true);
        QSignalSpy shown(&rig.limits, &LimitLines::limitDisplayChanged);
        rig.limits.readOut(rig.source.publish(quietSweep(), rampSweep()));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(rig.limits.limitDisplay().pass, pass);
        QCOMPARE(rig.limits.limitDisplay().violations, violations);
        rig.limits.readOut(rig.source.publish(rampSweep(), quietSweep(), false));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(rig.limits.limitDisplay().violations, violations);
        // An edit tests the sweep in force: the quiet one.
        rig.limits.onLimitPointValueEdited(true, 0, -25.0);
        QVERIFY(rig.limits.limitDisplay().active);
        QVERIFY(rig.limits.limitDisplay().pass);
        QCOMPARE(rig.limits.limitDisplay().violations, 0);
    }

    void testTraceList()
    {
        Rig rig;
        QList<TraceSettings> &traces = rig.models.display.traces;
        QSignalSpy items(&rig.limits, &LimitLines::traceItemsChanged);
        rig.limits.updateTraceReadout();
        // Rectangular traces on a chart: TR1 and TR4 of the defaults.
        QCOMPARE(rig.limits.traceItems(), (QStringList{"TR1 LOGMAG", "TR4 LOGMAG"}));
        QCOMPARE(rig.limits.traceItemData(), (QList<int>{0, 3}));
        QCOMPARE(items.count(), 1);
        rig.limits.updateTraceReadout();
        QCOMPARE(items.count(), 1); // nothing changed

        rig.limits.onLimitTraceChanged(3);
        QCOMPARE(rig.limits.limitTrace(), 3);
        QCOMPARE(rig.limits.limitDisplay().traceNumber, 4);
        // Taken off the charts: the first listed trace takes over.
        traces[3].chart = -1;
        rig.limits.updateTraceReadout();
        QCOMPARE(rig.limits.limitTrace(), 0);
        // A polar trace on a chart stays the test trace, unlisted.
        rig.limits.onLimitTraceChanged(2);
        QCOMPARE(rig.limits.limitTrace(), 2);
        QVERIFY(!rig.limits.traceItemData().contains(2));
        QCOMPARE(rig.limits.valueUnit(), QStringLiteral("dB"));
        // With no trace listed the test trace stays.
        for (TraceSettings &t : traces)
            t.chart = -1;
        rig.limits.onLimitTraceChanged(5);
        QCOMPARE(rig.limits.limitTrace(), 5);
        QVERIFY(rig.limits.traceItems().isEmpty());
        traces[5].format = TraceFormat::Delay;
        QCOMPARE(rig.limits.valueUnit(), QStringLiteral("s"));
    }

    void editPoints()
    {
        Rig rig;
        rig.models.stimulus.setSweepRange(100, 300);
        QSignalSpy rebuilt(&rig.limits, &LimitLines::linesChanged);
        rig.limits.onAddLimitPoint(true);
        QCOMPARE(rig.limits.upperLimit().size(), 1);
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 200e6);
        QCOMPARE(rig.limits.upperLimit()[0].value, 0.0);
        rig.limits.onLimitPointValueEdited(true, 0, -3.5);
        rig.limits.onLimitPointFrequencyEdited(true, 0, 433.92);
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 433.92e6);
        rig.limits.onAddLimitPoint(true);
        QCOMPARE(rig.limits.upperLimit()[1].value, -3.5); // the last value again
        QCOMPARE(rig.limits.upperLimit()[1].frequencyHz, 200e6);
        QCOMPARE(rebuilt.count(), 2);
        // Edits of points that are gone do nothing.
        rig.limits.onLimitPointValueEdited(true, 2, 9.0);
        rig.limits.onLimitPointFrequencyEdited(false, 0, 9.0);
        rig.limits.onRemoveLimitPoint(false, 0);
        QCOMPARE(rebuilt.count(), 2);
        QVERIFY(rig.limits.lowerLimit().isEmpty());
        rig.limits.onRemoveLimitPoint(true, 0);
        QCOMPARE(rig.limits.upperLimit().size(), 1);
        QCOMPARE(rig.limits.upperLimit()[0].value, -3.5);
        QCOMPARE(rebuilt.count(), 3);
        // The list keeps the user's order, not the frequencies'.
        rig.limits.onAddLimitPoint(true);
        rig.limits.onLimitPointFrequencyEdited(true, 1, 50.0);
        QCOMPARE(rig.limits.upperLimit()[1].frequencyHz, 50e6);
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 200e6);
    }

    // The test runs on what the chart draws: through the trace's memory math.
    void testsWhatIsDrawn_data()
    {
        QTest::addColumn<int>("mathMode");
        QTest::addColumn<int>("violations");
        QTest::newRow("data") << int(MemoryMath::None) << 11;
        // Within 0.001 dB of its memory: inside ±1 dB, although S11 is not.
        QTest::newRow("data / memory") << int(MemoryMath::DividedByMemory) << 0;
        // 0 to 20 dB above the first point.
        QTest::newRow("normalize") << int(MemoryMath::MinusFirst) << 10;
    }
    void testsWhatIsDrawn()
    {
        QFETCH(int, mathMode);
        QFETCH(int, violations);
        Rig rig;
        QList<SweepPoint> memory = rampSweep();
        for (SweepPoint &p : memory)
            p.s11 *= 1.0001;
        rig.models.display.storeMemory(0, memory);
        rig.models.display.setMemorySlot(0);
        rig.models.display.setMemoryMath(mathMode);
        rig.setLine(true, {{150e6, 1.0}});
        rig.setLine(false, {{150e6, -1.0}});
        rig.limits.onLimitTestToggled(true);
        rig.limits.updateTraceReadout(rampSweep());
        QCOMPARE(rig.limits.limitDisplay().violations, violations);
        QCOMPARE(rig.limits.limitDisplay().pass, violations == 0);
        QVERIFY(rig.limits.limitDisplay().note.isEmpty());
    }

    // Lines carry the unit they were entered in: a trace that reads in
    // another unit is not tested, and the badge says why.
    void unitsMustMatch_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("violations");
        QTest::newRow("LOGMAG") << int(TraceFormat::LogMag) << QString() << 5;
        QTest::newRow("GAIN is in dB too") << int(TraceFormat::Gain) << QString() << 5;
        QTest::newRow("SMITH on its magnitude") << int(TraceFormat::Smith) << QString() << 5;
        QTest::newRow("PHASE") << int(TraceFormat::Phase) << QStringLiteral("Limits in dB, trace in \u00B0: not tested")
                               << 0;
        QTest::newRow("SWR") << int(TraceFormat::Swr) << QStringLiteral("Limits in dB, trace in SWR: not tested") << 0;
        QTest::newRow("DELAY") << int(TraceFormat::Delay) << QStringLiteral("Limits in dB, trace in s: not tested")
                               << 0;
    }
    void unitsMustMatch()
    {
        QFETCH(int, format);
        QFETCH(QString, note);
        QFETCH(int, violations);
        Rig rig;
        rig.setLine(false, {{100e6, -21.0}});
        QCOMPARE(rig.limits.linesUnit(), QStringLiteral("dB"));
        rig.limits.onLimitTestToggled(true);
        rig.models.display.setTraceFormat(0, format);
        rig.limits.updateTraceReadout(rampSweep());
        const LimitDisplay &d = rig.limits.limitDisplay();
        QCOMPARE(uiTrText(d.note), note);
        QCOMPARE(d.active, true);
        QCOMPARE(d.violations, violations);
        QCOMPARE(d.pass, violations == 0);
        QCOMPARE(rig.limits.valueUnit(), QStringLiteral("dB")); // the editors keep the lines' unit
        // The lines apply again when the format comes back.
        rig.models.display.setTraceFormat(0, TraceFormat::LogMag);
        rig.limits.updateTraceReadout(rampSweep());
        QVERIFY(rig.limits.limitDisplay().note.isEmpty());
        QCOMPARE(rig.limits.limitDisplay().violations, 5);
    }

    // Emptied lines forget their unit; the next point takes the trace's.
    void unitFollowsTheFirstPoint()
    {
        Rig rig;
        rig.setLine(true, {{100e6, -3.0}});
        rig.models.display.setTraceFormat(0, TraceFormat::Swr);
        QCOMPARE(rig.limits.linesUnit(), QStringLiteral("dB"));
        rig.limits.onRemoveLimitPoint(true, 0);
        QVERIFY(rig.limits.linesUnit().isEmpty());
        QCOMPARE(rig.limits.valueUnit(), QString()); // SWR has no unit to show
        rig.limits.onAddLimitPoint(false);
        QCOMPARE(rig.limits.linesUnit(), QStringLiteral("SWR"));
        rig.limits.onLimitTestToggled(true);
        rig.limits.updateTraceReadout(rampSweep());
        QVERIFY(rig.limits.limitDisplay().note.isEmpty());
        // A profile from before units: its lines are the tested trace's.
        rig.limits.setLimits(true, 0, {{100e6, 2.0}}, {});
        QCOMPARE(rig.limits.linesUnit(), QStringLiteral("SWR"));
        rig.limits.setLimits(true, 0, {{100e6, 2.0}}, {}, QStringLiteral("dB"));
        QCOMPARE(rig.limits.linesUnit(), QStringLiteral("dB"));
        rig.limits.setLimits(true, 0, {}, {}, QStringLiteral("dB"));
        QVERIFY(rig.limits.linesUnit().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLimitLines)
#include "tst_limitlines.moc"
