/*
 * Keeps four parts in step: the working slot in m_capture, the solved terms in m_applied, the kit
 * and the port extension. Applying solves first, then makes the solved slot the working one,
 * stores it and announces it, so a failed solve leaves the staging as it was. Loads and resets
 * replace all four parts before refreshAfterLoad announces them, so that listeners do not draw a
 * mixture of old and new. What is stored is read back from these parts by storable(), so saving
 * has to come after they are replaced.
 */
#include "workflow/models/calibrationsession.h"

#include "calibration/calslotjson.h"
#include "calibration/fennixmodule.h"
#include "calibration/solvecheck.h"
#include "core/logsink.h"
#include "devices/devicecapabilities.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/settingsprofile.h"

CalibrationSession::CalibrationSession(DeviceService *service, StimulusModel *stimulus, SweepLoopControl *sweep,
                                       ConnectionState *connection, ProfileModel *profiles, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus),
      m_sweep(sweep),
      m_connection(connection),
      m_profiles(profiles),
      m_capture(service, stimulus, sweep),
      m_applied(service),
      m_portExtension(service, stimulus)
{
    connect(&m_capture, &CalibrationCapture::stateChanged, this, &CalibrationSession::stateChanged);
    connect(&m_capture, &CalibrationCapture::statusText, this, &CalibrationSession::statusText);
    connect(&m_applied, &AppliedCalibration::stateChanged, this, &CalibrationSession::stateChanged);
    connect(&m_applied, &AppliedCalibration::correctionChanged, this, &CalibrationSession::correctionChanged);
    connect(&m_applied, &AppliedCalibration::statusText, this, &CalibrationSession::statusText);
    // An edited kit solves the working slot again.
    connect(&m_kit, &CalKitEditor::kitEdited, this, &CalibrationSession::updateCalibration);
    connect(&m_kit, &CalKitEditor::statusText, this, &CalibrationSession::statusText);
    connect(&m_portExtension, &PortExtension::correctionChanged, this, &CalibrationSession::correctionChanged);
    connect(&m_portExtension, &PortExtension::statusText, this, &CalibrationSession::statusText);
    // The extension is fitted on data corrected by the calibration alone.
    m_portExtension.setCalibrationCorrection(
        [this](const QList<SweepPoint> &points) { return correctedSweep(points, false); });
}

DeviceKind CalibrationSession::activeFamily() const
{
    return m_profiles->activeFamily();
}

DeviceKind CalibrationSession::deviceFamily() const
{
    return m_connection->deviceFamily();
}

bool CalibrationSession::twoPortFamily() const
{
    // The profile's family decides this, not the open device. It governs whether a twelve-term
    // model is used for correction and whether a slot holding one may be loaded.
    return familyReach(activeFamily()).twoPort;
}

QList<SweepPoint> CalibrationSession::correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const
{
    return m_applied.correctedSweep(points, withPortCorrection ? &m_portExtension.correction() : nullptr,
                                    twoPortFamily());
}

SweepCorrection CalibrationSession::shownCorrection() const
{
    // The function reads the session each time it is called, so a copy kept by a caller follows
    // later calibration changes. It holds a plain pointer and must not outlive the session.
    return [this](const QList<SweepPoint> &points) { return correctedSweep(points, true); };
}

// --- What the page and the header show ---------------------------------------

CalCoverage CalibrationSession::appliedCoverage() const
{
    // While one-port standards are staged over a calibration, the applied
    // terms are still those of the backed-up slot.
    return (m_capture.calBackedUp() ? m_capture.calBackup() : m_capture.calSlot()).coverage();
}

QString CalibrationSession::calBadgeText() const
{
    const CalSlot &slot = m_capture.calSlot();
    CalBadgeInputs in;
    in.calApplied = m_applied.calApplied();
    in.twelveTerm = m_applied.twelveTermCal().has_value();
    in.applied = appliedCoverage();
    in.staged = m_capture.calStaged();
    if (m_capture.isTwoPortSetup()) {
        // Two-port progress counts the staged sweeps against every kind. One-port progress counts
        // the filled columns of the slot, so open and short alone give 2; as kinds start at 0,
        // their total is the last one-port kind plus 1.
        in.stagedCount = int(m_capture.stagedStandards().size());
        in.standardCount = StandardKind::count;
    } else {
        in.stagedCount = int(!slot.open.isEmpty()) + int(!slot.short_.isEmpty()) + int(!slot.load.isEmpty())
            + int(!slot.thru.isEmpty()) + int(!slot.isolation.isEmpty());
        in.standardCount = StandardKind::lastOnePort + 1;
    }
    in.hasOpen = !slot.open.isEmpty();
    in.hasShort = !slot.short_.isEmpty();
    in.hasLoad = !slot.load.isEmpty();
    in.hasThru = !slot.thru.isEmpty();
    in.hasIsolation = !slot.isolation.isEmpty();
    return ::calBadgeText(in);
}

CalChip CalibrationSession::calChip() const
{
    const ErrorTerms &terms = m_applied.errorTerms();
    CalChipInputs in;
    in.deviceCalibration = m_applied.deviceCalibrationInUse();
    in.calApplied = m_applied.calApplied();
    // A twelve-term model counts as full correction whatever the slot holds; without one, the
    // applied slot must cover the one-port terms.
    in.fullyCorrected = m_applied.twelveTermCal().has_value() || appliedCoverage().oneport;
    in.showCalibrated = m_applied.showCalibrated();
    in.termsHaveGrid = !terms.freqs.isEmpty();
    const QList<SweepPoint> &raw = m_sweep->lastRawSweep();
    // The terms are compared with the last raw sweep only if they have frequencies of their own;
    // otherwise both answers stay false.
    in.outOfRange = in.termsHaveGrid && terms.outOfRange(raw);
    in.gridDiffers = in.termsHaveGrid && terms.gridDiffers(raw);
    in.anyStandard = m_capture.anyStandard() || !m_capture.stagedStandards().isEmpty();
    in.slotHasGrid = !m_capture.calSlot().freqs.isEmpty();
    return ::calChip(in);
}

std::array<bool, StandardKind::count> CalibrationSession::standardMarks() const
{
    const CalSlot &slot = m_capture.calSlot();
    const QMap<int, QList<SweepPoint>> &staged = m_capture.stagedStandards();
    CalMarkInputs in;
    in.twoPortStaging = !staged.isEmpty();
    for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
        // The key becomes an index into a fixed array, so one outside it is passed over.
        if (it.key() >= 0 && it.key() < StandardKind::count)
            in.staged[it.key()] = true;
    }
    in.hasOpen = !slot.open.isEmpty();
    in.hasShort = !slot.short_.isEmpty();
    in.hasLoad = !slot.load.isEmpty();
    in.hasThru = !slot.thru.isEmpty();
    in.hasIsolation = !slot.isolation.isEmpty();
    in.twelveTerm = m_applied.twelveTermCal().has_value();
    return ::standardMarks(in);
}

CalButtons CalibrationSession::calButtons() const
{
    CalButtonInputs in;
    in.capturePending = m_capture.capturePending();
    in.calStaged = m_capture.calStaged();
    in.calApplied = m_applied.calApplied();
    in.anyStandard = m_capture.anyStandard();
    // Taken from calibrateControls so that the button and the page's other controls follow the
    // same rule.
    in.ecalAvailable = calibrateControls().ecalAvailable;
    return ::calButtons(in);
}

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

QStringList CalibrationSession::fennixPorts() const
{
    return m_portLister ? listFennixPorts(*m_portLister) : listFennixPorts();
}

void CalibrationSession::refreshDeviceControls()
{
    // The system's list is slow to read: the connection reads it in the
    // background and says what it found.
    if (m_portLister) {
        // A lister that has been set is asked directly. Either way a module counts as listed only
        // while a device is connected.
        m_fennixListed = m_service->isConnected() && !fennixPorts().isEmpty();
    } else {
        m_connection->watchFennix();
        m_fennixListed = m_service->isConnected() && m_connection->fennixPresent();
    }
    // The user's choice stays while no capable analyser is open; only what
    // is in use follows the device, and a change of that is announced.
    m_applied.noteDeviceCalibrationInUse();
    emit deviceControlsChanged();
    emit stateChanged();
}

// --- Apply, discard, reset ------------------------------------------------------

void CalibrationSession::applyCalStaged()
{
    // measureStandard has already emptied the standard being captured, so applying now would solve
    // without it.
    if (m_capture.capturePending()) {
        emit statusText(UiText::translated(QStringLiteral("Wait for the current sweep before capturing a standard.")));
        return;
    }
    // Two-port staging is judged by its map of sweeps, not by calStaged(), which stays true after
    // the last staged sweep is removed.
    if (m_capture.isTwoPortSetup()) {
        if (!m_capture.stagedStandards().isEmpty())
            applyTwoPort();
        return;
    }
    if (!m_capture.calStaged())
        return;
    // The kit and enhanced choice go into a copy. If it does not solve, the working slot, its
    // backup and the staging remain, and the user can measure again.
    CalSlot slot = m_capture.calSlot();
    slot.kit = m_kit.kit();
    slot.enhanced = m_applied.enhancedResponse();
    UiText problem;
    if (!m_applied.applyOnePort(slot, &problem)) {
        emit statusText(problem);
        logMessage(LogLevel::Warning, uiTrText(problem));
        return;
    }
    // Committed before saving: while standards are staged over a backup, appliedSlot() still gives
    // the old slot, and that is what would be stored.
    m_capture.commitSlot(slot);
    saveActiveCalibration(activeFamily());
    emit stateChanged();
    emit correctionChanged();
    logMessage(LogLevel::Info, QStringLiteral("Calibration applied (%1 points)").arg(slot.freqs.size()));
}

void CalibrationSession::applyTwoPort()
{
    CalSlot slot;
    UiText problem;
    // The slot is filled by the solve. On failure the sweeps stay staged, so a single standard can
    // be measured again.
    if (!m_applied.applyTwoPort(m_capture.stagedStandards(), m_kit.kit(), &slot, &problem)) {
        emit statusText(problem);
        logMessage(LogLevel::Warning, uiTrText(problem));
        return;
    }
    // Measuring a standard set the simulator to that standard's model. With the calibration done
    // it shows a filter again.
    if (m_service->isSimulated() && m_service->simulatorTwoPort())
        m_service->setSimulatorDut(SimulatorDut::Filter);
    // A one-port backup from before would outlive its staging cycle.
    m_capture.adopt(slot);
    emit stateChanged();
    emit correctionChanged();
    // Saved after the slot was adopted, because storable() reads the working slot and the model
    // just applied.
    saveActiveCalibration(deviceFamily());
}

void CalibrationSession::discardCalStaged()
{
    // Only the staging is undone. The applied terms were never changed by it, so nothing has to be
    // solved again.
    m_capture.discardStaged();
    logMessage(LogLevel::Info, QStringLiteral("Discarded the staged standards"));
    emit stateChanged();
    emit correctionChanged();
}

void CalibrationSession::resetCalibration()
{
    // Adopting an empty slot also drops staged sweeps, the backup and a pending capture. Saving is
    // left to the callers, which know the family.
    m_capture.adopt(CalSlot());
    m_applied.reset();
}

void CalibrationSession::clearCal()
{
    m_capture.cancelCapture(UiText());
    resetCalibration();
    // With nothing applied, storable() gives nullopt, so this removes the stored calibration
    // instead of writing an empty one.
    saveActiveCalibration(deviceFamily());
    logMessage(LogLevel::Info, QStringLiteral("Calibration reset"));
    emit stateChanged();
    emit correctionChanged();
}

void CalibrationSession::updateCalibration()
{
    // While standards are staged over a backup, the applied terms belong to the backup, and
    // solving the half-staged slot would replace them. An edited kit is not lost: applyCalStaged
    // reads it again.
    if (!(m_capture.calStaged() && m_capture.calBackedUp())) {
        // The twelve-term model is kept as solved, so its slot keeps the kit it came with and is
        // not given the edited one.
        if (!m_applied.twelveTermCal())
            m_capture.setSolveOptions(m_kit.kit(), m_applied.enhancedResponse());
        m_applied.resolve(m_capture.calSlot());
    }
    emit stateChanged();
    emit correctionChanged();
}

void CalibrationSession::toggleEnhanced(bool on)
{
    // Set first, because updateCalibration reads the choice when it prepares the slot.
    m_applied.setEnhancedResponse(on);
    updateCalibration();
}

void CalibrationSession::setCalibrationSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration)
{
    m_applied.setSwitches(showCalibrated, enhanced, useDeviceCalibration);
}

void CalibrationSession::resetToNothing(DeviceKind family)
{
    m_kit.replaceKit(CalKit::ideal());
    m_capture.cancelCapture(UiText());
    resetCalibration();
    m_portExtension.replaceCorrection(PortCorrection());
    // Saved once everything is empty, which removes the family's stored calibration, and before
    // the change is announced.
    saveActiveCalibration(family);
    refreshAfterLoad();
}

void CalibrationSession::rangeFromCalibration()
{
    const QList<double> &freqs = m_capture.calSlot().freqs;
    // A range needs two ends, so a slot with one point or none is refused.
    if (freqs.size() < 2) {
        emit statusText(UiText::translated(QStringLiteral("No calibration range yet")));
        return;
    }
    // The slot counts in Hz and the range is set in MHz: 50000 Hz to 900000000 Hz becomes 0.05 to
    // 900.
    m_stimulus->setSweepRange(freqs.first() / 1e6, freqs.last() / 1e6);
    if (m_service->isConnected() && !m_sweep->continuousMode())
        m_sweep->runSweep();
}

// --- Slots and the stored active calibration -------------------------------------

QJsonObject CalibrationSession::appliedSlotObject() const
{
    // The applied slot is written, not the working one, so standards staged but not applied stay
    // out of the file.
    return writeCalibrationSlot(m_capture.appliedSlot(), m_portExtension.correction(), m_applied.twelveTermCal());
}

bool CalibrationSession::hasStorableCalibration() const
{
    // Stays true while one-port standards are staged over a calibration, since the backup can
    // still be stored. canSaveSlot is stricter and refuses during any staging.
    return m_applied.calApplied() && m_capture.appliedSlot().freqs.size() >= 2;
}

bool CalibrationSession::canSaveSlot() const
{
    return m_applied.calApplied() && m_capture.calSlot().freqs.size() >= 2 && !m_capture.calStaged();
}

std::optional<StoredCalibration> CalibrationSession::storable() const
{
    if (!hasStorableCalibration())
        return std::nullopt;
    return StoredCalibration{m_capture.appliedSlot(), m_portExtension.correction(), m_applied.twelveTermCal()};
}

bool CalibrationSession::applySlotObject(const QJsonObject &object, DeviceKind family, UiText *error)
{
    CalSlot slot;
    PortCorrection correction;
    std::optional<TwelveTermCal> twelveTerm;
    QString message;
    // Everything is read into locals, so an unreadable object leaves the session as it was. The
    // caller may pass no error pointer.
    if (!readCalibrationSlot(object, &slot, &correction, &message, &twelveTerm)) {
        if (error)
            *error = UiText::verbatim(message);
        return false;
    }
    if (twelveTerm && !twoPortFamily()) {
        if (error)
            *error = UiText::translated(QStringLiteral("This two-port calibration requires the Keldor profile."));
        return false;
    }
    // Solved before anything is replaced: a file with nothing to apply, or
    // one that solves to no usable terms, leaves the applied calibration.
    const ErrorTerms terms = slot.solve();
    // A twelve-term model brings its own correction, so the one-port terms need not be valid
    // beside it. Without a model they are all there is to apply.
    if (!twelveTerm) {
        if (!terms.valid) {
            if (error)
                *error = UiText::translated(QStringLiteral("The calibration slot holds no calibration to apply."));
            return false;
        }
        if (const std::optional<ecal::StepText> problem = oneportSolveProblem(slot, terms)) {
            if (error)
                *error = UiText::translated(problem->text, problem->args);
            return false;
        }
    }
    m_capture.adopt(slot);
    m_kit.replaceKit(slot.kit);
    m_portExtension.replaceCorrection(correction);
    m_applied.adopt(twelveTerm, terms);
    // Stored only now that slot, kit, port correction and terms are all in place, since storable()
    // gathers it from them.
    saveActiveCalibration(family);
    refreshAfterLoad();
    return true;
}

void CalibrationSession::refreshAfterLoad()
{
    m_kit.announceReplaced();
    m_portExtension.announceReplaced();
    emit stateChanged();
    emit correctionChanged();
}

void CalibrationSession::saveActiveCalibration(DeviceKind family)
{
    m_applied.saveStored(family, storable());
}

bool CalibrationSession::loadActiveCalibration(DeviceKind family)
{
    // Whatever was applied goes, also when nothing usable is stored.
    m_capture.adopt(CalSlot());
    m_applied.reset();
    m_kit.replaceKit(CalKit::ideal());
    m_portExtension.replaceCorrection(PortCorrection());
    const std::optional<StoredCalibration> stored = m_applied.readStored(family);
    // The session is already empty here, so a family without a stored calibration does not inherit
    // the one before.
    if (!stored)
        return false;
    m_capture.adopt(stored->slot);
    m_kit.replaceKit(stored->slot.kit);
    m_portExtension.replaceCorrection(stored->correction);
    m_applied.adopt(stored->twelveTerm, stored->slot.solve());
    // Comes last because storable() reads the parts just replaced. Noting them keeps the next save
    // from writing the same calibration again.
    m_applied.noteStored(family, storable());
    // A stored record may be read and still leave nothing applied, so the result is asked for and
    // not assumed.
    return m_applied.calApplied();
}

// --- Electronic calibration ---------------------------------------------------------

bool CalibrationSession::beginElectronicCalibration(EcalContext *context)
{
    if (!m_service->isConnected() || m_service->isInUpdateMode() || m_service->isFlashing()) {
        emit statusText(UiText::translated(QStringLiteral("Connect a device ready to sweep")));
        return false;
    }
    if (fennixPorts().isEmpty()) {
        const UiText message =
            UiText::translated(QStringLiteral("Plug in a Fennix module to use electronic calibration."));
        emit statusText(message);
        logMessage(LogLevel::Warning, uiTrText(message));
        return false;
    }
    // The context is filled only once all checks have passed. Continuous mode is noted before it
    // is switched off, so that finishing can bring it back.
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
    // With the device gone or another one open, nothing is applied and the sweep mode is left
    // alone, as it now belongs to a different session.
    if (!sameDevice)
        return;
    if (!accepted) {
        // A rejected result keeps the present calibration and only restores continuous sweeping,
        // unless it is already running again.
        if (context.continuousBefore && !m_sweep->continuousMode())
            m_sweep->toggleContinuous(true);
        return;
    }
    m_capture.adopt(slot);
    // The options go into the adopted slot, not into the parameter, so the terms below are solved
    // from calSlot(). Solving `slot` would miss the current kit and enhanced choice.
    m_capture.setSolveOptions(m_kit.kit(), m_applied.enhancedResponse());
    m_applied.adopt(twelveTerm, m_capture.calSlot().solve());
    emit stateChanged();
    emit correctionChanged();
    saveActiveCalibration(deviceFamily());
    const UiText message = UiText::translated(QStringLiteral("Electronic calibration applied"));
    emit statusText(message);
    logMessage(LogLevel::Info, uiTrText(message));
    // Sweeping goes on as before the calibration. If it was not continuous, one sweep is run so
    // that a fresh trace is shown with the new terms.
    if (context.continuousBefore)
        m_sweep->toggleContinuous(true);
    else
        m_sweep->runSweep();
}

// --- Settings profile ---------------------------------------------------------------

void CalibrationSession::collectProfile(SettingsProfile &p) const
{
    p.calApply = showCalibrated();
    p.calEnhanced = enhancedResponse();
    p.calDevice = useDeviceCalibration();
}

void CalibrationSession::applyProfile(const SettingsProfile &p, bool)
{
    setCalibrationSwitches(p.calApply, p.calEnhanced, p.calDevice);
}

void CalibrationSession::loadFamilyState(DeviceKind family)
{
    // The result is not needed, as a family with nothing stored simply ends up empty. The kit and
    // port extension are announced later, by familyLoaded.
    loadActiveCalibration(family);
}

void CalibrationSession::familyLoaded()
{
    // The limits were the family's all along; the kit, port extension,
    // badge and charts show the calibration just loaded.
    refreshAfterLoad();
}

void CalibrationSession::saveFamilyState(DeviceKind family)
{
    saveActiveCalibration(family);
}

void CalibrationSession::resetFamily(DeviceKind family)
{
    // Calibration back to nothing, and its switches to their defaults.
    resetToNothing(family);
    // Shown on, enhanced response and device calibration off: the same values AppliedCalibration
    // starts with.
    setCalibrationSwitches(true, false, false);
}

void CalibrationSession::familyReset()
{
    // The switches were set without solving, so the slot is given the default choice and the reset
    // kit here, and the change is announced.
    updateCalibration();
}

// The two profiles are compared with each other, not with the current choice. If the switch is the
// same in both, the solved terms are left alone.
void CalibrationSession::profileImported(const SettingsProfile &before, const SettingsProfile &imported, DeviceKind)
{
    // A changed enhanced-response switch solves again, as its check box does.
    if (imported.calEnhanced != before.calEnhanced)
        toggleEnhanced(imported.calEnhanced);
}
