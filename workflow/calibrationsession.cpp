/*
 * Takes a calibration from measured standards to corrected sweeps. A capture passes through
 * measureStandard, checkCaptureSweep and stageCapturedStandard, and applyCalStaged then solves
 * what is staged into the terms that correctedSweep uses. One-port standards are staged in the
 * working slot itself, with the applied slot kept as a backup; two-port standards wait in a
 * separate map until they are solved together. Code that shows or stores the applied calibration
 * must therefore choose between slot and backup. Methods that replace the calibration cancel a
 * pending capture first, so that its late result cannot be staged over the new state.
 */
#include "workflow/calibrationsession.h"

#include "calibration/calkitjson.h"
#include "calibration/calslotjson.h"
#include "calibration/fennixmodule.h"
#include "calibration/solvecheck.h"
#include "calibration/twelveterm.h"
#include "core/boundedread.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/deviceconnection.h"
#include "workflow/profilemodel.h"
#include "workflow/stimulusmodel.h"
#include "workflow/userprompts.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <cmath>

namespace {

// The reflection list thru11 is not tested: capturing or clearing a through sets or empties it
// together with thru.
bool anyStandard(const CalSlot &slot)
{
    return !slot.open.isEmpty() || !slot.short_.isEmpty() || !slot.load.isEmpty() || !slot.thru.isEmpty()
        || !slot.isolation.isEmpty();
}

// The sweep lies on the slot's grid: as many points, each within 1 Hz.
bool fitsGrid(const QList<SweepPoint> &sweep, const QList<double> &freqs)
{
    if (sweep.size() != freqs.size())
        return false;
    for (qsizetype i = 0; i < sweep.size(); ++i) {
        const double f = sweep.at(i).frequency;
        // The comparison is negated so that a NaN in the slot's grid fails as well. A sweep point
        // at 1000000.4 Hz fits a grid point at 1000000 Hz, one at 1000002 Hz does not.
        if (!std::isfinite(f) || !(std::abs(f - freqs.at(i)) <= GridToleranceHz))
            return false;
    }
    return true;
}

} // namespace

CalibrationSession::CalibrationSession(DeviceService *service, StimulusModel *stimulus, SweepControl *sweep,
                                       DeviceConnection *connection, ProfileModel *profiles, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus),
      m_sweep(sweep),
      m_connection(connection),
      m_profiles(profiles),
      m_calKit(CalKit::ideal())
{
    m_sweep->setCaptureHandler(this);
}

CalibrationSession::~CalibrationSession()
{
    // The sweep control must still exist here; without this call it would keep a pointer to a
    // destroyed session.
    m_sweep->setCaptureHandler(nullptr);
}

// The family of the active profile, which decides in correctedSweep whether two-port terms are
// used. deviceFamily takes its answer from the connection instead.
DeviceKind CalibrationSession::activeFamily() const
{
    return m_profiles->activeFamily();
}

DeviceKind CalibrationSession::deviceFamily() const
{
    return m_connection->deviceFamily();
}

// Asked anew at each call, because it follows the current connection. The answer decides which
// kinds measureStandard accepts and whether a capture goes to the map or to the slot.
bool CalibrationSession::isTwoPortSetup() const
{
    return ::isTwoPortSetup({m_service->isConnected(), m_service->capabilities().twoPort});
}

// Chooses one of three paths: port correction alone when the session's own terms are not applied,
// are hidden or the device corrects itself; the twelve-term set; or the one-port terms. Raw points
// go in, and the stored raw sweep is not changed, so the result can be worked out again after
// every correctionChanged.
QList<SweepPoint> CalibrationSession::correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const
{
    const PortCorrection &p = withPortCorrection ? m_portCorrection : PortCorrection::none();
    if (!m_calApplied || !m_showCalibrated || deviceCalibrationInUse()) {
        // A NaN compares unequal to 0, so it counts as a correction.
        const bool noCorrection = p.s11Delay == 0.0 && p.s11DcLossDb == 0.0 && p.s11LossDb == 0.0 && p.s21Delay == 0.0
            && p.s21OffsetDb == 0.0 && p.s22Delay == 0.0 && p.s22DcLossDb == 0.0 && p.s22LossDb == 0.0;
        if (noCorrection)
            return points;
        // Default error terms stand in for "no calibration", so that apply adds just the port
        // correction.
        return ErrorTerms().apply(points, p);
    }
    // A two-port calibration counts only in the two-port family; elsewhere
    // the one-port terms solved from the same slot apply.
    if (m_twelveTermCal && activeFamily() == DeviceKind::Keldor) {
        // The twelve-term set knows nothing of the port correction, so that is added in a second
        // pass. The one-port path below does both in one call.
        const QList<SweepPoint> corrected = m_twelveTermCal->apply(points);
        return withPortCorrection ? ErrorTerms().apply(corrected, p) : corrected;
    }
    return m_errorTerms.apply(points, p);
}

// --- What the page and the header show ---------------------------------------

CalCoverage CalibrationSession::appliedCoverage() const
{
    // While one-port standards are staged over a calibration, the applied
    // terms are still those of the backed-up slot.
    return (m_calBackedUp ? m_calBackup : m_calSlot).coverage();
}

// Gathers the facts for the badge; the free function of the same name words them. In a one-port
// setup the staged count is taken from the working slot, so it includes standards that were
// already applied: a slot with open, short and load counts 3 even if only the load was measured
// again.
QString CalibrationSession::calBadgeText() const
{
    CalBadgeInputs in;
    in.calApplied = m_calApplied;
    in.twelveTerm = m_twelveTermCal.has_value();
    in.applied = appliedCoverage();
    in.staged = m_calStaged;
    if (isTwoPortSetup()) {
        in.stagedCount = int(m_stagedStandards.size());
        in.standardCount = StandardKind::count;
    } else {
        in.stagedCount = int(!m_calSlot.open.isEmpty()) + int(!m_calSlot.short_.isEmpty())
            + int(!m_calSlot.load.isEmpty()) + int(!m_calSlot.thru.isEmpty()) + int(!m_calSlot.isolation.isEmpty());
        // Kinds are numbered from 0, so the last one-port kind plus one is the number of them.
        in.standardCount = StandardKind::lastOnePort + 1;
    }
    in.hasOpen = !m_calSlot.open.isEmpty();
    in.hasShort = !m_calSlot.short_.isEmpty();
    in.hasLoad = !m_calSlot.load.isEmpty();
    in.hasThru = !m_calSlot.thru.isEmpty();
    in.hasIsolation = !m_calSlot.isolation.isEmpty();
    return ::calBadgeText(in);
}

CalChip CalibrationSession::calChip() const
{
    CalChipInputs in;
    in.deviceCalibration = deviceCalibrationInUse();
    in.calApplied = m_calApplied;
    in.fullyCorrected = m_twelveTermCal.has_value() || appliedCoverage().oneport;
    in.showCalibrated = m_showCalibrated;
    in.termsHaveGrid = !m_errorTerms.freqs.isEmpty();
    const QList<SweepPoint> &raw = m_sweep->lastRawSweep();
    // The terms are compared with the last raw sweep, and only when they have a grid; without one
    // both flags are false.
    in.outOfRange = in.termsHaveGrid && m_errorTerms.outOfRange(raw);
    in.gridDiffers = in.termsHaveGrid && m_errorTerms.gridDiffers(raw);
    in.anyStandard = anyStandard(m_calSlot) || !m_stagedStandards.isEmpty();
    in.slotHasGrid = !m_calSlot.freqs.isEmpty();
    return ::calChip(in);
}

std::array<bool, StandardKind::count> CalibrationSession::standardMarks() const
{
    CalMarkInputs in;
    in.twoPortStaging = !m_stagedStandards.isEmpty();
    for (auto it = m_stagedStandards.cbegin(); it != m_stagedStandards.cend(); ++it) {
        // The key indexes a fixed array, so a kind outside 0 to count - 1 is dropped rather than
        // written past its end.
        if (it.key() >= 0 && it.key() < StandardKind::count)
            in.staged[it.key()] = true;
    }
    in.hasOpen = !m_calSlot.open.isEmpty();
    in.hasShort = !m_calSlot.short_.isEmpty();
    in.hasLoad = !m_calSlot.load.isEmpty();
    in.hasThru = !m_calSlot.thru.isEmpty();
    in.hasIsolation = !m_calSlot.isolation.isEmpty();
    in.twelveTerm = m_twelveTermCal.has_value();
    return ::standardMarks(in);
}

CalButtons CalibrationSession::calButtons() const
{
    CalButtonInputs in;
    in.capturePending = m_capturePending;
    in.calStaged = m_calStaged;
    in.calApplied = m_calApplied;
    in.anyStandard = anyStandard(m_calSlot);
    in.ecalAvailable = calibrateControls().ecalAvailable;
    return ::calButtons(in);
}

// Works from m_fennixListed as refreshDeviceControls last left it, so calling this, as calButtons
// also does, never lists ports.
CalibrateControls CalibrationSession::calibrateControls() const
{
    CalibrateControlInputs in;
    in.connected = m_service->isConnected();
    in.twoPort = m_service->capabilities().twoPort;
    in.updateMode = m_service->isInUpdateMode();
    in.flashing = m_service->isFlashing();
    in.canUseDeviceCalibration = m_service->canUseDeviceCalibration();
    in.fennixListed = m_fennixListed;
    return ::calibrateControls(in);
}

QString CalibrationSession::kitLabelText() const
{
    return QStringLiteral("Coefficients: %1").arg(m_calKit.name);
}

// A port lister that has been set replaces the system's list. This reads the ports at the time of
// the call, unlike the m_fennixListed flag.
QStringList CalibrationSession::fennixPorts() const
{
    return m_portLister ? listFennixPorts(*m_portLister) : listFennixPorts();
}

void CalibrationSession::refreshDeviceControls()
{
    // The system's list is slow to read: the connection reads it in the
    // background and says what it found.
    if (m_portLister) {
        m_fennixListed = m_service->isConnected() && !fennixPorts().isEmpty();
    } else {
        m_connection->watchFennix();
        // The flag holds what the connection knows at this moment. It changes only on the next
        // call of this method, so a later finding needs another refresh.
        m_fennixListed = m_service->isConnected() && m_connection->fennixPresent();
    }
    // The user's choice stays while no capable analyser is open; only what
    // is in use follows the device, and a change of that is announced.
    noteDeviceCalibrationInUse();
    emit deviceControlsChanged();
    emit stateChanged();
}

// --- Capture and staging ------------------------------------------------------

void CalibrationSession::measureStandard(int kind)
{
    // Refused without a message, and before anything staged is touched.
    if (!m_service->isConnected() || m_service->isInUpdateMode() || m_service->isFlashing())
        return;
    const int highest = isTwoPortSetup() ? StandardKind::lastTwoPort : StandardKind::lastOnePort;
    if (kind < 0 || kind > highest)
        return;
    // A new request replaces a capture that is still waiting. The empty message keeps the
    // cancellation quiet.
    if (m_capturePending)
        cancelCapture(QString());
    // The old measurement of this kind goes before the new sweep starts. If the capture then
    // fails, the standard is missing instead of silently keeping its earlier values.
    clearStagedStandard(kind);
    // The two-port simulator has no standards to screw on, so it is given the model of the one
    // being measured.
    if (m_service->isSimulated() && m_service->simulatorTwoPort())
        m_service->setSimulatorDut(simulatorModelForStandard(kind));
    // Kept so that checkCaptureSweep can tell whether the trace changed once the standard was
    // connected.
    m_sweepBeforeCapture = m_sweep->lastRawSweep();
    SweepRequest request = m_stimulus->makeSweepRequest(false);
    request.continuous = false;
    request.raw = true; // the device's own calibration off
    m_captureKind = kind;
    m_captureRequest = request;
    m_capturePending = true;
    // The id ties the capture to its own sweep: checkCaptureSweep passes it on together with the
    // id of the sweep that finished, and a mismatch cancels the capture.
    m_captureSweepId = m_sweep->startCaptureSweep(request);
    emit stateChanged();
    logMessage(LogLevel::Info, QStringLiteral("Queued standard capture sweep %1").arg(m_captureSweepId));
}

// Call only while nothing is staged, as both callers check. A second call in the middle of staging
// would overwrite the applied slot with a half-measured one, and discardCalStaged could no longer
// restore it.
void CalibrationSession::takeBackup()
{
    m_calBackup = m_calSlot;
    m_calBackedUp = true;
}

// Removes one standard and marks the state as staged. In a two-port setup only the map changes, so
// the applied slot needs no backup, and a kind that was not staged changes nothing and sends no
// signal.
void CalibrationSession::clearStagedStandard(int kind)
{
    if (isTwoPortSetup()) {
        if (m_stagedStandards.remove(kind) == 0)
            return;
        m_calStaged = true;
        emit stateChanged();
        return;
    }
    // Must come before the lists are cleared, or the backup would already lack the standard.
    if (!m_calStaged)
        takeBackup();
    switch (kind) {
    case StandardKind::Open:
        m_calSlot.open.clear();
        break;
    case StandardKind::Short:
        m_calSlot.short_.clear();
        break;
    case StandardKind::Load:
        m_calSlot.load.clear();
        break;
    case StandardKind::Thru:
        m_calSlot.thru.clear();
        m_calSlot.thru11.clear();
        break;
    case StandardKind::Isolation:
        m_calSlot.isolation.clear();
        break;
    default:
        break;
    }
    // Removing a standard counts as staging too, since the slot now differs from the one the
    // applied terms were solved from.
    m_calStaged = true;
    emit stateChanged();
}

// Collects what is known of the finished sweep and leaves the decision to captureVerdict. Stage
// hands the points on; each of the other verdicts ends the capture with its own message. A sweep
// that finishes while no capture is pending is ignored.
void CalibrationSession::checkCaptureSweep(qulonglong finishedId, const QList<SweepPoint> &points, const QString &error)
{
    if (!m_capturePending)
        return;
    CaptureCheck in;
    in.captureSweepId = m_captureSweepId;
    in.finishedSweepId = finishedId;
    in.failed = !error.isEmpty();
    in.pointCount = int(points.size());
    // An empty sweep has no first or last point to read, so both ends become 0.
    in.firstHz = points.isEmpty() ? 0.0 : points.first().frequency;
    in.lastHz = points.isEmpty() ? 0.0 : points.last().frequency;
    // Taken from the request as it was sent, because the stimulus settings may have been changed
    // while the sweep ran.
    in.startHz = m_captureRequest.startHz;
    in.stopHz = m_captureRequest.stopHz;
    in.requestedPoints = m_captureRequest.points;
    in.mode = m_captureRequest.mode;
    in.roundedGrid = m_service->capabilities().roundedGrid;
    in.twoPortSimulator = m_service->isSimulated() && m_service->simulatorTwoPort();
    in.haveSweepBefore = !m_sweepBeforeCapture.isEmpty();
    // The difference is worked out only with an earlier sweep to compare, no error, and a device
    // other than the two-port simulator. Otherwise changeFromBefore keeps its default.
    if (in.haveSweepBefore && !in.twoPortSimulator && !in.failed)
        in.changeFromBefore = sweepDifference(m_sweepBeforeCapture, points);
    switch (captureVerdict(in)) {
    case CaptureVerdict::IdentityMismatch:
        cancelCapture(uiTr(QStringLiteral("Capture sweep identity did not match.")));
        return;
    case CaptureVerdict::Failed:
        cancelCapture(uiTrArgs(QStringLiteral("Standard capture failed: {0}"), {error}));
        return;
    case CaptureVerdict::Incomplete:
        cancelCapture(uiTr(QStringLiteral("Capture sweep returned an incomplete trace.")));
        return;
    case CaptureVerdict::Unchanged:
        cancelCapture(uiTr(QStringLiteral("Capture sweep did not change after the standard was selected.")));
        return;
    case CaptureVerdict::Stage:
        stageCapturedStandard(points);
        return;
    }
}

// Puts an accepted sweep where applyCalStaged will look for it: the map in a two-port setup, else
// the working slot. The applied terms stay in force until then.
void CalibrationSession::stageCapturedStandard(const QList<SweepPoint> &sweep)
{
    if (!m_capturePending)
        return;
    const int kind = m_captureKind;
    m_capturePending = false;
    m_sweepBeforeCapture.clear();

    if (isTwoPortSetup()) {
        // Inserting replaces an earlier sweep of the same kind, so a standard can be measured
        // again.
        m_stagedStandards.insert(kind, sweep);
        m_calStaged = true;
        emit stateChanged();
        return;
    }

    // Has to precede the grid test below, which may empty the slot.
    if (!m_calStaged)
        takeBackup();
    // The first standard also comes this way, as an empty grid does not fit. With an open on 101
    // points, a short on 201 points restarts the slot with 201 frequencies and only the short in
    // it. The kit and the enhanced flag lost here are set again by applyCalStaged.
    if (!fitsGrid(sweep, m_calSlot.freqs)) {
        // Standards measured on another grid cannot be combined with this one.
        m_calSlot = CalSlot();
        for (const SweepPoint &p : sweep)
            m_calSlot.freqs.append(p.frequency);
    }
    ComplexList s11;
    ComplexList s21;
    s11.reserve(sweep.size());
    s21.reserve(sweep.size());
    for (const SweepPoint &p : sweep) {
        s11.append(p.s11);
        s21.append(p.s21);
    }
    // Reflection standards use s11 and isolation uses s21. A through fills two lists, its
    // transmission from s21 and the reflection seen through it from s11.
    switch (kind) {
    case StandardKind::Open:
        m_calSlot.open = s11;
        break;
    case StandardKind::Short:
        m_calSlot.short_ = s11;
        break;
    case StandardKind::Load:
        m_calSlot.load = s11;
        break;
    case StandardKind::Thru:
        m_calSlot.thru = s21;
        m_calSlot.thru11 = s11;
        break;
    case StandardKind::Isolation:
        m_calSlot.isolation = s21;
        break;
    default:
        break;
    }
    // Standards measured against the kit replace the module's actual values.
    m_calSlot.stdOpen.clear();
    m_calSlot.stdShort.clear();
    m_calSlot.stdLoad.clear();
    m_calSlot.stdThru.clear();
    m_calStaged = true;
    logMessage(LogLevel::Info,
               QStringLiteral("Staged %1 (%2 points) \u2014 press Done (apply)")
                   .arg(standardKindName(kind))
                   .arg(sweep.size()));
    emit stateChanged();
}

// Ends the wait for a capture without stopping the sweep; its late result is then ignored by
// checkCaptureSweep. A standard that measureStandard cleared is not brought back. With an empty
// message nothing is shown or logged, and with no capture pending nothing happens at all.
void CalibrationSession::cancelCapture(const QString &message)
{
    if (!m_capturePending)
        return;
    m_capturePending = false;
    m_sweepBeforeCapture.clear();
    emit stateChanged();
    if (!message.isEmpty()) {
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
    }
}

// --- Apply, discard, reset ------------------------------------------------------

void CalibrationSession::applyCalStaged()
{
    if (m_capturePending) {
        emit statusText(uiTr(QStringLiteral("Wait for the current sweep before capturing a standard.")));
        return;
    }
    if (isTwoPortSetup()) {
        if (!m_stagedStandards.isEmpty())
            applyTwoPort();
        return;
    }
    if (!m_calStaged)
        return;
    // Solved on a copy, so that a failure below leaves both the staged standards and the applied
    // terms as they were and the user can measure a standard again.
    CalSlot slot = m_calSlot;
    slot.kit = m_calKit;
    slot.enhanced = m_enhancedResponse;
    const ErrorTerms terms = slot.solve();
    if (!terms.valid) {
        const QString message = uiTr(QStringLiteral("Calibration incomplete. Check the measured standards."));
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    // Terms can be valid and still fail this second check, which has its own message for the user.
    if (const std::optional<ecal::StepText> problem = oneportSolveProblem(slot, terms)) {
        const QString message = uiTrArgs(problem->text, problem->args);
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    // A one-port result replaces a two-port one; correctedSweep would otherwise go on preferring
    // the twelve-term set in the two-port family.
    m_twelveTermCal.reset();
    m_calSlot = slot;
    m_errorTerms = terms;
    m_calApplied = true;
    // Both flags are cleared before saving. While they are set, saveActiveCalibration stores the
    // backup, which here would be the previous calibration.
    m_calStaged = false;
    m_calBackedUp = false;
    saveActiveCalibration(activeFamily());
    emit stateChanged();
    emit correctionChanged();
    logMessage(LogLevel::Info, QStringLiteral("Calibration applied (%1 points)").arg(m_calSlot.freqs.size()));
}

// Solves the staged two-port sweeps together with the kit's values for each standard, then stores
// the twelve-term set and a one-port slot made from the port 1 sweeps.
void CalibrationSession::applyTwoPort()
{
    TwoPortStandards st;
    // A kind that was not measured gives an empty list. Whether the set is sufficient is left to
    // solveTwelveTerm; isolation alone is set only when it was captured.
    st.openP1 = m_stagedStandards.value(StandardKind::Open);
    st.shortP1 = m_stagedStandards.value(StandardKind::Short);
    st.loadP1 = m_stagedStandards.value(StandardKind::Load);
    st.thru = m_stagedStandards.value(StandardKind::Thru);
    st.openP2 = m_stagedStandards.value(StandardKind::Port2Open);
    st.shortP2 = m_stagedStandards.value(StandardKind::Port2Short);
    st.loadP2 = m_stagedStandards.value(StandardKind::Port2Load);
    if (m_stagedStandards.contains(StandardKind::Isolation))
        st.isolation = m_stagedStandards.value(StandardKind::Isolation);

    CalSlot slot;
    slot.name = QStringLiteral("Two-port SOLT");
    slot.kit = m_calKit;
    // The port 1 open supplies the slot's grid, and the kit's values are worked out at the same
    // frequencies, so index i means one frequency in all these lists.
    for (const SweepPoint &p : std::as_const(st.openP1)) {
        slot.freqs.append(p.frequency);
        st.actualP1.open.append(m_calKit.standardGamma(CalKit::Open, p.frequency));
        st.actualP1.short_.append(m_calKit.standardGamma(CalKit::Short, p.frequency));
        st.actualP1.load.append(m_calKit.standardGamma(CalKit::Load, p.frequency));
    }
    QList<SweepPoint> thruTrue;
    thruTrue.reserve(st.thru.size());
    for (const SweepPoint &p : std::as_const(st.thru)) {
        const std::complex<double> t = m_calKit.throughTransmission(p.frequency);
        // The kit's through is taken to have no reflection and the same transmission t in both
        // directions.
        thruTrue.append(SweepPoint{p.frequency, {}, t, t, {}});
    }
    st.thruTrue = thruTrue;

    CalError error;
    std::optional<TwelveTermCal> cal = solveTwelveTerm(st, &error);
    // Nothing in the session has changed up to here, so the staged standards survive a failed
    // solve.
    if (!cal) {
        const ecal::StepText text = twoPortCalErrorMessage(error);
        const QString message = uiTrArgs(text.text, text.args);
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return;
    }
    const qsizetype n = slot.freqs.size();
    // Gives 0 beyond the end of a shorter sweep. With 201 frequencies and a load of 200 points,
    // the last load value is 0, and each list still has one entry per frequency.
    auto s11At = [](const QList<SweepPoint> &s, qsizetype i) {
        return i < s.size() ? s.at(i).s11 : std::complex<double>();
    };
    for (qsizetype i = 0; i < n; ++i) {
        slot.open.append(s11At(st.openP1, i));
        slot.short_.append(s11At(st.shortP1, i));
        slot.load.append(s11At(st.loadP1, i));
        slot.thru.append(i < st.thru.size() ? st.thru.at(i).s21 : std::complex<double>());
        slot.thru11.append(s11At(st.thru, i));
    }
    m_calSlot = slot;
    m_twelveTermCal = std::move(cal);
    // The simulator still shows the last standard measured; this gives it back a device to look
    // at.
    if (m_service->isSimulated() && m_service->simulatorTwoPort())
        m_service->setSimulatorDut(SimulatorDut::Filter);
    m_stagedStandards.clear();
    m_calStaged = false;
    // A one-port backup from before would outlive its staging cycle.
    m_calBackedUp = false;
    // One-port terms are solved as well, for use outside the two-port family. They need not be
    // valid for the calibration to count as applied, because the twelve-term set was stored just
    // above.
    m_errorTerms = m_calSlot.solve();
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
    emit stateChanged();
    emit correctionChanged();
    saveActiveCalibration(deviceFamily());
}

// Goes back to the applied slot. The terms need no new solve: staging leaves m_errorTerms alone,
// so they already match the slot that is restored.
void CalibrationSession::discardCalStaged()
{
    cancelCapture(QString());
    m_stagedStandards.clear();
    // There is a backup only after one-port staging; two-port staging never changed the slot.
    if (m_calBackedUp) {
        m_calSlot = m_calBackup;
        m_calBackedUp = false;
    }
    m_calStaged = false;
    logMessage(LogLevel::Info, QStringLiteral("Discarded the staged standards"));
    emit stateChanged();
    emit correctionChanged();
}

// Empties the calibration in memory only. Callers cancel a pending capture before it, then save
// and send the signals. The kit and the port correction are kept.
void CalibrationSession::resetCalibration()
{
    m_stagedStandards.clear();
    m_twelveTermCal.reset();
    m_calSlot = CalSlot();
    m_errorTerms = ErrorTerms();
    m_calApplied = false;
    m_calStaged = false;
    m_calBackedUp = false;
}

void CalibrationSession::clearCal()
{
    cancelCapture(QString());
    resetCalibration();
    // With nothing applied, this hands the store an empty entry for the family, so the old
    // calibration is not loaded again later.
    saveActiveCalibration(deviceFamily());
    logMessage(LogLevel::Info, QStringLiteral("Calibration reset"));
    emit stateChanged();
    emit correctionChanged();
}

// Solves again after a change of kit or response option, without saving. A slot that no longer
// solves makes the calibration count as not applied, unless there is a twelve-term set.
void CalibrationSession::updateCalibration()
{
    // While one-port standards are staged over a backup, the slot is half measured, and solving it
    // would replace the applied terms. Staged two-port standards do not block this, since they are
    // outside the slot.
    if (!(m_calStaged && m_calBackedUp)) {
        // The twelve terms were solved with the kit already in the slot, so that record stays. A
        // changed kit takes part in the next two-port solve.
        if (!m_twelveTermCal) {
            m_calSlot.kit = m_calKit;
            m_calSlot.enhanced = m_enhancedResponse;
        }
        m_errorTerms = m_calSlot.solve();
        m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
    }
    emit stateChanged();
    emit correctionChanged();
}

// --- Options ------------------------------------------------------------------

void CalibrationSession::setShowCalibrated(bool on)
{
    m_showCalibrated = on;
    emit stateChanged();
    emit correctionChanged();
}

// The user's choice counts only with a connected device that is able to do it. While this is true,
// correctedSweep leaves out the session's own terms, so that no sweep is corrected twice.
bool CalibrationSession::deviceCalibrationInUse() const
{
    return m_useDeviceCalibration && m_service->isConnected() && m_service->canUseDeviceCalibration();
}

// Compares with the value last noted and sends correctionChanged only on a difference, so it can
// be called after any device change. Returns whether there was one.
bool CalibrationSession::noteDeviceCalibrationInUse()
{
    const bool inUse = deviceCalibrationInUse();
    if (inUse == m_deviceCalibrationInUse)
        return false;
    m_deviceCalibrationInUse = inUse;
    emit correctionChanged();
    return true;
}

void CalibrationSession::setUseDeviceCalibration(bool on)
{
    if (on && !(m_service->isConnected() && m_service->canUseDeviceCalibration())) {
        m_useDeviceCalibration = false;
        // Sent although the choice is refused, so that a control that was just switched on can go
        // back to off.
        emit useDeviceCalibrationChanged(false);
        emit statusText(uiTr(QStringLiteral("This device cannot report its own calibration")));
        return;
    }
    const bool changed = on != m_useDeviceCalibration;
    m_useDeviceCalibration = on;
    // Passed on even when the choice is unchanged, while the two signals at the end are kept for a
    // real change.
    if (m_service->isConnected())
        m_service->setUseDeviceCalibration(on);
    emit useDeviceCalibrationChanged(on);
    if (!changed)
        return;
    emit stateChanged();
    noteDeviceCalibrationInUse();
}

void CalibrationSession::toggleEnhanced(bool on)
{
    m_enhancedResponse = on;
    updateCalibration();
}

void CalibrationSession::setCalibrationSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration)
{
    m_showCalibrated = showCalibrated;
    m_enhancedResponse = enhanced;
    m_useDeviceCalibration = useDeviceCalibration;
    // Noted directly instead of through noteDeviceCalibrationInUse, because correctionChanged
    // follows below in any case.
    m_deviceCalibrationInUse = deviceCalibrationInUse();
    emit switchesChanged();
    emit stateChanged();
    emit correctionChanged();
}

// Goes further than clearCal: the kit and the port correction return to their defaults too, and
// the family to save under is chosen by the caller.
void CalibrationSession::resetToNothing(DeviceKind family)
{
    m_calKit = CalKit::ideal();
    cancelCapture(QString());
    resetCalibration();
    m_portCorrection = PortCorrection();
    saveActiveCalibration(family);
    refreshAfterLoad();
}

void CalibrationSession::rangeFromCalibration()
{
    if (m_calSlot.freqs.size() < 2) {
        emit statusText(QStringLiteral("No calibration range yet"));
        return;
    }
    // The slot holds hertz and the stimulus is given megahertz: 1500000 Hz is passed as 1.5.
    m_stimulus->setSweepRange(m_calSlot.freqs.first() / 1e6, m_calSlot.freqs.last() / 1e6);
    // Continuous sweeping goes on by itself, so a single sweep is started only without it.
    if (m_service->isConnected() && !m_sweep->continuousMode())
        m_sweep->runSweep();
}

// --- Kit ------------------------------------------------------------------------

void CalibrationSession::onKitChanged(const KitFieldValues &values, bool loadCapFirst)
{
    // The field values are laid over the current kit, and updateCalibration below solves with the
    // result at once.
    m_calKit = kitFromFields(m_calKit, values, loadCapFirst);
    // An edited built-in kit is no longer that kit; an imported one keeps its name.
    if (m_calKit.name.isEmpty() || m_calKit.name == QLatin1String("Ideal")
        || m_calKit.name == QLatin1String("Generic SMA"))
        m_calKit.name = QStringLiteral("Custom");
    emit kitLabelChanged();
    updateCalibration();
}

void CalibrationSession::resetIdealKit()
{
    m_calKit = CalKit::ideal();
    emit kitReplaced();
    onKitChanged(kitFieldValues(m_calKit), m_calKit.load.Cfirst);
}

void CalibrationSession::importKit()
{
    const QString title = uiTr(QStringLiteral("Import coefficients"));
    // Without prompts the path stays empty and the method returns, so the uses of m_prompts
    // further down need no check of their own. exportKit relies on the same order.
    const QString path = m_prompts
        ? m_prompts->openFileName(title, QString(), QStringLiteral("Keldor calkit (*.calkit *.json)"))
        : QString();
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    bool tooLarge = false;
    if (!readFileWithinBound(path, &bytes, &error, &tooLarge)) {
        if (tooLarge)
            m_prompts->warn(title, error);
        else
            emit statusText(uiTrArgs(QStringLiteral("Cannot open {0}"), {path}));
        return;
    }
    const QString text = QString::fromUtf8(bytes);
    CalKit single;
    CalKit male;
    CalKit female;
    bool pair = false;
    if (!importCalKitJson(text, &single, &male, &female, &pair, &error)) {
        m_prompts->warn(title, error);
        return;
    }
    CalKit kit = single;
    // A file with a pair fills male and female, and the user picks one; otherwise the single kit
    // is used.
    if (pair) {
        const bool useFemale = m_prompts->askYesNo(
            QStringLiteral("Import coefficients"),
            QStringLiteral("This kit has separate male and female standards.\nUse the female standards?"));
        kit = useFemale ? female : male;
    }
    // Held to the fields' limits: a load of 0 or -50 ohm, or a value beyond
    // what a field shows, would solve to a calibration that is wrong.
    const int bad = kitFieldOutOfRange(kitFieldValues(kit));
    // A result of 0 or more is the index of a field outside its limits, used to name it in the
    // message. The current kit is still untouched here.
    if (bad >= 0) {
        const QString message =
            uiTrArgs(QStringLiteral("The kit value {0} = {1} is outside {2} to {3}; the kit is not imported."),
                     {uiTr(kitFieldLabels().at(bad)), QString::number(kitFieldValues(kit)[size_t(bad)], 'g', 6),
                      QString::number(kitFieldMinimum(bad), 'g', 6), QString::number(kitFieldMaximum, 'g', 6)});
        logMessage(LogLevel::Warning, message);
        m_prompts->warn(title, message);
        return;
    }
    // Named before onKitChanged, which would call a kit without a name "Custom".
    if (kit.name.isEmpty())
        kit.name = QStringLiteral("Imported kit");
    m_calKit = kit;
    emit kitReplaced();
    onKitChanged(kitFieldValues(m_calKit), m_calKit.load.Cfirst);
}

void CalibrationSession::exportKit()
{
    if (m_calKit.name.isEmpty())
        m_calKit.name = QStringLiteral("Custom");
    const QString title = uiTr(QStringLiteral("Export coefficients"));
    const QString path = m_prompts ? m_prompts->saveFileName(title, QStringLiteral("Pelorix-coeffs.calkit"),
                                                             QStringLiteral("Keldor calkit (*.calkit)"))
                                   : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (saveWholeFile(path, exportCalKitJson(m_calKit).toUtf8(), &error, FileMode::Text)) {
        logMessage(LogLevel::Info, QStringLiteral("Saved to %1").arg(path));
        return;
    }
    logMessage(LogLevel::Error, QStringLiteral("Export coefficients failed: %1 (%2)").arg(path, error));
    m_prompts->warn(title, error);
}

// --- Port extension ---------------------------------------------------------------

void CalibrationSession::setPortCorrection(const PortCorrection &correction)
{
    // Only correctionChanged is sent. portCorrectionReplaced is for changes that do not come from
    // the caller's own values, such as an added delay or a reset.
    m_portCorrection = correction;
    emit correctionChanged();
}

// Adds to the delay already set: from 0, two calls with 1e-9 give 2e-9 seconds. Indexes 0, 1 and 3
// stand for s11, s21 and s22; any other, 2 included, changes nothing and sends no signal.
void CalibrationSession::addPortDelay(int sParam, double seconds)
{
    switch (sParam) {
    case 0:
        m_portCorrection.s11Delay += seconds;
        break;
    case 1:
        m_portCorrection.s21Delay += seconds;
        break;
    case 3:
        m_portCorrection.s22Delay += seconds;
        break;
    default:
        return;
    }
    emit portCorrectionReplaced();
    emit correctionChanged();
}

void CalibrationSession::resetPortExtension()
{
    m_portCorrection = PortCorrection();
    emit portCorrectionReplaced();
    emit correctionChanged();
}

// --- Slots and the stored active calibration -------------------------------------

QJsonObject CalibrationSession::appliedSlotObject() const
{
    // While standards are staged over a backup, the backup is what the applied terms belong to.
    // Writing the working slot would store a half-measured set; hasStorableCalibration and
    // saveActiveCalibration choose in the same way.
    const CalSlot &slot = (m_calStaged && m_calBackedUp) ? m_calBackup : m_calSlot;
    return writeCalibrationSlot(slot, m_portCorrection, m_twelveTermCal);
}

bool CalibrationSession::hasStorableCalibration() const
{
    const CalSlot &slot = (m_calStaged && m_calBackedUp) ? m_calBackup : m_calSlot;
    return m_calApplied && slot.freqs.size() >= 2;
}

// Stricter than hasStorableCalibration: anything staged, two-port standards included, rules out
// saving, as does a grid of fewer than 2 points.
bool CalibrationSession::canSaveSlot() const
{
    return m_calApplied && m_calSlot.freqs.size() >= 2 && !m_calStaged;
}

// Reads a slot, checks it and only then takes it over. On false the session is unchanged and the
// reason is in error, if the caller gave one.
bool CalibrationSession::applySlotObject(const QJsonObject &object, DeviceKind family, QString *error)
{
    CalSlot slot;
    PortCorrection correction;
    std::optional<TwelveTermCal> twelveTerm;
    QString message;
    if (!readCalibrationSlot(object, &slot, &correction, &message, &twelveTerm)) {
        if (error)
            *error = message;
        return false;
    }
    if (twelveTerm && activeFamily() != DeviceKind::Keldor) {
        if (error)
            *error = uiTr(QStringLiteral("This two-port calibration requires the Keldor profile."));
        return false;
    }
    // Solved before anything is replaced: a file with nothing to apply, or
    // one that solves to no usable terms, leaves the applied calibration.
    const ErrorTerms terms = slot.solve();
    // A twelve-term set is enough on its own, so the one-port terms are checked only when there is
    // none.
    if (!twelveTerm) {
        if (!terms.valid) {
            if (error)
                *error = uiTr(QStringLiteral("The calibration slot holds no calibration to apply."));
            return false;
        }
        if (const std::optional<ecal::StepText> problem = oneportSolveProblem(slot, terms)) {
            if (error)
                *error = uiTrArgs(problem->text, problem->args);
            return false;
        }
    }
    // Nothing can fail from here on, so the fields are replaced as one set. Saving comes last,
    // because saveActiveCalibration reads these members.
    cancelCapture(QString());
    m_twelveTermCal = std::move(twelveTerm);
    m_stagedStandards.clear();
    m_calStaged = false;
    m_calBackedUp = false;
    m_calSlot = slot;
    m_calKit = slot.kit;
    m_portCorrection = correction;
    m_errorTerms = terms;
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
    saveActiveCalibration(family);
    refreshAfterLoad();
    return true;
}

// Announces everything a load can replace. The kit and the port correction come first, before the
// general state and the correction.
void CalibrationSession::refreshAfterLoad()
{
    emit kitReplaced();
    emit kitLabelChanged();
    emit portCorrectionReplaced();
    emit stateChanged();
    emit correctionChanged();
}

// Stores the applied calibration for a family, or an empty entry when nothing is applied or the
// grid has fewer than 2 points. A failed save is reported, but the calibration stays in use.
void CalibrationSession::saveActiveCalibration(DeviceKind family)
{
    std::optional<StoredCalibration> stored;
    if (hasStorableCalibration()) {
        const CalSlot &slot = (m_calStaged && m_calBackedUp) ? m_calBackup : m_calSlot;
        stored = StoredCalibration{slot, m_portCorrection, m_twelveTermCal};
    }
    QString error;
    if (!m_store.save(family, stored, &error)) {
        const QString message = uiTrArgs(QStringLiteral("The calibration could not be saved: {0}"), {error});
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
    }
}

// Replaces the session's calibration with the one stored for a family and returns whether one is
// now applied. Apart from a capture it cancels, it sends neither stateChanged nor
// correctionChanged, so the caller has to announce the result.
bool CalibrationSession::loadActiveCalibration(DeviceKind family)
{
    QString readError;
    QString source;
    const QByteArray bytes = m_store.read(family, &readError, &source);
    // Dropped before the stored data is judged, so that a failed load leaves nothing of the
    // previous calibration behind.
    cancelCapture(QString());
    m_twelveTermCal.reset();
    m_stagedStandards.clear();
    m_calStaged = false;
    m_calBackedUp = false;
    m_calKit = CalKit::ideal();
    auto reset = [this] {
        m_calSlot = CalSlot();
        m_portCorrection = PortCorrection();
        m_errorTerms = ErrorTerms();
        m_calApplied = false;
    };
    // A stored calibration that cannot be read is said once, naming where it
    // was, and a damaged file is kept aside before a later save replaces it.
    auto ignore = [&](const QString &reason, bool damagedFile) {
        QString message = QStringLiteral("Saved calibration ignored: ") + reason;
        if (damagedFile) {
            const QString aside = setAsideDamagedFile(source, nullptr);
            if (!aside.isEmpty())
                message += QStringLiteral(" (kept as %1)").arg(aside);
        }
        logMessage(LogLevel::Warning, message);
        emit statusText(message);
        reset();
        m_store.noteRead(family, std::nullopt);
        return false;
    };
    // A failed read does not show that the content is damaged, so the file is not set aside.
    if (!readError.isEmpty())
        return ignore(readError, false);
    // Nothing stored is a normal case and gives no message.
    if (bytes.isEmpty()) {
        reset();
        m_store.noteRead(family, std::nullopt);
        return false;
    }
    // The source is either the settings key or the name of a file, and only a file can be set
    // aside.
    const bool fromFile = source != ActiveCalibrationStore::settingsKey(family);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull())
        return ignore(QStringLiteral("%1: %2").arg(source, parseError.errorString()), fromFile);
    CalSlot slot;
    PortCorrection correction;
    QString error;
    if (!readCalibrationSlot(document.object(), &slot, &correction, &error, &m_twelveTermCal))
        return ignore(fromFile ? QStringLiteral("%1: %2").arg(source, error) : error, fromFile);
    m_calSlot = slot;
    m_calKit = slot.kit;
    m_portCorrection = correction;
    m_errorTerms = m_calSlot.solve();
    m_calApplied = m_twelveTermCal.has_value() || m_errorTerms.valid;
    // Tells the store what the session now holds, by the same rule that saving uses, so both agree
    // on when there is no calibration.
    m_store.noteRead(family, hasStorableCalibration()
                                 ? std::optional<StoredCalibration>(
                                     StoredCalibration{m_calSlot, m_portCorrection, m_twelveTermCal})
                                 : std::nullopt);
    return m_calApplied;
}

// --- Electronic calibration ---------------------------------------------------------

bool CalibrationSession::beginElectronicCalibration(EcalContext *context)
{
    if (!m_service->isConnected() || m_service->isInUpdateMode() || m_service->isFlashing()) {
        emit statusText(uiTr(QStringLiteral("Connect a device ready to sweep")));
        return false;
    }
    if (fennixPorts().isEmpty()) {
        const QString message = uiTr(QStringLiteral("Plug in a Fennix module to use electronic calibration."));
        emit statusText(message);
        logMessage(LogLevel::Warning, message);
        return false;
    }
    // Read before continuous sweeping is switched off below; afterwards it would be false and the
    // mode would not be restored.
    context->continuousBefore = m_sweep->continuousMode();
    context->serial = m_service->serialNumber();
    context->family = deviceFamily();
    if (context->continuousBefore)
        m_sweep->toggleContinuous(false);
    return true;
}

void CalibrationSession::finishElectronicCalibration(const EcalContext &context, bool accepted, const CalSlot &slot,
                                                     const std::optional<TwelveTermCal> &twelveTerm)
{
    // The result belongs to the device it was measured on.
    const bool sameDevice =
        m_service->isConnected() && deviceFamily() == context.family && m_service->serialNumber() == context.serial;
    // After a change of device the result is dropped, and the sweep mode of the new device is left
    // alone.
    if (!sameDevice)
        return;
    // A rejected result restores the sweep mode and changes no calibration.
    if (!accepted) {
        if (context.continuousBefore && !m_sweep->continuousMode())
            m_sweep->toggleContinuous(true);
        return;
    }
    cancelCapture(QString());
    m_calSlot = slot;
    m_twelveTermCal = twelveTerm;
    m_stagedStandards.clear();
    // With the flags cleared, updateCalibration solves the new slot instead of treating it as half
    // staged.
    m_calStaged = false;
    m_calBackedUp = false;
    // Set here because updateCalibration leaves the slot's kit and option alone when there is a
    // twelve-term set.
    m_calSlot.kit = m_calKit;
    m_calSlot.enhanced = m_enhancedResponse;
    updateCalibration();
    saveActiveCalibration(deviceFamily());
    const QString message = uiTr(QStringLiteral("Electronic calibration applied"));
    emit statusText(message);
    logMessage(LogLevel::Info, message);
    if (context.continuousBefore)
        m_sweep->toggleContinuous(true);
    else
        m_sweep->runSweep();
}
