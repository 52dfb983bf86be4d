/*
 * Turns small records of workflow state into decisions and texts, keeping no state between calls.
 * Two index orders hold the code together. A StandardKind number selects a name, a simulator model
 * and a mark, while the position of a kit field links its label, its lower limit and its place in
 * both kit conversions. captureVerdict judges a finished sweep and takes its stop tolerance from
 * captureStopToleranceHz; the badge and the chip describe the calibration from flags the caller
 * gathers.
 */
#include "workflow/rules/calibrationrules.h"

#include "core/sweeprequest.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QString checkMark = QStringLiteral("\u2713");

// The order is fixed whatever was measured first: open, load and thru give "O+L+T". An empty
// result makes calBadgeText write "CAL: none".
QString standardLetters(bool open, bool short_, bool load, bool thru, bool isolation)
{
    QStringList letters;
    if (open)
        letters << QStringLiteral("O");
    if (short_)
        letters << QStringLiteral("S");
    if (load)
        letters << QStringLiteral("L");
    if (thru)
        letters << QStringLiteral("T");
    if (isolation)
        letters << QStringLiteral("I");
    return letters.join(QLatin1Char('+'));
}

} // namespace

QString standardKindName(int kind)
{
    // Entries follow the StandardKind values. A kind counted in the enum but left out here would
    // leave a null pointer at the end.
    static const char *const names[StandardKind::count] = {
        "OPEN", "SHORT", "LOAD", "THRU", "ISOLATION", "PORT 2 OPEN", "PORT 2 SHORT", "PORT 2 LOAD",
    };
    if (kind < 0 || kind >= StandardKind::count)
        return QString();
    return QString::fromLatin1(names[kind]);
}

int simulatorModelForStandard(int kind)
{
    // In StandardKind order too. An entry left out would become 0, not the -1 that marks an
    // unknown kind.
    static const int models[StandardKind::count] = {
        SimulatorDut::Open,      SimulatorDut::Short,     SimulatorDut::Load,       SimulatorDut::Thru,
        SimulatorDut::Isolation, SimulatorDut::Port2Open, SimulatorDut::Port2Short, SimulatorDut::Port2Load,
    };
    if (kind < 0 || kind >= StandardKind::count)
        return -1;
    return models[kind];
}

bool isTwoPortSetup(const SetupInputs &in)
{
    return in.connected && in.twoPort;
}

double captureStopToleranceHz(bool roundedGrid, double startHz, double stopHz, int points, int mode)
{
    if (!roundedGrid || startHz == stopHz)
        return 1.0;
    // A step rounded to whole hertz is off by up to 0.5 Hz, which adds up over the steps of a
    // block. A linear sweep is one block: 401 points allow 400 * 0.5 + 1 = 201 Hz. A logarithmic
    // one has a block per ten points, from 1 to 32: 101 points make 10 blocks of 10 steps, so 6
    // Hz. Both divisions drop the remainder.
    const int blocks = (mode == SweepLogarithmic && startHz > 0.0) ? std::clamp(points / 10, 1, 32) : 1;
    return ((points - 1) / blocks) * 0.5 + 1.0;
}

CaptureVerdict captureVerdict(const CaptureCheck &in)
{
    // Identity comes first, because the error or the points of another sweep say nothing about
    // this capture.
    if (in.captureSweepId != in.finishedSweepId)
        return CaptureVerdict::IdentityMismatch;
    if (in.failed)
        return CaptureVerdict::Failed;
    const double tolerance = captureStopToleranceHz(in.roundedGrid, in.startHz, in.stopHz, in.requestedPoints, in.mode);
    // Written so that a NaN frequency counts as incomplete.
    const bool complete = in.pointCount > 0 && in.pointCount == in.requestedPoints
        && std::abs(in.firstHz - in.startHz) <= 1.0 && std::abs(in.lastHz - in.stopHz) <= tolerance;
    if (!complete)
        return CaptureVerdict::Incomplete;
    // Has to stand before the change test, so that a simulator trace equal to the one before is
    // still staged.
    if (in.twoPortSimulator)
        return CaptureVerdict::Stage;
    // The negated test also catches NaN: a difference that cannot be computed counts as unchanged,
    // where "<= 1e-12" would let it be staged.
    if (in.haveSweepBefore && !(in.changeFromBefore > 1e-12))
        return CaptureVerdict::Unchanged;
    return CaptureVerdict::Stage;
}

QString checkMarkedText(const QString &text, bool on)
{
    // Removing every old mark first keeps repeated calls from piling marks up: "Open ✓" stays
    // "Open ✓" when on and becomes "Open" when off.
    QString bare = text;
    bare.remove(checkMark);
    bare = bare.trimmed();
    if (on)
        bare += QStringLiteral(" ") + checkMark;
    return bare;
}

std::array<bool, StandardKind::count> standardMarks(const CalMarkInputs &in)
{
    std::array<bool, StandardKind::count> marks{};
    // Staged and measured standards are not mixed: during two-port staging the working slot's own
    // lists are ignored.
    if (in.twoPortStaging)
        return in.staged;
    marks[StandardKind::Open] = in.hasOpen;
    marks[StandardKind::Short] = in.hasShort;
    marks[StandardKind::Load] = in.hasLoad;
    marks[StandardKind::Thru] = in.hasThru;
    marks[StandardKind::Isolation] = in.hasIsolation;
    // The inputs have no separate port-2 flags for the slot, so these three are marked together.
    for (int kind = StandardKind::Port2Open; kind <= StandardKind::Port2Load; ++kind)
        marks[kind] = in.twelveTerm;
    return marks;
}

namespace {

// The name of what an applied calibration corrects.
QString appliedCalText(const CalBadgeInputs &in)
{
    // Order matters, since the flags can overlap: one-port terms with both enhanced and
    // transmission set read as enhanced response, and the plain one-port test would hide the two
    // above it if it came first. The last text is reached by elimination, without testing
    // c.transmission.
    const CalCoverage &c = in.applied;
    if (in.twelveTerm)
        return QStringLiteral("CAL: 12-term SOLT \u2713");
    if (c.oneport && c.enhanced)
        return QStringLiteral("CAL: enhanced response \u2713");
    if (c.oneport && c.transmission)
        return QStringLiteral("CAL: SOL + S21 response \u2713");
    if (c.oneport)
        return QStringLiteral("CAL: SOL \u2713");
    if (c.response && c.transmission)
        return QStringLiteral("CAL: S11 + S21 response \u2713");
    if (c.response)
        return QStringLiteral("CAL: S11 response \u2713");
    return QStringLiteral("CAL: S21 response \u2713");
}

} // namespace

QString calBadgeText(const CalBadgeInputs &in)
{
    QString text;
    if (in.calApplied) {
        text = uiTr(appliedCalText(in));
    } else {
        const QString letters = standardLetters(in.hasOpen, in.hasShort, in.hasLoad, in.hasThru, in.hasIsolation);
        text = letters.isEmpty() ? uiTr(QStringLiteral("CAL: none"))
                                 : uiTrArgs(QStringLiteral("CAL: {0} (incomplete)"), {letters});
    }
    // Added to either text, so an applied calibration stays named while another is staged: "CAL:
    // SOL ✓ · staging 2/8".
    if (in.staged)
        text += uiTrArgs(QStringLiteral(" \u00B7 staging {0}/{1}"),
                         {QString::number(in.stagedCount), QString::number(in.standardCount)});
    return text;
}

QString CalChip::tooltip() const
{
    return uiTr(explanation) + QStringLiteral("  \u2014  ")
        + uiTr(QStringLiteral("Calibration state - click to open the Calibrate panel"));
}

CalChip calChip(const CalChipInputs &in)
{
    const QString off = QStringLiteral("Calibration data exists but is switched off.");
    // The first match wins, so the order of the tests ranks the states. A device calibration hides
    // whatever the other flags say.
    if (in.deviceCalibration)
        return {QStringLiteral("Device cal"),
                QStringLiteral("The device does its own calibration; it cannot report whether its error terms "
                               "interpolate."),
                CalTone::Warning};
    if (in.calApplied && !in.showCalibrated)
        return {QStringLiteral("Cal off"), off, CalTone::Fail};
    // The graver finding is tested first: a sweep that is out of range and also off the grid must
    // read "Out of cal range", not "Interpolated". Applied terms without a grid fall through to
    // the tests on the working slot.
    if (in.calApplied && in.termsHaveGrid) {
        if (in.outOfRange)
            return {QStringLiteral("Out of cal range"),
                    QStringLiteral("Part of the sweep lies outside the calibrated range; the error terms are "
                                   "extrapolated there."),
                    CalTone::Fail};
        if (in.gridDiffers)
            return {QStringLiteral("Interpolated"),
                    QStringLiteral("The sweep points differ from the calibration grid, so the error terms are "
                                   "interpolated."),
                    CalTone::Warning};
        if (!in.fullyCorrected)
            return {QStringLiteral("Response cal"),
                    QStringLiteral("Only a response calibration is applied: what it does not correct shows raw "
                                   "measurements."),
                    CalTone::Warning};
        return {QStringLiteral("Calibrated"), QStringLiteral("Calibration applied point for point."), CalTone::Pass};
    }
    if (in.anyStandard)
        return {QStringLiteral("Cal incomplete"), QStringLiteral("Standards are measured but not applied yet."),
                CalTone::Warning};
    if (in.slotHasGrid)
        return {QStringLiteral("Cal off"), off, CalTone::Fail};
    return {QStringLiteral("Not calibrated"),
            QStringLiteral("No calibration applied: the traces show raw measurements."), CalTone::Fail};
}

CalButtons calButtons(const CalButtonInputs &in)
{
    // While a capture is out nothing may change the calibration under it;
    // otherwise a button is live exactly when its action has something to do.
    CalButtons b;
    const bool idle = !in.capturePending;
    b.standards = idle;
    b.apply = idle && in.calStaged;
    b.discard = idle && in.calStaged;
    b.reset = idle && (in.calApplied || in.calStaged || in.anyStandard);
    b.ecal = idle && in.ecalAvailable;
    return b;
}

CalibrateControls calibrateControls(const CalibrateControlInputs &in)
{
    CalibrateControls c;
    c.port2Shown = isTwoPortSetup({in.connected, in.twoPort});
    // Follows port2Shown rather than in.twoPort, so this row also shows while nothing is
    // connected.
    c.enhancedShown = !c.port2Shown;
    c.deviceCalibrationShown = in.connected && in.canUseDeviceCalibration;
    c.ecalAvailable = in.connected && !in.updateMode && !in.flashing && in.fennixListed;
    if (!c.ecalAvailable)
        c.ecalTip = uiTr(QStringLiteral("Plug in a Fennix module to use electronic calibration."));
    return c;
}

const QList<QString> &kitFieldLabels()
{
    // Entry i labels value i of kitFieldValues and kitFromFields, and kitFieldMinimum tests "Load
    // R" by its index, 12. Inserting or moving a field therefore means changing all of them
    // together.
    static const QList<QString> labels = {
        QStringLiteral("Open C0 (fF)"),
        QStringLiteral("Open C1 (1e-27 F/Hz)"),
        QStringLiteral("Open C2 (1e-36 F/Hz\u00B2)"),
        QStringLiteral("Open C3 (1e-45 F/Hz\u00B3)"),
        QStringLiteral("Open delay (ps)"),
        QStringLiteral("Open loss (G\u03A9/s)"),
        QStringLiteral("Short L0 (pH)"),
        QStringLiteral("Short L1 (1e-24 H/Hz)"),
        QStringLiteral("Short L2 (1e-33 H/Hz\u00B2)"),
        QStringLiteral("Short L3 (1e-42 H/Hz\u00B3)"),
        QStringLiteral("Short delay (ps)"),
        QStringLiteral("Short loss (G\u03A9/s)"),
        QStringLiteral("Load R (\u03A9)"),
        QStringLiteral("Load L (pH)"),
        QStringLiteral("Load C\u2212 (pF)"),
        QStringLiteral("Load delay (ps)"),
        QStringLiteral("Load loss (G\u03A9/s)"),
        QStringLiteral("Thru delay (ps)"),
        QStringLiteral("Thru loss (G\u03A9/s)"),
    };
    return labels;
}

double kitFieldMinimum(int field)
{
    // A load of no resistance is not a load.
    return field == 12 ? 0.1 : -1e9;
}

int kitFieldOutOfRange(const KitFieldValues &values)
{
    for (int i = 0; i < kitFieldCount; ++i) {
        const double v = values[size_t(i)];
        // NaN compares false with both limits, so it takes isfinite to reject it. A load
        // resistance of 0.05 is below 0.1 and returns 12, unless an earlier field is bad.
        if (!std::isfinite(v) || v < kitFieldMinimum(i) || v > kitFieldMaximum)
            return i;
    }
    return -1;
}

KitFieldValues kitFieldValues(const CalKit &kit)
{
    return {kit.open.C0,      kit.open.C1,     kit.open.C2,         kit.open.C3,      kit.open.delay,
            kit.open.loss,    kit.short_.L0,   kit.short_.L1,       kit.short_.L2,    kit.short_.L3,
            kit.short_.delay, kit.short_.loss, kit.load.resistance, kit.load.Lseries, kit.load.Cparallel,
            kit.load.delay,   kit.load.loss,   kit.through.delay,   kit.through.loss};
}

CalKit kitFromFields(const CalKit &kit, const KitFieldValues &v, bool loadCapFirst)
{
    // Starting from a copy keeps what the fields do not cover. Values are stored unchecked;
    // kitFieldOutOfRange is the separate test for them.
    CalKit k = kit;
    if (k.name.isEmpty())
        k.name = QStringLiteral("Custom");
    k.open.C0 = v[0];
    k.open.C1 = v[1];
    k.open.C2 = v[2];
    k.open.C3 = v[3];
    k.open.delay = v[4];
    k.open.loss = v[5];
    k.short_.L0 = v[6];
    k.short_.L1 = v[7];
    k.short_.L2 = v[8];
    k.short_.L3 = v[9];
    k.short_.delay = v[10];
    k.short_.loss = v[11];
    k.load.resistance = v[12];
    k.load.Lseries = v[13];
    k.load.Cparallel = v[14];
    k.load.delay = v[15];
    k.load.loss = v[16];
    k.through.delay = v[17];
    k.through.loss = v[18];
    k.load.Cfirst = loadCapFirst;
    return k;
}

double effectiveVelocityFactor(double velocityFactor)
{
    // With the test turned round to "<", NaN would be returned. The result is at least 0.1, which
    // keeps the divisor in portExtensionDelay above zero.
    return velocityFactor > minVelocityFactor ? velocityFactor : minVelocityFactor;
}

double portExtensionLength(double delaySeconds, double velocityFactor)
{
    // For example, 1 ns at a factor of 0.66 gives 1e-9 * 0.5 * 299792458 * 0.66, about 0.099 m.
    return delaySeconds * 0.5 * speedOfLight * effectiveVelocityFactor(velocityFactor);
}

double portExtensionDelay(double lengthMetres, double velocityFactor)
{
    // Undoes portExtensionLength when given the same factor, even one below the minimum, as both
    // raise it to 0.1.
    return 2.0 * lengthMetres / (effectiveVelocityFactor(velocityFactor) * speedOfLight);
}
