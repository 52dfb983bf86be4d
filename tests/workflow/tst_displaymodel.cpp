// Trace, memory and display editing without a window: the format lists per
// S-parameter and the scale a replaced format brings, the S-parameters of a
// one-direction device, the chart choices a smaller layout keeps, the scale
// editors' guard, memories and their math mode, colours through the prompts,
// and reference files: import, its failures, the cap of four and the choice
// by file name.
#include "core/traceformat.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/shownstatus.h"
#include "workflow/models/displaymodel.h"
#include "workflow/rules/displayrules.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Frequencies start at 1 MHz and step by 1 MHz, and only s11 is filled in. The number of points is
// what later tells one stored sweep from another.
QList<SweepPoint> sweepOf(int points, double s11 = 0.5)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = 1e6 * (i + 1);
        p.s11 = {s11, 0.0};
        out.append(p);
    }
    return out;
}

// Returns an empty path if the file cannot be opened or is written short, so a failed setup never
// passes as a usable file. The QFile closes and flushes as it goes out of scope, so the caller can
// read the bytes at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A one-port Touchstone text: one option line, then two points as real and imaginary pairs. The
// import of it therefore has to give a sweep of two points.
const QByteArray oneLine = "# MHz S RI R 50\n1 0.5 0\n2 0.4 0.1\n";

} // namespace

// Slots that need a model build their own, so no trace, memory or reference passes from one to the
// next. Signals are counted right after the call with no event loop between, so the model has to
// emit them before its setters return.
class TestDisplayModel : public QObject {
    Q_OBJECT

private slots:
    // The rows name what is left out, not what is offered. The parameter index runs S11, S21, S12,
    // S22 from 0 to 3, so the two reflections are the outer values and the two transmissions the
    // inner ones.
    void formatLists_data()
    {
        QTest::addColumn<int>("sParam");
        QTest::addColumn<QList<int>>("missing");
        QTest::newRow("S11") << 0 << QList<int>{TraceFormat::Gain};
        QTest::newRow("S22") << 3 << QList<int>{TraceFormat::Gain};
        const QList<int> transmission{TraceFormat::Swr, TraceFormat::ReturnLoss, TraceFormat::MismatchLoss};
        QTest::newRow("S21") << 1 << transmission;
        QTest::newRow("S12") << 2 << transmission;
    }

    void formatLists()
    {
        QFETCH(int, sParam);
        QFETCH(QList<int>, missing);
        const QList<int> offered = traceFormatsFor(sParam);
        // The size check is needed beside the loop: contains() alone would not notice a format
        // listed twice. For S21 three formats are missing, so Count - 3 must remain.
        QCOMPARE(offered.size(), TraceFormat::Count - missing.size());
        for (int f = 0; f < TraceFormat::Count; ++f)
            QCOMPARE(offered.contains(f), !missing.contains(f));
        QVERIFY(std::is_sorted(offered.cbegin(), offered.cend()));
    }

    // S11 SWR turned into S21: the format becomes LOGMAG and the trace takes
    // LOGMAG's scale instead of keeping SWR's off-screen one.
    void sParamReplacesTheFormatAndItsScale()
    {
        DisplayModel m;
        m.setTraceFormat(1, TraceFormat::Swr);
        // setActiveTrace counts from 1 while traces is indexed from 0, so 2 here makes traces[1]
        // the active trace, the same one the calls with index 1 change.
        m.setActiveTrace(2);
        m.setActiveTraceScale(false, 0.5, 1.0, 0.0);
        // The spies start after the setup, so they count only what the change of parameter emits.
        QSignalSpy traces(&m, &DisplayModel::tracesChanged);
        QSignalSpy row(&m, &DisplayModel::traceChanged);
        m.setTraceSParam(1, 1);
        const TraceSettings &t = m.traces[1];
        QCOMPARE(t.sParam, 1);
        QCOMPARE(t.format, int(TraceFormat::LogMag));
        const TraceScale logmag = defaultTraceScale(TraceFormat::LogMag);
        // The expected scale is looked up by format instead of written out, so all four fields
        // have to come from LOGMAG's default and none may be left over from the SWR scale set
        // above.
        QCOMPARE(t.autoScale, logmag.autoScale);
        QCOMPARE(t.perDiv, logmag.perDivision);
        QCOMPARE(t.ref, logmag.referenceValue);
        QCOMPARE(t.refPos, logmag.referencePosition);
        // Parameter, format and scale change together under a single tracesChanged, and the row
        // signal carries the index of the trace, 1.
        QCOMPARE(traces.size(), 1);
        QCOMPARE(row.first().first().toInt(), 1);

        // A format the new parameter keeps stays with its scale.
        m.setTraceFormat(1, TraceFormat::Phase);
        // Trace 1 is still the active one, so the 45 per division lands on it. S11 offers Phase as
        // S21 does, so neither the format nor the 45 may change when the parameter does.
        m.setActiveTraceScale(false, 45, 0, 6);
        m.setTraceSParam(1, 0);
        QCOMPARE(m.traces[1].format, int(TraceFormat::Phase));
        QCOMPARE(m.traces[1].perDiv, 45.0);
        // A format the parameter does not offer is refused.
        m.setTraceFormat(1, TraceFormat::Gain);
        // Gain is missing from the list for S11, so the call has to leave Phase in place and not
        // fall back to another format.
        QCOMPARE(m.traces[1].format, int(TraceFormat::Phase));
    }

    // A format set directly brings its default scale just as a format replaced by a new parameter
    // does. It also raises traceChartsChanged, although the call names no chart.
    void formatChangeBringsItsScale()
    {
        DisplayModel m;
        QSignalSpy charts(&m, &DisplayModel::traceChartsChanged);
        m.setTraceFormat(0, TraceFormat::Smith);
        QCOMPARE(charts.size(), 1);
        const TraceScale smith = defaultTraceScale(TraceFormat::Smith);
        QCOMPARE(m.traces[0].perDiv, smith.perDivision);
        QCOMPARE(m.traces[0].autoScale, smith.autoScale);
    }

    void oneDirectionDevice()
    {
        DisplayModel m;
        QVERIFY(m.traceParamsTwoPort());
        // The parameter goes before the format, because SWR is accepted only on a trace that shows
        // a reflection.
        m.setTraceSParam(5, 3);
        m.setTraceFormat(5, TraceFormat::Swr);
        m.setTraceSParam(6, 2);
        QSignalSpy params(&m, &DisplayModel::traceParamsChanged);
        QSignalSpy traces(&m, &DisplayModel::tracesChanged);

        // The first argument says whether a device is there, the second whether it measures both
        // directions. The second counts only when the first is true.
        m.rebuildTraceParams(true, false);
        QVERIFY(!m.traceParamsTwoPort());
        // Two traces are moved to S21 by this one call, yet each signal is raised once, not once
        // for each trace.
        QCOMPARE(params.size(), 1);
        QCOMPARE(traces.size(), 1);
        QCOMPARE(m.traces[5].sParam, 1);
        // SWR is not offered for S21, so the trace that was S22 falls to LOGMAG as well as
        // changing its parameter.
        QCOMPARE(m.traces[5].format, int(TraceFormat::LogMag));
        QCOMPARE(m.traces[6].sParam, 1);
        QCOMPARE(offeredSParams(false), (QList<int>{0, 1}));
        // S22 is not on offer now, so the setter refuses it and the trace stays on S11 instead of
        // being turned into S21.
        m.setTraceSParam(0, 3);
        QCOMPARE(m.traces[0].sParam, 0);

        // The same answer again changes nothing.
        m.rebuildTraceParams(true, false);
        QCOMPARE(params.size(), 1);
        // A two-port device, or none, offers all four again.
        m.rebuildTraceParams(true, true);
        QVERIFY(m.traceParamsTwoPort());
        m.rebuildTraceParams(false, false);
        QVERIFY(m.traceParamsTwoPort());
        // Only the step back to two ports counted as a change. Having no device gives the same
        // answer as a two-port one, so the last rebuild adds no third signal.
        QCOMPARE(params.size(), 2);
        m.setTraceSParam(0, 3);
        QCOMPARE(m.traces[0].sParam, 3);
    }

    // A one-direction device shows S12 and S22 traces as S21, but what the
    // traces store stays, and comes back with a two-port device; a trace
    // the user sets meanwhile stores the new choice.
    void oneDirectionDeviceKeepsWhatTracesStore()
    {
        DisplayModel m;
        m.setTraceSParam(2, 2);
        m.setTraceSParam(3, 3);
        m.setTraceFormat(3, TraceFormat::Swr);
        m.setTraceSParam(4, 3);
        // A copy, not a reference: the rebuild rewrites traces[3], and the scale checked below has
        // to be the one from before it.
        const TraceSettings s22 = m.traces[3];
        m.rebuildTraceParams(true, false);
        QCOMPARE(m.traces[2].sParam, 1);
        QCOMPARE(m.traces[3].sParam, 1);
        // traces holds what is shown and storedTrace what is kept. The two differ only while the
        // device cannot show the stored parameter, so code that saves traces needs storedTrace.
        QCOMPARE(m.storedTrace(2).sParam, 2);
        QCOMPARE(m.storedTrace(3).sParam, 3);
        QCOMPARE(m.storedTrace(3).format, int(TraceFormat::Swr));
        QCOMPARE(m.storedTrace(3).perDiv, s22.perDiv);
        m.setTraceSParam(4, 0); // the user's choice on the one-port device
        // The choice overwrites the stored S22. Without that, trace 4 would jump back to S22 once
        // a two-port device comes.
        QCOMPARE(m.storedTrace(4).sParam, 0);

        m.rebuildTraceParams(true, true);
        QCOMPARE(m.traces[2].sParam, 2);
        QCOMPARE(m.traces[3].sParam, 3);
        QCOMPARE(m.traces[3].format, int(TraceFormat::Swr));
        QCOMPARE(m.traces[4].sParam, 0);
        QCOMPARE(m.storedTrace(3).sParam, 3);

        // Traces of another profile, replaced while the one-port device is
        // open: shown as it can, stored as they came.
        m.rebuildTraceParams(true, false);
        // This copy is taken from the shown traces, so traces 2 and 3 carry S21 in it. Only 0 and
        // 1 are given parameters the device cannot show, and only they are checked.
        QList<TraceSettings> other = m.traces;
        other[0].sParam = 3;
        other[1].sParam = 2;
        m.replaceTraces(other);
        QCOMPARE(m.traces[0].sParam, 1);
        QCOMPARE(m.storedTrace(0).sParam, 3);
        QCOMPARE(m.storedTrace(1).sParam, 2);
        // Having no device brings the stored parameters back just as a two-port device does.
        m.rebuildTraceParams(false, false);
        QCOMPARE(m.traces[0].sParam, 3);
        QCOMPARE(m.traces[1].sParam, 2);
    }

    // The choices are -1 for off, then the charts of the layout, then the trace's own chart if it
    // lies beyond them, so that a smaller layout does not lose the trace's setting.
    void chartChoices_data()
    {
        QTest::addColumn<int>("layoutCharts");
        QTest::addColumn<int>("traceChart");
        QTest::addColumn<QList<int>>("choices");
        QTest::newRow("shown") << 2 << 1 << QList<int>{-1, 0, 1};
        QTest::newRow("off") << 2 << -1 << QList<int>{-1, 0, 1};
        QTest::newRow("beyond a smaller layout") << 2 << 3 << QList<int>{-1, 0, 1, 3};
        // A layout of one chart gives 0, and the trace's own chart 2 is added behind it. Chart 1
        // is in neither, so the list skips it.
        QTest::newRow("single chart") << 1 << 2 << QList<int>{-1, 0, 2};
        QTest::newRow("four charts") << 4 << 3 << QList<int>{-1, 0, 1, 2, 3};
        // A layout count of 9 is cut to four charts, which leaves 0 to 3.
        QTest::newRow("count limited") << 9 << 0 << QList<int>{-1, 0, 1, 2, 3};
    }

    void chartChoices()
    {
        QFETCH(int, layoutCharts);
        QFETCH(int, traceChart);
        QFETCH(QList<int>, choices);
        QCOMPARE(traceChartChoices(layoutCharts, traceChart), choices);
    }

    void chartEdits()
    {
        DisplayModel m;
        QSignalSpy charts(&m, &DisplayModel::traceChartsChanged);
        m.setTraceChart(6, 3);
        QCOMPARE(m.traces[6].chart, 3);
        // Neither chart 4 nor trace 9 is taken: the chart stays 3, and the count stays at the one
        // signal of the first call.
        m.setTraceChart(6, 4);
        m.setTraceChart(9, 0);
        QCOMPARE(m.traces[6].chart, 3);
        QCOMPARE(charts.size(), 1);
    }

    // Scales of every format survive; a zero or broken step does not freeze the axis.
    void scaleEditor_data()
    {
        // A usable pair is stored as given. If either value is unusable both are replaced, so 0
        // per division with a reference of 5 stores 10 and 0, not 10 and 5.
        QTest::addColumn<double>("perDiv");
        QTest::addColumn<double>("ref");
        QTest::addColumn<double>("storedPerDiv");
        QTest::addColumn<double>("storedRef");
        // Steps this small have to pass, so the guard may ask only for a positive step and not for
        // a minimum size. QCOMPARE compares doubles relatively, so an error at this scale would
        // still show.
        QTest::newRow("2.5 ns of delay") << 2.5e-9 << -1e-9 << 2.5e-9 << -1e-9;
        QTest::newRow("picofarads") << 1e-12 << 3.3e-12 << 1e-12 << 3.3e-12;
        QTest::newRow("zero per division") << 0.0 << 5.0 << 10.0 << 0.0;
        QTest::newRow("negative per division") << -2.0 << 5.0 << 10.0 << 0.0;
        QTest::newRow("NaN reference") << 2.0 << qQNaN() << 10.0 << 0.0;
    }

    void scaleEditor()
    {
        QFETCH(double, perDiv);
        QFETCH(double, ref);
        QFETCH(double, storedPerDiv);
        QFETCH(double, storedRef);
        DisplayModel m;
        m.setActiveTrace(1);
        m.setActiveTraceScale(false, perDiv, ref, 6.0);
        const TraceSettings &t = m.traces[0];
        // Auto scale stays off even in the rows where the values were replaced.
        QVERIFY(!t.autoScale);
        QCOMPARE(t.perDiv, storedPerDiv);
        QCOMPARE(t.ref, storedRef);
    }

    void scaleButtonsAndPanes()
    {
        DisplayModel m;
        m.setActiveTrace(1);
        m.setActiveTraceScale(false, 5, -20, 4);
        // This only switches auto scale on. The step of 5 set by hand stays stored, whereas
        // defaultScale replaces it with the default of the trace's format.
        m.autoScaleOnce();
        QVERIFY(m.traces[0].autoScale);
        QCOMPARE(m.traces[0].perDiv, 5.0);
        m.defaultScale();
        QCOMPARE(m.traces[0].perDiv, defaultTraceScale(m.traces[0].format).perDivision);

        // A pane's tools make their trace the active one and keep its reference position.
        QSignalSpy active(&m, &DisplayModel::activeTraceChanged);
        // Written straight into the list because the pane's call below has no argument for the
        // reference position; the 3.0 has to survive that call.
        m.traces[2].refPos = 3.0;
        m.onTraceScaleChanged(3, false, 2.0, -7.0);
        // The pane passes a trace number counted from 1, but activeTrace() returns an index from
        // 0, so trace 3 reads back as 2.
        QCOMPARE(m.activeTrace(), 2);
        QCOMPARE(active.size(), 1);
        QCOMPARE(m.traces[2].perDiv, 2.0);
        QCOMPARE(m.traces[2].ref, -7.0);
        QCOMPARE(m.traces[2].refPos, 3.0);
        m.onTraceScaleChanged(9, false, 1.0, 1.0);
        QCOMPARE(m.activeTrace(), 2);
    }

    void memories()
    {
        DisplayModel m;
        QSignalSpy changed(&m, &DisplayModel::memoriesChanged);
        const QList<SweepPoint> raw = sweepOf(5);
        m.storeMemory(1, raw);
        // The slots are 0 to 3, so 4 and -1 are both refused without a signal.
        m.storeMemory(4, raw);
        m.storeMemory(-1, raw);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m.memories.size(), 4);
        QCOMPARE(m.memories[1].size(), 5);

        m.setActiveTrace(2);
        m.setMemorySlot(1);
        m.setMemoryMath(MemoryMath::DividedByMemory);
        QCOMPARE(m.traces[1].memorySlot, 1);
        QCOMPARE(m.traces[1].mathMode, int(MemoryMath::DividedByMemory));
        // 6 is no math mode, so the call keeps the old one and does not reset it to None.
        m.setMemoryMath(6);
        QCOMPARE(m.traces[1].mathMode, int(MemoryMath::DividedByMemory));
        // "No memory" also drops the math.
        m.setMemorySlot(-1);
        QCOMPARE(m.traces[1].memorySlot, -1);
        QCOMPARE(m.traces[1].mathMode, int(MemoryMath::None));

        m.clearMemory(1);
        // Clearing leaves slot 1 in place as an empty sweep, so the indices of the later slots,
        // which traces refer to, do not shift.
        QVERIFY(m.memories[1].isEmpty());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(memorySlotLetter(3), QStringLiteral("D"));
    }

    void coloursThroughThePrompts()
    {
        DisplayModel m;
        ScriptedPrompts prompts;
        m.setPrompts(&prompts);
        const QColor before = m.traces[0].colour;
        // No colour is queued, so the prompt answers as if cancelled. It is still recorded as
        // asked, with the name of the current colour as its starting value.
        m.pickTraceColour(0);
        QCOMPARE(m.traces[0].colour, before);
        QCOMPARE(prompts.asked().first().text, before.name());
        prompts.queueColour(QColor(255, 0, 0));
        m.pickTraceColour(0);
        QCOMPARE(m.traces[0].colour, QColor(255, 0, 0));

        // The path need not exist: the sweep is handed over already read, and the path serves only
        // for the name and the choice.
        m.addReference(QStringLiteral("/x/a.s2p"), sweepOf(3));
        QSignalSpy row(&m, &DisplayModel::referenceChanged);
        QSignalSpy overlays(&m, &DisplayModel::overlaysChanged);
        m.pickReferenceColour(0);
        // A cancelled pick must not announce a change; the picked colour below raises both signals
        // once.
        QCOMPARE(row.size(), 0);
        prompts.queueColour(QColor(1, 2, 3));
        m.pickReferenceColour(0);
        QCOMPARE(m.referenceColours[0], QColor(1, 2, 3));
        QCOMPARE(row.size(), 1);
        QCOMPARE(overlays.size(), 1);
    }

    void referencesAtMostFour()
    {
        DisplayModel m;
        QSignalSpy rows(&m, &DisplayModel::referencesChanged);
        // Each sweep is one point longer than the last: ref1 has 2 points and ref2 has 3. A first
        // sweep of 3 points afterwards proves that the oldest data went, not only its name.
        for (int i = 1; i <= 5; ++i)
            m.addReference(QStringLiteral("/data/ref%1.s2p").arg(i), sweepOf(i + 1));
        QCOMPARE(rows.size(), 5);
        QCOMPARE(m.referenceSweeps.size(), 4);
        QCOMPARE(m.referenceNames, (QStringList{"ref2.s2p", "ref3.s2p", "ref4.s2p", "ref5.s2p"}));
        QCOMPARE(m.referenceSweeps.first().size(), 3);
        // The new one takes the fourth colour of the cycle.
        QCOMPARE(m.referenceColours.last(), QColor(176, 255, 144));
        // A first reference gets 154, 154, 154, as the import below shows, so this is the colour
        // ref2 was given, moved to the front with its row.
        QCOMPARE(m.referenceColours.first(), QColor(106, 192, 255));
        QCOMPARE(m.referenceChoices, (QList<int>{0, 0, 0, 0}));

        m.setReferenceChoice(1, ReferenceShow::Off);
        m.setReferenceName(0, QStringLiteral("through"));
        QCOMPARE(m.referenceNames.first(), QStringLiteral("through"));
        // A reference switched off stays in the lists but is left out of the overlays, so four
        // references give three sweeps.
        QCOMPARE(m.overlaySweeps().sweeps.size(), 3);
        m.removeReference(0);
        QCOMPARE(m.referenceNames.first(), QStringLiteral("ref3.s2p"));
        // The Off was set on row 1 and is now on row 0: names, choices and sweeps are parallel
        // lists, and a removal has to shift them together.
        QCOMPARE(m.referenceChoices.first(), int(ReferenceShow::Off));
        m.removeReference(7);
        QCOMPARE(m.referenceSweeps.size(), 3);
    }

    void referenceChoiceByName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("choice");
        QTest::newRow("s1p") << "/a/dut.s1p" << int(ReferenceShow::S11);
        QTest::newRow("upper-case S1P") << "/a/DUT.S1P" << int(ReferenceShow::S11);
        QTest::newRow("s2p") << "/a/dut.s2p" << int(ReferenceShow::Both);
    }

    void referenceChoiceByName()
    {
        QFETCH(QString, path);
        QFETCH(int, choice);
        QCOMPARE(referenceChoiceForFile(path), choice);
        DisplayModel m;
        m.addReference(path, sweepOf(3));
        QCOMPARE(m.referenceChoices.first(), choice);
        // The mask has one bit for each curve shown: 1 is S11 alone and 3 is both.
        QCOMPARE(m.overlaySweeps().masks.first(), choice == ReferenceShow::S11 ? 1 : 3);
    }

    void importReference()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DisplayModel m;
        ScriptedPrompts prompts;
        m.setPrompts(&prompts);
        QSignalSpy status(&m, &DisplayModel::statusText);

        // Cancelled.
        m.importReference();
        // No file name is queued, so the prompt returns none and the import ends there, without a
        // status text or a reference.
        QCOMPARE(prompts.asked().first().title, QStringLiteral("Import reference"));
        QCOMPARE(prompts.asked().first().filter, QStringLiteral("Touchstone (*.s1p *.s2p)"));
        QVERIFY(m.referenceSweeps.isEmpty());

        // A file that cannot be opened.
        const QString missing = dir.filePath(QStringLiteral("missing.s1p"));
        prompts.queueFileName(missing);
        m.importReference();
        // A file that cannot be opened is reported as a status text, while one that cannot be
        // parsed brings up a warning prompt.
        QCOMPARE(status.size(), 1);
        QCOMPARE(shownText(status.first().first()), QStringLiteral("Cannot open %1").arg(missing));

        // A file that does not parse: a warning, nothing added.
        prompts.queueFileName(writeFile(dir, QStringLiteral("bad.s1p"), "# MHz S RI R 50\n1 x y\n"));
        m.importReference();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(prompts.asked().last().title, QStringLiteral("Import reference"));
        QVERIFY(!prompts.asked().last().text.isEmpty());
        QVERIFY(m.referenceSweeps.isEmpty());

        // The mixed-case name is kept as it is for display, while the suffix is matched without
        // regard to case and selects S11.
        prompts.queueFileName(writeFile(dir, QStringLiteral("Cable.S1P"), oneLine));
        m.importReference();
        QCOMPARE(m.referenceSweeps.size(), 1);
        QCOMPARE(m.referenceSweeps.first().size(), 2);
        QCOMPARE(m.referenceNames.first(), QStringLiteral("Cable.S1P"));
        QCOMPARE(m.referenceChoices.first(), int(ReferenceShow::S11));
        QCOMPARE(m.referenceColours.first(), QColor(154, 154, 154));
    }
};

QTEST_GUILESS_MAIN(TestDisplayModel)
#include "tst_displaymodel.moc"
