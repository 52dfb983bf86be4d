// Stimulus limits by device and family, band and points presets, the range
// clamp and the edit handlers' range math; and the family default profiles.
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/stimuluslimits.h"

#include "core/traceformat.h"

#include <QtTest>

namespace {

// Passes false and an empty DeviceInfo, so the limits come from the family alone. The family
// arrives as an int because the data tables store DeviceKind in int columns.
StimulusLimits noDevice(int family)
{
    return stimulusLimitsFor(false, DeviceInfo(), DeviceKind(family));
}

// Looks a preset up by exact name. The fallback is static because the function returns a
// reference, which has to stay valid after the call.
const BandPreset &preset(const QString &name)
{
    for (const BandPreset &p : bandPresetTable()) {
        if (p.name == name)
            return p;
    }
    static BandPreset none;
    return none;
}

// Compares both ends in MHz with an absolute tolerance of 1e-9, or one millihertz. The edit
// helpers add and halve decimal fractions such as 0.01, which have no exact binary form, so an
// exact comparison could fail on rounding alone.
bool near(const std::pair<double, double> &range, double start, double stop)
{
    return std::abs(range.first - start) < 1e-9 && std::abs(range.second - stop) < 1e-9;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and its
// partner then runs once per row and reads the columns by name through QFETCH, so column names and
// types must agree between the two.
class TestStimulusLimits : public QObject {
    Q_OBJECT

private slots:
    void familyLimits_data()
    {
        QTest::addColumn<int>("profile"); // DeviceKind
        QTest::addColumn<double>("maxMHz");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("lastPreset");
        QTest::newRow("Tamsel") << int(DeviceKind::Tamsel) << 900.0 << 401 << 401;
        QTest::newRow("Orvane") << int(DeviceKind::Orvane) << 6300.0 << 65535 << 65535;
        // The only row where the last two numbers differ: 4501 points are allowed, but 4501 is not
        // a preset, so the list ends at 4001.
        QTest::newRow("Keldor") << int(DeviceKind::Keldor) << 6000.0 << 4501 << 4001;
        QTest::newRow("other") << int(DeviceKind::Simulator) << 6300.0 << 65535 << 65535;
    }

    void familyLimits()
    {
        QFETCH(int, profile);
        QFETCH(double, maxMHz);
        QFETCH(int, maxPoints);
        QFETCH(int, lastPreset);
        const StimulusLimits limits = noDevice(profile);
        QCOMPARE(limits.minMHz(), 0.01);
        QCOMPARE(limits.maxMHz(), maxMHz);
        // With no device there is no separate extended range, so both upper limits coincide.
        QCOMPARE(limits.extendedMaxHz, limits.maxHz);
        QCOMPARE(limits.maxPoints, maxPoints);
        QCOMPARE(pointsPresetsFor(limits.maxPoints).last(), lastPreset);
    }

    void deviceLimits()
    {
        DeviceInfo info;
        info.minHz = 5e4;
        info.maxHz = 1.5e9;
        info.sweepMaxHz = 3e9;
        info.maxPoints = 1001;
        // The device values lie beyond the Tamsel defaults of 900 MHz and 401 points, so the
        // comparisons below prove that a connected device overrides its family.
        StimulusLimits limits = stimulusLimitsFor(true, info, DeviceKind::Tamsel);
        QCOMPARE(limits.minHz, 5e4);
        QCOMPARE(limits.maxHz, 1.5e9);
        QCOMPARE(limits.extendedMaxHz, 3e9);
        QCOMPARE(limits.maxPoints, 1001);

        // A device in its bootloader reports 0 points: the family's default holds.
        info.maxPoints = 0;
        info.sweepMaxHz = 0;
        // Each zero falls back on its own: points go to the Keldor default of 4501, while the
        // extended maximum follows the device's own maxHz of 1.5 GHz, not the family's 6 GHz.
        limits = stimulusLimitsFor(true, info, DeviceKind::Keldor);
        QCOMPARE(limits.maxPoints, 4501);
        QCOMPARE(limits.extendedMaxHz, 1.5e9);
    }

    void pointsPresets()
    {
        // Ten of the thirteen preset values fit within 4501. The limit itself is not appended to
        // the list.
        QCOMPARE(pointsPresetsFor(4501), QList<int>({11, 51, 101, 201, 401, 801, 1001, 1601, 2001, 4001}));
        QCOMPARE(pointsPresetValues().size(), 13);
    }

    void bandPresets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("maxHz");
        QTest::addColumn<double>("extendedHz");
        QTest::addColumn<double>("startMHz");
        QTest::addColumn<double>("stopMHz");
        // The band is 144 to 148 MHz in the US allocation, so the expected ends include a margin
        // of 0.4 MHz on each side.
        QTest::newRow("2 m") << QStringLiteral("2 m") << 6e9 << 6e9 << 143.6 << 148.4;
        // Full range reaches the extended maximum of 6300 MHz rather than the normal 6000, and
        // starts at 0.05 MHz although the limits would allow 0.01.
        QTest::newRow("full range") << QStringLiteral("Full range") << 6e9 << 6.3e9 << 0.05 << 6300.0;
        QTest::newRow("full range, usable 4.4 GHz") << QStringLiteral("Full range") << 3e9 << 4.4e9 << 0.05 << 4400.0;
        // An ordinary band stops at maxHz, here 5500 MHz, even though the extended limit is 6300.
        // Only a preset flagged usableMax goes further.
        QTest::newRow("Wi-Fi 5 cut at the maximum") << QStringLiteral("Wi-Fi 5") << 5.5e9 << 6.3e9 << 5080.0 << 5500.0;
        QTest::newRow("160 m") << QStringLiteral("160 m") << 6e9 << 6e9 << 1.78 << 2.02;
    }

    void bandPresets()
    {
        QFETCH(QString, name);
        QFETCH(double, maxHz);
        QFETCH(double, extendedHz);
        QFETCH(double, startMHz);
        QFETCH(double, stopMHz);
        StimulusLimits limits;
        limits.minHz = 1e4;
        limits.maxHz = maxHz;
        limits.extendedMaxHz = extendedHz;
        const auto range = bandPresetRangeMHz(preset(name), limits);
        QCOMPARE(range.first, startMHz);
        QCOMPARE(range.second, stopMHz);
    }

    void bandPresetTableShape()
    {
        const QList<BandPreset> &table = bandPresetTable();
        QCOMPARE(table.size(), 25);
        QCOMPARE(table.first().name, QStringLiteral("160 m"));
        QCOMPARE(table.last().name, QStringLiteral("Full range"));
        int usable = 0;
        // Exactly one preset may use the extended maximum. Together with the Full range rows
        // above, this pins which one it is.
        for (const BandPreset &p : table)
            usable += p.usableMax ? 1 : 0;
        QCOMPARE(usable, 1);
        QCOMPARE(bandPresetTopHz(table.last(), noDevice(int(DeviceKind::Tamsel))), 9e8);
    }

    void clampRange_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("clampedStart");
        QTest::addColumn<double>("clampedStop");
        // Covers two rules at once: the ends are put in ascending order, and each is rounded to
        // whole hertz. The extra 0.0000004 MHz is 0.4 Hz and rounds away; QCOMPARE's relative
        // tolerance of about 1e-12 is fine enough to notice if it did not.
        QTest::newRow("swapped and rounded") << 500.0000004 << 100.0 << 100.0 << 500.0;
        QTest::newRow("zero span kept") << 435.0 << 435.0 << 435.0 << 435.0;
        QTest::newRow("clamped to the device") << 0.0 << 7000.0 << 0.01 << 900.0;
        // The excess is 0.6 Hz, so the start rounds up to the next hertz, 100.000001 MHz.
        QTest::newRow("half hertz rounds") << 100.0000006 << 200.0 << 100.000001 << 200.0;
    }

    void clampRange()
    {
        QFETCH(double, start);
        QFETCH(double, stop);
        QFETCH(double, clampedStart);
        QFETCH(double, clampedStop);
        const auto range = clampSweepRange(start, stop, noDevice(int(DeviceKind::Tamsel)));
        QCOMPARE(range.first, clampedStart);
        QCOMPARE(range.second, clampedStop);
    }

    void editRanges()
    {
        const StimulusLimits limits = noDevice(int(DeviceKind::Tamsel)); // 0.01 .. 900 MHz
        QVERIFY(near(centerEditRange(450, 100, limits), 400.0, 500.0));
        // Near the lower end the span shrinks to fit, then near the upper end again.
        QVERIFY(near(centerEditRange(20.01, 100, limits), 0.01, 40.01));
        // A centre edit keeps the centre and gives up span. Only 20 MHz remain between 880 and the
        // 900 MHz limit, so half the span becomes 20 and the range 860 to 900.
        QVERIFY(near(centerEditRange(880, 100, limits), 860.0, 900.0));
        // A span edit does the opposite: it keeps the span and moves the centre. 850 plus and
        // minus 100 would end at 950, so the range slides down by 50 to 700 to 900.
        QVERIFY(near(spanEditRange(200, 850, limits), 700.0, 900.0));
        QVERIFY(near(spanEditRange(200, 50, limits), 0.01, 200.01));
        // A negative span counts as zero and collapses the range onto its centre.
        QVERIFY(near(spanEditRange(-5, 300, limits), 300.0, 300.0));
        // A span wider than the device cannot be kept by sliding, so the result is the full device
        // range.
        const auto full = spanEditRange(5000, 300, limits);
        QCOMPARE(full.first, 0.01);
        QCOMPARE(full.second, 900.0);
        // Zooming keeps the centre, 150 here, and doubles or halves the span. A shift moves both
        // ends by a quarter of the span, 25 here. These helpers take no limits, so fitting the
        // result to the device is left to the caller.
        QVERIFY(near(zoomOutRange(100, 200), 50.0, 250.0));
        QVERIFY(near(zoomInRange(100, 200), 125.0, 175.0));
        QVERIFY(near(shiftRange(100, 200, -1), 75.0, 175.0));
        QVERIFY(near(shiftRange(100, 200, 1), 125.0, 225.0));
    }

    void leaveZeroSpan()
    {
        const StimulusLimits limits = noDevice(int(DeviceKind::Tamsel));
        QVERIFY(near(linearFromZeroSpanRange(435, 40, limits), 415.0, 455.0));
        // The restored span is at least 1 MHz: a remembered 0.2 MHz becomes 0.5 MHz either side of
        // 435.
        QVERIFY(near(linearFromZeroSpanRange(435, 0.2, limits), 434.5, 435.5));
        // Near the limit the centre is kept and the span shrinks, as in a centre edit: 5 MHz
        // remain above 895, which gives 890 to 900.
        QVERIFY(near(linearFromZeroSpanRange(895, 40, limits), 890.0, 900.0));
    }

    // The trace columns are named from one, while the array counts from zero: tr2Param is checked
    // against traces[1] and tr5Format against traces[4].
    void familyDefaults_data()
    {
        QTest::addColumn<int>("profile"); // DeviceKind
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stop");
        QTest::addColumn<int>("tr2Param");
        QTest::addColumn<int>("tr5Format");
        QTest::newRow("Tamsel") << int(DeviceKind::Tamsel) << 0.1 << 900.0 << 0 << int(TraceFormat::Phase);
        QTest::newRow("Orvane") << int(DeviceKind::Orvane) << 10.0 << 6300.0 << 0 << int(TraceFormat::Phase);
        QTest::newRow("Keldor") << int(DeviceKind::Keldor) << 10.0 << 6000.0 << 1 << int(TraceFormat::Smith);
        QTest::newRow("simulator reads as Orvane")
            << int(DeviceKind::Simulator) << 10.0 << 6300.0 << 0 << int(TraceFormat::Phase);
    }

    void familyDefaults()
    {
        QFETCH(int, profile);
        QFETCH(double, start);
        QFETCH(double, stop);
        QFETCH(int, tr2Param);
        QFETCH(int, tr5Format);
        const SettingsProfile p = settingsProfileDefaults(DeviceKind(profile));
        QCOMPARE(p.startMHz, start);
        QCOMPARE(p.stopMHz, stop);
        QCOMPARE(p.points, 201);
        QCOMPARE(p.cwMHz, 435.0);
        QCOMPARE(p.traces[1].sParam, tr2Param);
        QCOMPARE(p.traces[4].format, tr5Format);
        QCOMPARE(p.markerOn[0], true);
        // Marker frequencies are held in hertz, unlike the start, stop and CW fields, which are in
        // MHz.
        QCOMPARE(p.markerHz[0], 455e6);
        QCOMPARE(p.markerOn[1], false);
        QCOMPARE(p.markerTracking[7], -1);
        QCOMPARE(p.lang, QStringLiteral("auto"));
        const QStringList palette = defaultTracePalette();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(p.traces[i].colour, palette[i]);
            // The expected scale is looked up from the trace's own format, so the rule holds for
            // families that give a trace a different format, such as Keldor's Smith on the fifth.
            const TraceScale scale = defaultTraceScale(p.traces[i].format);
            QCOMPARE(p.traces[i].perDiv, scale.perDivision);
            QCOMPARE(p.traces[i].refPos, scale.referencePosition);
            QCOMPARE(p.traces[i].autoScale, scale.autoScale);
        }
    }

    void orvaneDefaultTraces()
    {
        const SettingsProfile p = defaultSettingsProfile();
        // Traces 0 and 3 share chart 0 and trace 2 has chart 1; the other five carry -1.
        const int charts[8] = {0, -1, 1, 0, -1, -1, -1, -1};
        const int formats[8] = {TraceFormat::LogMag, TraceFormat::Swr,   TraceFormat::Smith,  TraceFormat::LogMag,
                                TraceFormat::Phase,  TraceFormat::Smith, TraceFormat::LogMag, TraceFormat::Smith};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(p.traces[i].chart, charts[i]);
            QCOMPARE(p.traces[i].format, formats[i]);
        }
        QCOMPARE(defaultTracePalette().first(), QStringLiteral("#e8c547"));
        QCOMPARE(defaultTracePalette().size(), 8);
        // A constructed record differs from the family defaults.
        const SettingsProfile constructed;
        // Default construction is no substitute for the defaults functions: the stop is 100 MHz,
        // and trace 0 has chart -1 instead of the 0 checked above.
        QCOMPARE(constructed.stopMHz, 100.0);
        QCOMPARE(constructed.traces[0].chart, -1);
    }
};

// Creates a QCoreApplication only, so the test runs without a display. The moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStimulusLimits)
#include "tst_stimuluslimits.moc"
