/*
 * Carries one capture at a time from the button to the staged standard. measureStandard empties
 * the old measurement, sends a single raw sweep and keeps its id, request and the sweep before it;
 * checkCaptureSweep holds the finished sweep against these and either cancels or stages.
 * Everything hangs on m_capturePending: without it a finished sweep is ignored. The first one-port
 * change of a staging cycle copies the slot to the backup, and m_calStaged keeps later changes
 * from copying it again.
 */
#include "workflow/models/calibrationcapture.h"

#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/calibrationrules.h"
#include "workflow/rules/sweeploop.h"

#include <cmath>

namespace {

// The sweep lies on the slot's grid: as many points, each within 1 Hz.
bool fitsGrid(const QList<SweepPoint> &sweep, const QList<double> &freqs)
{
    // Compared first because the loop indexes both lists by the same i. An empty sweep fits an
    // empty grid.
    if (sweep.size() != freqs.size())
        return false;
    for (qsizetype i = 0; i < sweep.size(); ++i) {
        const double f = sweep.at(i).frequency;
        // Written as a negated <= so that a NaN in the slot's grid also fails: any comparison with
        // NaN is false. A plain > would let it through.
        if (!std::isfinite(f) || !(std::abs(f - freqs.at(i)) <= GridToleranceHz))
            return false;
    }
    return true;
}

// The standard's measured column in the one-port slot, with its partner
// column for a through; null for a kind the slot does not hold.
ComplexList *slotColumn(CalSlot &slot, int kind, ComplexList **partner)
{
    *partner = nullptr;
    // Both staging and clearing find their columns here, so a through's two columns are filled and
    // emptied together.
    switch (kind) {
    case StandardKind::Open:
        return &slot.open;
    case StandardKind::Short:
        return &slot.short_;
    case StandardKind::Load:
        return &slot.load;
    case StandardKind::Thru:
        *partner = &slot.thru11;
        return &slot.thru;
    case StandardKind::Isolation:
        return &slot.isolation;
    default:
        return nullptr;
    }
}

} // namespace

CalibrationCapture::CalibrationCapture(DeviceService *service, StimulusModel *stimulus, CaptureSweeps *sweep,
                                       QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus),
      m_sweep(sweep)
{
    m_sweep->setCaptureHandler(this);
}

CalibrationCapture::~CalibrationCapture()
{
    // The sweep loop holds a plain pointer to this object, so it is withdrawn before the object
    // goes. The loop must therefore outlive the capture.
    m_sweep->setCaptureHandler(nullptr);
}

bool CalibrationCapture::isTwoPortSetup() const
{
    return ::isTwoPortSetup({m_service->isConnected(), m_service->capabilities().twoPort});
}

bool CalibrationCapture::anyStandard() const
{
    const CalSlot &s = m_calSlot;
    return !s.open.isEmpty() || !s.short_.isEmpty() || !s.load.isEmpty() || !s.thru.isEmpty() || !s.isolation.isEmpty();
}

void CalibrationCapture::measureStandard(int kind)
{
    if (!m_service->isConnected() || m_service->isInUpdateMode() || m_service->isFlashing())
        return;
    // Kinds are numbered from 0, and the setup decides where they end. A kind beyond that end is
    // ignored without a message.
    const int highest = isTwoPortSetup() ? StandardKind::lastTwoPort : StandardKind::lastOnePort;
    if (kind < 0 || kind > highest)
        return;
    // There is one set of capture fields, so a capture still pending ends before they are
    // overwritten. The empty message keeps this silent.
    if (m_capturePending)
        cancelCapture(UiText());
    // The old measurement goes before the new one exists. If the capture then fails, the standard
    // stays empty until it is measured again or the staging is discarded.
    clearStagedStandard(kind);
    if (m_service->isSimulated() && m_service->simulatorTwoPort())
        m_service->setSimulatorDut(simulatorModelForStandard(kind));
    m_sweepBeforeCapture = m_sweep->lastRawSweep();
    SweepRequest request = m_stimulus->makeSweepRequest(false);
    request.continuous = false;
    request.raw = true; // the device's own calibration off
    m_captureKind = kind;
    m_captureRequest = request;
    // Set before the sweep starts, so whatever asks capturePending() during that call already gets
    // true. The id is known only once the call returns.
    m_capturePending = true;
    m_captureSweepId = m_sweep->startCaptureSweep(request);
    emit stateChanged();
    logMessage(LogLevel::Info, QStringLiteral("Queued standard capture sweep %1").arg(m_captureSweepId));
}

void CalibrationCapture::takeBackup()
{
    // Callers come here only while nothing is staged yet. A copy taken later in the cycle would
    // hold half-staged standards, and discarding could not bring the applied slot back.
    m_calBackup = m_calSlot;
    m_calBackedUp = true;
}

void CalibrationCapture::clearStagedStandard(int kind)
{
    if (isTwoPortSetup()) {
        // Removing a two-port standard that was not staged changes nothing and announces nothing.
        // The one-port path below marks the slot as staged even if the column was already empty.
        if (m_stagedStandards.remove(kind) == 0)
            return;
        m_calStaged = true;
        emit stateChanged();
        return;
    }
    if (!m_calStaged)
        takeBackup();
    ComplexList *partner = nullptr;
    if (ComplexList *column = slotColumn(m_calSlot, kind, &partner)) {
        column->clear();
        if (partner)
            partner->clear();
    }
    m_calStaged = true;
    emit stateChanged();
}

void CalibrationCapture::checkCaptureSweep(qulonglong finishedId, const QList<SweepPoint> &points, const QString &error)
{
    if (!m_capturePending)
        return;
    CaptureCheck in;
    in.captureSweepId = m_captureSweepId;
    in.finishedSweepId = finishedId;
    in.failed = !error.isEmpty();
    in.pointCount = int(points.size());
    // An empty sweep has no first or last point to read, so both ends are given as 0.
    in.firstHz = points.isEmpty() ? 0.0 : points.first().frequency;
    in.lastHz = points.isEmpty() ? 0.0 : points.last().frequency;
    in.startHz = m_captureRequest.startHz;
    in.stopHz = m_captureRequest.stopHz;
    in.requestedPoints = m_captureRequest.points;
    in.mode = m_captureRequest.mode;
    in.roundedGrid = m_service->capabilities().roundedGrid;
    in.twoPortSimulator = m_service->isSimulated() && m_service->simulatorTwoPort();
    in.haveSweepBefore = !m_sweepBeforeCapture.isEmpty();
    // The difference is worked out only when there is an earlier sweep to compare with and the new
    // one did not fail; otherwise the field keeps its default.
    if (in.haveSweepBefore && !in.twoPortSimulator && !in.failed)
        in.changeFromBefore = sweepDifference(m_sweepBeforeCapture, points);
    switch (captureVerdict(in)) {
    case CaptureVerdict::IdentityMismatch:
        cancelCapture(UiText::translated(QStringLiteral("Capture sweep identity did not match.")));
        return;
    case CaptureVerdict::Failed:
        cancelCapture(UiText::translated(QStringLiteral("Standard capture failed: {0}"), {error}));
        return;
    case CaptureVerdict::Incomplete:
        cancelCapture(UiText::translated(QStringLiteral("Capture sweep returned an incomplete trace.")));
        return;
    case CaptureVerdict::Unchanged:
        cancelCapture(
            UiText::translated(QStringLiteral("Capture sweep did not change after the standard was selected.")));
        return;
    case CaptureVerdict::Stage:
        stageCapturedStandard(points);
        return;
    }
}

void CalibrationCapture::stageCapturedStandard(const QList<SweepPoint> &sweep)
{
    if (!m_capturePending)
        return;
    const int kind = m_captureKind;
    // Cleared before stateChanged goes out, so listeners no longer see a capture under way.
    m_capturePending = false;
    m_sweepBeforeCapture.clear();

    if (isTwoPortSetup()) {
        m_stagedStandards.insert(kind, sweep);
        m_calStaged = true;
        emit stateChanged();
        return;
    }

    if (!m_calStaged)
        takeBackup();
    // An empty slot also comes through here: 0 frequencies against a sweep of 201 points do not
    // fit, so the slot takes those 201. A slot of 101 points loses all its standards the same way,
    // but the backup just taken still has them.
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
    // A through's own column is its transmission; its partner the reflection.
    const bool transmission = kind == StandardKind::Thru || kind == StandardKind::Isolation;
    ComplexList *partner = nullptr;
    // For a through, s21 goes to thru and s11 to thru11. Isolation stores s21 alone, and open,
    // short and load store s11.
    if (ComplexList *column = slotColumn(m_calSlot, kind, &partner)) {
        *column = transmission ? s21 : s11;
        if (partner)
            *partner = s11;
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

void CalibrationCapture::cancelCapture(const UiText &message)
{
    if (!m_capturePending)
        return;
    // Cleared before any signal, so a listener that cancels again finds nothing to do.
    m_capturePending = false;
    m_sweepBeforeCapture.clear();
    emit stateChanged();
    if (!message.isEmpty()) {
        emit statusText(message);
        logMessage(LogLevel::Warning, uiTrText(message));
    }
}

void CalibrationCapture::discardStaged()
{
    cancelCapture(UiText());
    m_stagedStandards.clear();
    // Two-port staging leaves the slot alone and takes no backup, so the working slot then stays
    // as it is. Apart from a cancelled capture nothing is announced here; the caller does that.
    if (m_calBackedUp) {
        m_calSlot = m_calBackup;
        m_calBackedUp = false;
    }
    m_calStaged = false;
}

void CalibrationCapture::commitSlot(const CalSlot &slot)
{
    // The staged two-port sweeps are not touched. With both flags down, appliedSlot() gives this
    // slot and the next one-port change takes a fresh backup.
    m_calSlot = slot;
    m_calStaged = false;
    m_calBackedUp = false;
}

void CalibrationCapture::adopt(const CalSlot &slot)
{
    cancelCapture(UiText());
    m_stagedStandards.clear();
    commitSlot(slot);
}

void CalibrationCapture::setSolveOptions(const CalKit &kit, bool enhanced)
{
    // Only the working slot is changed, without solving or announcing. A backup keeps the kit and
    // choice it was solved with.
    m_calSlot.kit = kit;
    m_calSlot.enhanced = enhanced;
}
