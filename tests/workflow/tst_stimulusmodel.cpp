// The stimulus model without a window: the range setter and its clamp, every
// edit of the Stimulus page, the zero-span and mode rules, the points presets,
// the limits of a profile and the request built for the next sweep.
#include "workflow/models/stimulusmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// An unknown name ends the program through qFatal, which does not return, so no fallback value is
// needed after the loop.
const BandPreset &preset(const QString &name)
{
    for (const BandPreset &p : bandPresetTable()) {
        if (p.name == name)
            return p;
    }
    qFatal("no preset %s", qPrintable(name));
}

void applyPreset(StimulusModel &m, const QString &name)
{
    const BandPreset &p = preset(name);
    m.onBandPreset(p.lowHz, p.highHz, p.usableMax);
}

} // namespace

// Each slot builds its own StimulusModel, so no state carries over between tests. Edits go in
// through the on... handlers, and results are read from the getters, the signals caught by
// QSignalSpy, or the sweep request.
class TestStimulusModel : public QObject {
    Q_OBJECT

private slots:
    void startsConsistent()
    {
        StimulusModel m;
        QCOMPARE(m.startMHz(), 10.0);
        QCOMPARE(m.stopMHz(), 6300.0);
        // Centre and span must agree with the ends from the start: (10 + 6300) / 2 is 3155, and
        // 6300 - 10 is 6290.
        QCOMPARE(m.centerMHz(), 3155.0);
        QCOMPARE(m.spanMHz(), 6290.0);
        QCOMPARE(m.points(), 201);
        QCOMPARE(m.mode(), int(SweepLinear));
        QCOMPARE(m.cwMHz(), 435.0);
    }

    void request()
    {
        StimulusModel m;
        // The model works in MHz, while the request carries hertz, so 100 becomes 100e6 below.
        m.setSweepRange(100, 200);
        m.onPointsChanged(51);
        m.setAveraging(4);
        SweepRequest r = m.makeSweepRequest(false);
        QCOMPARE(r.startHz, 100e6);
        QCOMPARE(r.stopHz, 200e6);
        QCOMPARE(r.points, 51);
        QCOMPARE(r.averaging, 4);
        QCOMPARE(r.mode, int(SweepLinear));
        QVERIFY(!r.continuous);
        QVERIFY(!r.raw);
        QVERIFY(m.makeSweepRequest(true).continuous);
        m.setAveraging(1);
        QCOMPARE(m.makeSweepRequest(false).averaging, 1);
        m.onCwEdited(433.92);
        m.onSweepModeChanged(SweepCw);
        // In CW mode start and stop both equal the CW frequency, which replaces the 100 to 200 MHz
        // range set earlier.
        r = m.makeSweepRequest(false);
        QCOMPARE(r.mode, int(SweepCw));
        QCOMPARE(r.startHz, 433.92e6);
        QCOMPARE(r.stopHz, 433.92e6);
        QCOMPARE(r.cwHz, 433.92e6);
    }

    void setSweepRangeWritesAllFour()
    {
        StimulusModel m;
        // Start, stop, centre and span change together, yet one call emits rangeChanged just once.
        QSignalSpy range(&m, &StimulusModel::rangeChanged);
        m.setSweepRange(500.0000004, 100);
        QCOMPARE(m.startMHz(), 100.0);
        QCOMPARE(m.stopMHz(), 500.0);
        QCOMPARE(m.centerMHz(), 300.0);
        QCOMPARE(m.spanMHz(), 400.0);
        QCOMPARE(m.lastSpanMHz(), 400.0);
        QCOMPARE(range.count(), 1);
        // A zero span is not remembered: lastSpanMHz stays at 400, so that leaving CW later has a
        // usable width to restore.
        m.setSweepRange(435, 435);
        QCOMPARE(m.spanMHz(), 0.0);
        QCOMPARE(m.lastSpanMHz(), 400.0);
        // Clamped into the device range.
        m.setSweepRange(-5, 99999);
        QCOMPARE(m.startMHz(), 0.01);
        QCOMPARE(m.stopMHz(), 6300.0);
    }

    void edits()
    {
        StimulusModel m;
        // The spy counts ten signals by the end: eight from the start, stop, centre, span, zoom
        // and shift handlers, and two from the presets. The setSweepRange call below adds none.
        QSignalSpy edited(&m, &StimulusModel::edited);
        m.setSweepRange(100, 200);
        m.onStartEdited(300); // start above stop drags stop along
        QCOMPARE(m.stopMHz(), 300.0);
        QCOMPARE(m.mode(), int(SweepCw)); // zero span
        QCOMPARE(m.cwMHz(), 300.0);
        // Opening the span again leaves CW without an explicit mode change.
        m.onStopEdited(400);
        QCOMPARE(m.startMHz(), 300.0);
        QCOMPARE(m.mode(), int(SweepLinear));
        // The 100 MHz span from 300 to 400 is kept and moved around the new centre.
        m.onCenterEdited(1000);
        QCOMPARE(m.startMHz(), 950.0);
        QCOMPARE(m.stopMHz(), 1050.0);
        m.onSpanEdited(20);
        QCOMPARE(m.startMHz(), 990.0);
        QCOMPARE(m.stopMHz(), 1010.0);
        m.onZoomOut();
        QCOMPARE(m.startMHz(), 980.0);
        QCOMPARE(m.stopMHz(), 1020.0);
        m.onZoomIn();
        QCOMPARE(m.startMHz(), 990.0);
        // The shift is a quarter of the 20 MHz span, so both ends move by 5 MHz.
        m.onShiftLeft();
        QCOMPARE(m.startMHz(), 985.0);
        QCOMPARE(m.stopMHz(), 1005.0);
        m.onShiftRight();
        QCOMPARE(m.startMHz(), 990.0);
        applyPreset(m, QStringLiteral("2 m"));
        QCOMPARE(m.startMHz(), 143.6);
        QCOMPARE(m.stopMHz(), 148.4);
        applyPreset(m, QStringLiteral("Full range"));
        QCOMPARE(m.startMHz(), 0.05);
        QCOMPARE(m.stopMHz(), 6300.0);
        // Every edit asks a continuous run for the next sweep.
        QCOMPARE(edited.count(), 10);
    }

    void modeChanges()
    {
        StimulusModel m;
        QSignalSpy logAxis(&m, &StimulusModel::logAxisRequested);
        // Besides setting the range, this stores the 40 MHz span that the return to linear relies
        // on further down.
        m.setSweepRange(400, 440);
        m.onCwEdited(433);
        m.onSweepModeChanged(SweepCw);
        QCOMPARE(m.startMHz(), 433.0);
        QCOMPARE(m.stopMHz(), 433.0);
        QCOMPARE(uiTrText(m.hintText()),
                 QStringLiteral("Zero span (CW): all points are measured at the same frequency."));
        // While in CW mode, editing the frequency moves the collapsed range with it.
        m.onCwEdited(435);
        QCOMPARE(m.stopMHz(), 435.0);
        // Back to linear: the last span (40 MHz) around the CW frequency.
        m.onSweepModeChanged(SweepLinear);
        QCOMPARE(m.startMHz(), 415.0);
        QCOMPARE(m.stopMHz(), 455.0);
        QCOMPARE(logAxis.count(), 0);
        m.onSweepModeChanged(SweepLogarithmic);
        // Only the switch to logarithmic asks for a log axis; the CW and linear changes before it
        // left the count at zero.
        QCOMPARE(logAxis.count(), 1);
        QCOMPARE(logAxis.at(0).at(0).toBool(), true);
        QVERIFY(uiTrText(m.hintText()).startsWith(QStringLiteral("Type MHz values (e.g. 435). Step ")));
        // A non-zero span stays logarithmic.
        m.onStopEdited(500);
        QCOMPARE(m.mode(), int(SweepLogarithmic));
    }

    void points()
    {
        StimulusModel m;
        QCOMPARE(m.pointsPresets().last(), 65535);
        // A sweep needs at least two points, so 1 is raised to 2, and values above the limit are
        // cut to 65535.
        m.onPointsChanged(1);
        QCOMPARE(m.points(), 2);
        m.onPointsChanged(70000);
        QCOMPARE(m.points(), 65535);
    }

    void profileLimits()
    {
        StimulusModel m;
        // 2400 MHz and 1001 points are valid under the initial limits but exceed Tamsel's 900 MHz
        // and 401 points, so both have to be pulled in when the limits change.
        m.onCwEdited(2400);
        m.onPointsChanged(1001);
        QSignalSpy limits(&m, &StimulusModel::limitsChanged);
        m.refreshRangeLabels(stimulusLimitsFor(false, DeviceInfo(), DeviceKind::Tamsel));
        QCOMPARE(limits.count(), 1);
        QCOMPARE(m.deviceMinFrequency(), 1e4);
        QCOMPARE(m.deviceMaxFrequency(), 9e8);
        QCOMPARE(m.deviceMaxPoints(), 401);
        // Every field is pulled into the new range.
        QCOMPARE(m.stopMHz(), 900.0);
        // The start was already inside the new range and stays as it was; only values beyond a
        // limit move.
        QCOMPARE(m.startMHz(), 10.0);
        QCOMPARE(m.cwMHz(), 900.0);
        QCOMPARE(m.points(), 401);
        QCOMPARE(m.pointsPresets().last(), 401);
        // The next sweep request must use the reduced stop as well, not the earlier 6300 MHz.
        QCOMPARE(m.makeSweepRequest(false).stopHz, 900e6);
    }
};

QTEST_GUILESS_MAIN(TestStimulusModel)
#include "tst_stimulusmodel.moc"
