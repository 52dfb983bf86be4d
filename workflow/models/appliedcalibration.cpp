/*
 * Holds the calibration in use and decides how a raw sweep is corrected with it. applyOnePort(),
 * applyTwoPort(), resolve(), adopt() and reset() replace the solved terms and emit no signal, so
 * announcing the change is up to their caller. The switches do emit, and correctedSweep() combines
 * them with the terms and the device's own calibration on each call. Stored calibrations are read,
 * checked and returned by readStored() without being applied.
 */
#include "workflow/models/appliedcalibration.h"

#include "calibration/calslotjson.h"
#include "calibration/solvecheck.h"
#include "calibration/twelveterm.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "workflow/rules/calibrationrules.h"

#include <QJsonDocument>
#include <utility>

namespace {

// A NaN compares unequal to 0, so it counts as a correction.
bool noCorrection(const PortCorrection &p)
{
    return p.s11Delay == 0.0 && p.s11DcLossDb == 0.0 && p.s11LossDb == 0.0 && p.s21Delay == 0.0 && p.s21OffsetDb == 0.0
        && p.s22Delay == 0.0 && p.s22DcLossDb == 0.0 && p.s22LossDb == 0.0;
}

// The standards' true responses at the port-1 grid, from the kit.
CalSlot twoPortSlot(TwoPortStandards &st, const CalKit &kit)
{
    // Besides returning the slot, this fills the standards' true responses in `st`. The open
    // measured at port 1 supplies the frequency grid.
    CalSlot slot;
    slot.name = QStringLiteral("Two-port SOLT");
    slot.kit = kit;
    for (const SweepPoint &p : std::as_const(st.openP1)) {
        slot.freqs.append(p.frequency);
        st.actualP1.open.append(kit.standardGamma(CalKit::Open, p.frequency));
        st.actualP1.short_.append(kit.standardGamma(CalKit::Short, p.frequency));
        st.actualP1.load.append(kit.standardGamma(CalKit::Load, p.frequency));
    }
    QList<SweepPoint> thruTrue;
    thruTrue.reserve(st.thru.size());
    for (const SweepPoint &p : std::as_const(st.thru)) {
        const std::complex<double> t = kit.throughTransmission(p.frequency);
        // The ideal thru passes the same transmission in both directions and reflects nothing.
        thruTrue.append(SweepPoint{p.frequency, {}, t, t, {}});
    }
    st.thruTrue = thruTrue;
    return slot;
}

// The one-port columns of a solved two-port calibration.
void fillOnePortColumns(CalSlot &slot, const TwoPortStandards &st)
{
    // A standard with fewer points than the grid is filled up with zeros, so that all columns keep
    // the length of slot.freqs.
    auto s11At = [](const QList<SweepPoint> &s, qsizetype i) {
        return i < s.size() ? s.at(i).s11 : std::complex<double>();
    };
    const qsizetype n = slot.freqs.size();
    for (qsizetype i = 0; i < n; ++i) {
        slot.open.append(s11At(st.openP1, i));
        slot.short_.append(s11At(st.shortP1, i));
        slot.load.append(s11At(st.loadP1, i));
        slot.thru.append(i < st.thru.size() ? st.thru.at(i).s21 : std::complex<double>());
        slot.thru11.append(s11At(st.thru, i));
    }
}

} // namespace

AppliedCalibration::AppliedCalibration(DeviceService *service, QObject *parent) : QObject(parent), m_service(service)
{
}

QList<SweepPoint> AppliedCalibration::correctedSweep(const QList<SweepPoint> &points, const PortCorrection *correction,
                                                     bool twoPortFamily) const
{
    const PortCorrection &p = correction ? *correction : PortCorrection::none();
    // Not corrected here when nothing is applied, when the raw view is chosen, or when the device
    // corrects its own data, which would then be corrected twice. The port correction is a
    // separate matter and still applies, through default error terms.
    if (!m_calApplied || !m_showCalibrated || deviceCalibrationInUse()) {
        if (noCorrection(p))
            return points;
        return ErrorTerms().apply(points, p);
    }
    // A two-port calibration counts only in the two-port family; elsewhere
    // the one-port terms solved from the same slot apply.
    if (m_twelveTermCal && twoPortFamily) {
        // The two-port terms take no port correction, so it follows as a second step with default
        // error terms; the one-port path below does both in one call.
        const QList<SweepPoint> corrected = m_twelveTermCal->apply(points);
        return correction ? ErrorTerms().apply(corrected, p) : corrected;
    }
    return m_errorTerms.apply(points, p);
}

bool AppliedCalibration::deviceCalibrationInUse() const
{
    // The wish alone is not enough: the device must be connected and able to do it. The wish
    // survives a disconnect, so the answer can change without any switch being touched.
    return m_useDeviceCalibration && m_service->isConnected() && m_service->canUseDeviceCalibration();
}

bool AppliedCalibration::noteDeviceCalibrationInUse()
{
    // Compares with the answer last noted and signals only a difference. Needed because connecting
    // or disconnecting changes the answer without going through a setter.
    const bool inUse = deviceCalibrationInUse();
    if (inUse == m_deviceCalibrationInUse)
        return false;
    m_deviceCalibrationInUse = inUse;
    emit correctionChanged();
    return true;
}

void AppliedCalibration::setShowCalibrated(bool on)
{
    m_showCalibrated = on;
    emit stateChanged();
    emit correctionChanged();
}

void AppliedCalibration::setUseDeviceCalibration(bool on)
{
    // A refused request is answered with `false`, so that a control already switched on returns to
    // off, and the device is not asked.
    if (on && !(m_service->isConnected() && m_service->canUseDeviceCalibration())) {
        m_useDeviceCalibration = false;
        emit useDeviceCalibrationChanged(false);
        emit statusText(UiText::translated(QStringLiteral("This device cannot report its own calibration")));
        return;
    }
    // Taken before the value is overwritten. An unchanged request still reaches a connected device
    // and is echoed, but does not emit stateChanged().
    const bool changed = on != m_useDeviceCalibration;
    m_useDeviceCalibration = on;
    if (m_service->isConnected())
        m_service->setUseDeviceCalibration(on);
    emit useDeviceCalibrationChanged(on);
    if (!changed)
        return;
    emit stateChanged();
    // Comes after the wish is stored, since it works out the new state from it.
    noteDeviceCalibrationInUse();
}

void AppliedCalibration::setSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration)
{
    m_showCalibrated = showCalibrated;
    m_enhancedResponse = enhanced;
    m_useDeviceCalibration = useDeviceCalibration;
    // Brought up to date here because correctionChanged() is emitted below anyway; a later
    // noteDeviceCalibrationInUse() then does not report the same change again. The device itself
    // is not told by this method.
    m_deviceCalibrationInUse = deviceCalibrationInUse();
    emit switchesChanged();
    emit stateChanged();
    emit correctionChanged();
}

bool AppliedCalibration::applyOnePort(const CalSlot &slot, UiText *problem)
{
    // Solved into a local and checked twice before any member changes, so a failed attempt leaves
    // the calibration in use as it was.
    const ErrorTerms terms = slot.solve();
    if (!terms.valid) {
        *problem = UiText::translated(QStringLiteral("Calibration incomplete. Check the measured standards."));
        return false;
    }
    if (const std::optional<ecal::StepText> solveProblem = oneportSolveProblem(slot, terms)) {
        *problem = UiText::translated(solveProblem->text, solveProblem->args);
        return false;
    }
    // An earlier two-port calibration has to go, as correctedSweep() would prefer it to these
    // terms in the two-port family.
    m_twelveTermCal.reset();
    m_errorTerms = terms;
    m_calApplied = true;
    return true;
}

bool AppliedCalibration::applyTwoPort(const QMap<int, QList<SweepPoint>> &staged, const CalKit &kit, CalSlot *slot,
                                      UiText *problem)
{
    TwoPortStandards st;
    // A standard that was not staged becomes an empty list, and the solver is left to report it.
    st.openP1 = staged.value(StandardKind::Open);
    st.shortP1 = staged.value(StandardKind::Short);
    st.loadP1 = staged.value(StandardKind::Load);
    st.thru = staged.value(StandardKind::Thru);
    st.openP2 = staged.value(StandardKind::Port2Open);
    st.shortP2 = staged.value(StandardKind::Port2Short);
    st.loadP2 = staged.value(StandardKind::Port2Load);
    // Assigned only when measured, so that a skipped isolation step stays distinct from an empty
    // measurement.
    if (staged.contains(StandardKind::Isolation))
        st.isolation = staged.value(StandardKind::Isolation);
    // Must run before the solver, which gets the true responses through `st`.
    CalSlot solved = twoPortSlot(st, kit);

    CalError error;
    std::optional<TwelveTermCal> cal = solveTwelveTerm(st, &error);
    // Neither the members nor *slot have been touched yet, so a failure keeps the previous
    // calibration.
    if (!cal) {
        const ecal::StepText text = twoPortCalErrorMessage(error);
        *problem = UiText::translated(text.text, text.args);
        return false;
    }
    // The slot's measured columns are needed by solve() below, which derives the one-port terms
    // used outside the two-port family.
    fillOnePortColumns(solved, st);
    m_twelveTermCal = std::move(cal);
    m_errorTerms = solved.solve();
    // One-port terms that turn out invalid do not undo the two-port calibration.
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
    *slot = std::move(solved);
    return true;
}

void AppliedCalibration::resolve(const CalSlot &slot)
{
    // Solves the one-port terms again and leaves a two-port calibration as it is, so the result
    // can count as applied through either.
    m_errorTerms = slot.solve();
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
}

void AppliedCalibration::adopt(const std::optional<TwelveTermCal> &twelveTerm, const ErrorTerms &terms)
{
    // Takes terms that are already solved; an empty optional drops the two-port calibration.
    m_twelveTermCal = twelveTerm;
    m_errorTerms = terms;
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
}

void AppliedCalibration::reset()
{
    m_twelveTermCal.reset();
    m_errorTerms = ErrorTerms();
    m_calApplied = false;
}

void AppliedCalibration::saveStored(DeviceKind family, const std::optional<StoredCalibration> &calibration)
{
    QString error;
    // A failed save affects only the stored copy: it is reported in the status line and the log,
    // and the calibration in use is kept.
    if (m_store.save(family, calibration, &error))
        return;
    const UiText message = UiText::translated(QStringLiteral("The calibration could not be saved: {0}"), {error});
    emit statusText(message);
    logMessage(LogLevel::Warning, uiTrText(message));
}

std::optional<StoredCalibration> AppliedCalibration::readStored(DeviceKind family)
{
    QString readError;
    QString source;
    // Three outcomes: a reason to ignore it, which is reported; nothing stored, which is silent;
    // or a calibration for the caller. In the first two the store is told there is none, while
    // after a success that is left to noteStored().
    const QByteArray bytes = m_store.read(family, &readError, &source);
    // A stored calibration that cannot be read is said once, naming where it
    // was, and a damaged file is kept aside before a later save replaces it.
    auto ignore = [&](const QString &reason, bool damagedFile) {
        QString message = QStringLiteral("Saved calibration ignored: ") + reason;
        if (damagedFile) {
            // The message names the new file only if setting it aside worked; otherwise the
            // warning goes out without it.
            const QString aside = setAsideDamagedFile(source, nullptr);
            if (!aside.isEmpty())
                message += QStringLiteral(" (kept as %1)").arg(aside);
        }
        logMessage(LogLevel::Warning, message);
        emit statusText(UiText::verbatim(message));
        m_store.noteRead(family, std::nullopt);
        return std::optional<StoredCalibration>();
    };
    // Without readable bytes there is no evidence of damage, so the file stays where it is.
    if (!readError.isEmpty())
        return ignore(readError, false);
    if (bytes.isEmpty()) {
        m_store.noteRead(family, std::nullopt);
        return std::nullopt;
    }
    // The source is either the settings key or a file, and only a file can be set aside. Its name
    // also goes in front of the slot reader's error.
    const bool fromFile = source != ActiveCalibrationStore::settingsKey(family);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Text that is not valid JSON gives a null document; valid JSON with unusable content is
    // caught by the slot reader below.
    if (document.isNull())
        return ignore(QStringLiteral("%1: %2").arg(source, parseError.errorString()), fromFile);
    StoredCalibration stored;
    QString error;
    if (!readCalibrationSlot(document.object(), &stored.slot, &stored.correction, &error, &stored.twelveTerm))
        return ignore(fromFile ? QStringLiteral("%1: %2").arg(source, error) : error, fromFile);
    return stored;
}

void AppliedCalibration::noteStored(DeviceKind family, const std::optional<StoredCalibration> &calibration)
{
    m_store.noteRead(family, calibration);
}
