// The calibration workflow's decisions as tables: what a finished capture
// counts as, the check marks, the badge and the header chip, the buttons and
// rows of the Calibrate page, the kit fields and the port-extension lengths.
#include "workflow/rules/calibrationrules.h"

#include "core/sweeprequest.h"

#include <QtTest>
#include <cmath>
#include <limits>

// Plain input structs go through the rule functions and the returned verdicts, texts and flags are
// compared with table rows; no device, model or window is needed. Many tables keep one input and
// change it from row to row, so a row also depends on the assignments above it, and moving one can
// change what the later rows test. The structs and enums are declared as metatypes because Qt Test
// passes its column values through QVariant-like storage.
Q_DECLARE_METATYPE(CaptureCheck)
Q_DECLARE_METATYPE(CaptureVerdict)
Q_DECLARE_METATYPE(CalBadgeInputs)
Q_DECLARE_METATYPE(CalChipInputs)
Q_DECLARE_METATYPE(CalTone)
Q_DECLARE_METATYPE(CalButtonInputs)
Q_DECLARE_METATYPE(CalibrateControlInputs)

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A capture of 201 points from 10 MHz to 1 GHz that lands exactly.
CaptureCheck goodCapture()
{
    // Each requested value is paired with the one that came back, so a row can break a single pair
    // and leave the rest exact.
    CaptureCheck c;
    c.captureSweepId = c.finishedSweepId = 7;
    c.pointCount = c.requestedPoints = 201;
    c.startHz = c.firstHz = 10e6;
    c.stopHz = c.lastHz = 1e9;
    c.mode = SweepLinear;
    c.haveSweepBefore = true;
    c.changeFromBefore = 0.3;
    return c;
}

} // namespace

class TestCalibrationRules : public QObject {
    Q_OBJECT

private slots:
    void captureValidation_data()
    {
        QTest::addColumn<CaptureCheck>("check");
        QTest::addColumn<CaptureVerdict>("verdict");
        CaptureCheck c = goodCapture();
        QTest::newRow("good") << c << CaptureVerdict::Stage;
        c = goodCapture();
        c.finishedSweepId = 8;
        c.failed = true; // the identity is checked first
        QTest::newRow("id mismatch") << c << CaptureVerdict::IdentityMismatch;
        c = goodCapture();
        // A failed sweep usually has no points, so the failure has to be judged before the count,
        // or the user would be told of an incomplete trace instead.
        c.failed = true;
        c.pointCount = 0;
        QTest::newRow("error") << c << CaptureVerdict::Failed;
        c = goodCapture();
        c.pointCount = 200;
        QTest::newRow("a point short") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        // The counts agree here, yet zero points are still incomplete; comparing the two numbers
        // alone would stage an empty standard.
        c.pointCount = c.requestedPoints = 0;
        QTest::newRow("no points") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        c.firstHz += 1.5;
        QTest::newRow("start off by 1.5 Hz") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        // Any ordered comparison with NaN is false, so a rule that only rejects a difference above
        // the tolerance would let this through.
        c.lastHz = notANumber;
        QTest::newRow("NaN stop") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        // A difference of exactly 1 Hz is still accepted. The next row adds 0.5 to the same input,
        // which makes 1.5 Hz and fails.
        c.lastHz += 1.0;
        QTest::newRow("stop off by 1 Hz") << c << CaptureVerdict::Stage;
        c.lastHz += 0.5;
        QTest::newRow("stop off by 1.5 Hz") << c << CaptureVerdict::Incomplete;
        // On a rounded grid the allowed error is wider. For these 201 linear points it ends
        // between 101 Hz and 101.5 Hz below the stop.
        c.roundedGrid = true;
        c.lastHz = c.stopHz - 101.0;
        QTest::newRow("Orvane linear, 101 Hz") << c << CaptureVerdict::Stage;
        c.lastHz = c.stopHz - 101.5;
        QTest::newRow("Orvane linear, 101.5 Hz") << c << CaptureVerdict::Incomplete;
        // The logarithmic grid gets a much smaller allowance, between 6 Hz and 6.5 Hz, tried here
        // above the stop rather than below it.
        c.mode = SweepLogarithmic;
        c.lastHz = c.stopHz + 6.0;
        QTest::newRow("Orvane log, 6 Hz") << c << CaptureVerdict::Stage;
        c.lastHz = c.stopHz + 6.5;
        QTest::newRow("Orvane log, 6.5 Hz") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        c.roundedGrid = true;
        // With start and stop equal there is no step to round, so the wide allowance must not
        // apply: 2 Hz off is already incomplete.
        c.startHz = c.stopHz = c.firstHz = 435e6;
        c.lastHz = 435e6 + 2.0;
        QTest::newRow("Orvane zero span, 2 Hz") << c << CaptureVerdict::Incomplete;
        c = goodCapture();
        // The limit itself counts as unchanged, and 2e-12 is enough to be a new measurement.
        c.changeFromBefore = 1e-12;
        QTest::newRow("unchanged") << c << CaptureVerdict::Unchanged;
        c.changeFromBefore = 2e-12;
        QTest::newRow("just changed") << c << CaptureVerdict::Stage;
        // The two-port simulator may return the very same sweep for a standard, so no change at
        // all is accepted from it.
        c.changeFromBefore = 0.0;
        c.twoPortSimulator = true;
        QTest::newRow("unchanged, two-port simulator") << c << CaptureVerdict::Stage;
        // The simulator flag goes off again so that the missing earlier sweep is the only reason
        // left for accepting a change of zero.
        c.twoPortSimulator = false;
        c.haveSweepBefore = false;
        QTest::newRow("nothing before") << c << CaptureVerdict::Stage;
    }

    void captureValidation()
    {
        QFETCH(CaptureCheck, check);
        QFETCH(CaptureVerdict, verdict);
        QCOMPARE(captureVerdict(check), verdict);
    }

    void checkMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("result");
        QTest::newRow("mark") << "Open" << true << QStringLiteral("Open \u2713");
        // Marking twice must not give two marks, so the text can be refreshed at any time without
        // checking its state first.
        QTest::newRow("marked again") << QStringLiteral("Open \u2713") << true << QStringLiteral("Open \u2713");
        QTest::newRow("unmark") << QStringLiteral("Open \u2713") << false << "Open";
        // Marks are removed wherever they stand, and the spaces left at the ends go with them.
        QTest::newRow("every mark goes") << QStringLiteral("\u2713Thru \u2713 ") << false << "Thru";
    }

    void checkMarks()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        QFETCH(QString, result);
        QCOMPARE(checkMarkedText(text, on), result);
    }

    void standardMarksFollowStaging()
    {
        CalMarkInputs in;
        in.hasOpen = in.hasThru = true;
        auto marks = standardMarks(in);
        // In the array, index 0 is the open and index 3 the through; the checks below show the
        // short at 1 and the port 2 load at 7.
        QCOMPARE(marks, (std::array<bool, 8>{true, false, false, true, false, false, false, false}));
        in.twelveTerm = true;
        marks = standardMarks(in);
        // A twelve-term calibration sets the last three marks by itself, although no port 2
        // standard is flagged in the input.
        QCOMPARE(marks, (std::array<bool, 8>{true, false, false, true, false, true, true, true}));
        // Two-port staging: the staged map alone, port 1 and port 2.
        in.twoPortStaging = true;
        // The open, through and twelve-term flags are still set from above, yet their marks must
        // vanish: while two-port staging runs, only what has been staged in this round counts.
        in.staged[StandardKind::Short] = in.staged[StandardKind::Port2Load] = true;
        marks = standardMarks(in);
        QCOMPARE(marks, (std::array<bool, 8>{false, true, false, false, false, false, false, true}));
    }

    // The badge names what the applied terms correct, not what the slot
    // lists hold, and counts the standards while they are staged.
    void badge_data()
    {
        QTest::addColumn<CalBadgeInputs>("in");
        QTest::addColumn<QString>("text");
        CalBadgeInputs in;
        in.standardCount = 5;
        QTest::newRow("nothing") << in << "CAL: none";
        in.staged = true;
        QTest::newRow("staged, nothing measured") << in << QStringLiteral("CAL: none \u00B7 staging 0/5");
        in.staged = false;
        // Three measured standards with nothing applied still read as incomplete, even though they
        // would suffice for a one-port calibration.
        in.hasOpen = in.hasShort = in.hasLoad = true;
        QTest::newRow("O+S+L measured") << in << "CAL: O+S+L (incomplete)";
        in.staged = true;
        in.stagedCount = 3;
        QTest::newRow("O+S+L staged") << in << QStringLiteral("CAL: O+S+L (incomplete) \u00B7 staging 3/5");
        // Dropping the short shows that the letters come from the flags one by one, in a fixed
        // order with the through before isolation.
        in.hasShort = false;
        in.hasIsolation = in.hasThru = true;
        in.stagedCount = 4;
        QTest::newRow("O+L+T+I") << in << QStringLiteral("CAL: O+L+T+I (incomplete) \u00B7 staging 4/5");
        // Seven of the eight two-port standards staged, nothing applied yet.
        in = CalBadgeInputs();
        // The slot flags are all off in two-port staging, so the text before the counter stays
        // "none" even with 7 of 8 standards staged.
        in.staged = true;
        in.stagedCount = 7;
        in.standardCount = 8;
        QTest::newRow("two-port staging") << in << QStringLiteral("CAL: none \u00B7 staging 7/8");

        // The four flags fill the applied struct by position, so their order here must follow its
        // members.
        auto applied = [](bool oneport, bool response, bool transmission, bool enhanced) {
            CalBadgeInputs in;
            in.calApplied = true;
            in.applied = {oneport, response, transmission, enhanced};
            in.standardCount = 5;
            return in;
        };
        QTest::newRow("SOL") << applied(true, false, false, false) << QStringLiteral("CAL: SOL \u2713");
        QTest::newRow("SOL and a through")
            << applied(true, false, true, false) << QStringLiteral("CAL: SOL + S21 response \u2713");
        // The enhanced flag replaces the whole "SOL + S21 response" wording, although both of
        // those flags are set as well.
        QTest::newRow("enhanced response")
            << applied(true, false, true, true) << QStringLiteral("CAL: enhanced response \u2713");
        QTest::newRow("an open only") << applied(false, true, false, false)
                                      << QStringLiteral("CAL: S11 response \u2713");
        QTest::newRow("a through only") << applied(false, false, true, false)
                                        << QStringLiteral("CAL: S21 response \u2713");
        QTest::newRow("an open and a through")
            << applied(false, true, true, false) << QStringLiteral("CAL: S11 + S21 response \u2713");
        in = applied(true, false, true, false);
        in.hasOpen = true; // the slot's lists are the staged ones: no say here
        in.staged = true;
        in.stagedCount = 1;
        QTest::newRow("applied, new standards staged")
            << in << QStringLiteral("CAL: SOL + S21 response \u2713 \u00B7 staging 1/5");
        in = CalBadgeInputs();
        // No slot flag and no staging is set, so the text rests on the twelve-term flag alone and
        // carries no counter.
        in.calApplied = in.twelveTerm = true;
        QTest::newRow("twelve-term, whatever the slot") << in << QStringLiteral("CAL: 12-term SOLT \u2713");
    }

    void badge()
    {
        QFETCH(CalBadgeInputs, in);
        QFETCH(QString, text);
        QCOMPARE(calBadgeText(in), text);
    }

    void chip_data()
    {
        QTest::addColumn<CalChipInputs>("in");
        QTest::addColumn<QString>("text");
        QTest::addColumn<CalTone>("tone");
        // One input gathers flags from row to row without clearing the earlier ones. Each new
        // result therefore also proves a precedence: the device calibration comes first, then the
        // off switch, out of range and interpolation.
        CalChipInputs in;
        QTest::newRow("nothing") << in << "Not calibrated" << CalTone::Fail;
        in.slotHasGrid = true;
        QTest::newRow("a grid, no standards") << in << "Cal off" << CalTone::Fail;
        in.anyStandard = true;
        QTest::newRow("standards not applied") << in << "Cal incomplete" << CalTone::Warning;
        in.calApplied = in.termsHaveGrid = true;
        QTest::newRow("applied on the grid") << in << "Calibrated" << CalTone::Pass;
        // The calibration still applies, but between its own frequencies, so the tone drops from
        // pass to warning.
        in.gridDiffers = true;
        QTest::newRow("interpolated") << in << "Interpolated" << CalTone::Warning;
        in.outOfRange = true;
        QTest::newRow("out of range beats interpolated") << in << "Out of cal range" << CalTone::Fail;
        in.showCalibrated = false;
        QTest::newRow("switched off") << in << "Cal off" << CalTone::Fail;
        in.deviceCalibration = true;
        QTest::newRow("device cal beats everything") << in << "Device cal" << CalTone::Warning;
        in = CalChipInputs();
        // Applied terms without a frequency grid cannot count as calibrated, so the chip falls
        // back to the state for standards that are not in use.
        in.calApplied = true;
        in.anyStandard = true;
        QTest::newRow("applied, terms without a grid") << in << "Cal incomplete" << CalTone::Warning;
        // A response calibration leaves what it does not cover raw.
        in = CalChipInputs();
        in.calApplied = in.termsHaveGrid = true;
        in.fullyCorrected = false;
        QTest::newRow("response only") << in << "Response cal" << CalTone::Warning;
        // When both warnings hold, the text about interpolation wins over the one about partial
        // correction.
        in.gridDiffers = true;
        QTest::newRow("response only, interpolated") << in << "Interpolated" << CalTone::Warning;
    }

    void chip()
    {
        QFETCH(CalChipInputs, in);
        QFETCH(QString, text);
        QFETCH(CalTone, tone);
        const CalChip chip = calChip(in);
        QCOMPARE(chip.text, text);
        QCOMPARE(chip.tone, tone);
        // The tooltip puts the explanation of the present state first and the fixed hint about the
        // click last, with a dash between them.
        QVERIFY(chip.tooltip().startsWith(chip.explanation + QStringLiteral("  \u2014  ")));
        QVERIFY(chip.tooltip().endsWith(QStringLiteral("Calibration state - click to open the Calibrate panel")));
    }

    void buttons_data()
    {
        QTest::addColumn<CalButtonInputs>("in");
        QTest::addColumn<QString>("live"); // s(tandards) a(pply) d(iscard) r(eset) e(cal)
        CalButtonInputs in;
        QTest::newRow("idle, nothing") << in << "s";
        in.ecalAvailable = true;
        QTest::newRow("module plugged in") << in << "se";
        in.anyStandard = true;
        QTest::newRow("something measured") << in << "sre";
        in.calStaged = true;
        QTest::newRow("staged") << in << "sadre";
        // Everything that could enable a button is still set from the rows above, so the empty
        // string shows that a running capture locks all five.
        in.capturePending = true;
        QTest::newRow("capturing") << in << "";
        in = CalButtonInputs();
        // Reset is live for an applied calibration even when no standard is measured, otherwise
        // there would be no way to remove it from this page.
        in.calApplied = true;
        QTest::newRow("applied") << in << "sr";
    }

    void buttons()
    {
        QFETCH(CalButtonInputs, in);
        QFETCH(QString, live);
        const CalButtons b = calButtons(in);
        QString got;
        // The letters are joined in this order, so the strings in the table have to be written as
        // s, a, d, r, e.
        const QList<std::pair<bool, char>> flags{
            {b.standards, 's'}, {b.apply, 'a'}, {b.discard, 'd'}, {b.reset, 'r'}, {b.ecal, 'e'}};
        for (const auto &[on, letter] : flags) {
            if (on)
                got += QLatin1Char(letter);
        }
        QCOMPARE(got, live);
    }

    void pageRows_data()
    {
        QTest::addColumn<CalibrateControlInputs>("in");
        QTest::addColumn<bool>("port2");
        QTest::addColumn<bool>("deviceCal");
        QTest::addColumn<bool>("ecal");
        CalibrateControlInputs in;
        // The module is listed from the start, which shows that it is of no use until a device is
        // connected.
        in.fennixListed = true;
        QTest::newRow("no device") << in << false << false << false;
        in.connected = true;
        QTest::newRow("one-port device") << in << false << false << true;
        in.canUseDeviceCalibration = true;
        QTest::newRow("device with its own calibration") << in << false << true << true;
        in = CalibrateControlInputs();
        in.connected = in.twoPort = in.fennixListed = true;
        QTest::newRow("two-port device") << in << true << false << true;
        // A device in its bootloader keeps its port 2 rows but cannot sweep for the module, so
        // only the e-cal goes away. Flashing is treated the same way further down.
        in.updateMode = true;
        QTest::newRow("two-port device in its bootloader") << in << true << false << false;
        in = CalibrateControlInputs();
        in.connected = true;
        QTest::newRow("one-port device, no module") << in << false << false << false;
        in.twoPort = true;
        in.fennixListed = true;
        in.flashing = true;
        QTest::newRow("two-port device, flashing") << in << true << false << false;
        // The twoPort flag is still set, so this row shows that the port 2 rows need a connection
        // as well.
        in.connected = false;
        QTest::newRow("two-port device gone") << in << false << false << false;
    }

    void pageRows()
    {
        QFETCH(CalibrateControlInputs, in);
        QFETCH(bool, port2);
        QFETCH(bool, deviceCal);
        QFETCH(bool, ecal);
        const CalibrateControls c = calibrateControls(in);
        QCOMPARE(c.port2Shown, port2);
        // Port 2 and the enhanced option are never shown together; one of them is always there,
        // the enhanced option also when no device is connected.
        QCOMPARE(c.enhancedShown, !port2);
        QCOMPARE(c.deviceCalibrationShown, deviceCal);
        QCOMPARE(c.ecalAvailable, ecal);
        // The tip explains why the module cannot be used, so it is empty exactly when it can.
        QCOMPARE(c.ecalTip.isEmpty(), ecal);
    }

    void kitFields_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("member");
        // The rows stand in field order, because the row number is passed to the rules as the
        // field index. A new field needs its row at the same position, and kitFields needs the
        // matching member in its list.
        const char *const rows[][2] = {
            {"Open C0 (fF)", "open.C0"},
            {"Open C1 (1e-27 F/Hz)", "open.C1"},
            {"Open C2 (1e-36 F/Hz\u00B2)", "open.C2"},
            {"Open C3 (1e-45 F/Hz\u00B3)", "open.C3"},
            {"Open delay (ps)", "open.delay"},
            {"Open loss (G\u03A9/s)", "open.loss"},
            {"Short L0 (pH)", "short.L0"},
            {"Short L1 (1e-24 H/Hz)", "short.L1"},
            {"Short L2 (1e-33 H/Hz\u00B2)", "short.L2"},
            {"Short L3 (1e-42 H/Hz\u00B3)", "short.L3"},
            {"Short delay (ps)", "short.delay"},
            {"Short loss (G\u03A9/s)", "short.loss"},
            {"Load R (\u03A9)", "load.resistance"},
            {"Load L (pH)", "load.Lseries"},
            {"Load C\u2212 (pF)", "load.Cparallel"},
            {"Load delay (ps)", "load.delay"},
            {"Load loss (G\u03A9/s)", "load.loss"},
            {"Thru delay (ps)", "through.delay"},
            {"Thru loss (G\u03A9/s)", "through.loss"},
        };
        for (int i = 0; i < kitFieldCount; ++i)
            QTest::newRow(rows[i][1]) << i << QString::fromUtf8(rows[i][0]) << QString::fromLatin1(rows[i][1]);
    }

    void kitFields()
    {
        QFETCH(int, field);
        QFETCH(QString, label);
        QFETCH(QString, member);
        QCOMPARE(kitFieldLabels().size(), kitFieldCount);
        QCOMPARE(kitFieldLabels().at(field), label);
        // A load resistance has to stay above zero, while the other fields may be negative, as
        // fitted coefficients often are.
        QCOMPARE(kitFieldMinimum(field), member == QLatin1String("load.resistance") ? 0.1 : -1e9);

        // Each field reaches its own member and no other.
        KitFieldValues values{};
        // Only one field differs from zero, so a value that lands in the wrong member shows up
        // twice: as 12.5 where zero belongs and as zero where 12.5 belongs.
        values[field] = 12.5;
        CalKit base;
        // The page has no field for this inductance or for the capacitance of the through, so both
        // must come from the base kit instead of being reset.
        base.open.L0 = 3.0; // never shown: kept
        base.through.C0 = 4.0;
        const CalKit kit = kitFromFields(base, values, false);
        const std::pair<const char *, double> members[] = {
            {"open.C0", kit.open.C0},
            {"open.C1", kit.open.C1},
            {"open.C2", kit.open.C2},
            {"open.C3", kit.open.C3},
            {"open.delay", kit.open.delay},
            {"open.loss", kit.open.loss},
            {"short.L0", kit.short_.L0},
            {"short.L1", kit.short_.L1},
            {"short.L2", kit.short_.L2},
            {"short.L3", kit.short_.L3},
            {"short.delay", kit.short_.delay},
            {"short.loss", kit.short_.loss},
            {"load.resistance", kit.load.resistance},
            {"load.Lseries", kit.load.Lseries},
            {"load.Cparallel", kit.load.Cparallel},
            {"load.delay", kit.load.delay},
            {"load.loss", kit.load.loss},
            {"through.delay", kit.through.delay},
            {"through.loss", kit.through.loss},
        };
        // The number arrives unscaled, so the kit members hold the units named in the labels. In
        // the other rows load.resistance must be 0.0, which is below its minimum of 0.1:
        // kitFromFields does not enforce the minimum.
        for (const auto &[name, value] : members)
            QCOMPARE(value, member == QLatin1String(name) ? 12.5 : 0.0);
        QCOMPARE(kit.open.L0, 3.0);
        QCOMPARE(kit.through.C0, 4.0);
        QVERIFY(!kit.load.Cfirst);
        // The values differ from those of the base kit, so its name would no longer fit.
        QCOMPARE(kit.name, QStringLiteral("Custom"));
        // Reading the fields back closes the circle: showing a kit and taking it from the page
        // again changes nothing.
        QCOMPARE(kitFieldValues(kit), values);
    }

    void kitNameKept()
    {
        CalKit kit;
        kit.name = QStringLiteral("Imported kit");
        // The fields are the kit's own values, so merely passing an imported kit through the page
        // must not rename it.
        QCOMPARE(kitFromFields(kit, kitFieldValues(kit), true).name, kit.name);
        QVERIFY(kitFromFields(kit, kitFieldValues(kit), true).load.Cfirst);
    }

    void portExtensionLengths_data()
    {
        QTest::addColumn<double>("velocityFactor");
        QTest::addColumn<double>("used");
        QTest::newRow("0.66") << 0.66 << 0.66;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("0.1") << 0.1 << 0.1;
        // A factor of zero would make the delay infinite, so 0.1 is used in its place, and for
        // anything below it. NaN needs care, since a plain "less than 0.1" test is false for it.
        QTest::newRow("0 counts as 0.1") << 0.0 << 0.1;
        QTest::newRow("negative counts as 0.1") << -0.5 << 0.1;
        QTest::newRow("NaN counts as 0.1") << notANumber << 0.1;
    }

    void portExtensionLengths()
    {
        QFETCH(double, velocityFactor);
        QFETCH(double, used);
        QCOMPARE(effectiveVelocityFactor(velocityFactor), used);
        const double delay = portExtensionDelay(0.1, velocityFactor);
        // The signal runs through the extension twice, there and back, hence the factor 2. For 0.1
        // m at 0.66 this is 0.2 / (0.66 * 299792458), about 1.011 ns.
        QCOMPARE(delay, 2.0 * 0.1 / (used * 299792458.0));
        // The way back must use the same limited factor, otherwise the length would not return to
        // 0.1 m in the rows for zero, negative and NaN.
        QVERIFY(std::abs(portExtensionLength(delay, velocityFactor) - 0.1) < 1e-15);
    }

    // Worked by hand, 1e-9 * 0.1 * 299792458 / 2 gives 0.0149896229 m. The fixed number catches an
    // error that both conversions share, which the round trip above would cancel out.
    void portExtensionAtTheMinimum()
    {
        // A 1 ns delay at the smallest velocity factor.
        QVERIFY(std::abs(portExtensionLength(1e-9, 0.1) - 0.0149896229) < 1e-12);
    }
};

// The rules need no window, so a plain QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCalibrationRules)
#include "tst_calibrationrules.moc"
