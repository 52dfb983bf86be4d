/*
 * Keeps the option values of three device families and sends those that fit the open device to
 * DeviceService, beside the battery, clock, screenshot and simulator actions. Values arrive from a
 * profile (applyProfileOptions), from single edits (the slots) and from the device's own report
 * (followDevice). applyDeviceSettings sends the whole set after an open; until it has sent a power
 * in dBm, followDevice ignores the reported one. A screenshot is a round trip: the request raises
 * a busy flag and showDeviceScreenshot drops it. A file import loads the replay, fits the
 * stimulus, selects the model and asks for a sweep.
 */
#include "workflow/models/devicesettings.h"

#include "core/logsink.h"
#include "core/touchstone.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/models/modelinputs.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/userprompts.h"
#include "workflow/storage/touchstonefile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

constexpr int rgbBytesPerPixel = 3;
// One hertz, in MHz. replayStimulus keeps the upper device limit at least this far above the lower
// one, so equal limits still leave a range.
constexpr double minReplaySpanMHz = 1e-6;
// Fewer points than this give no sweep to fit the stimulus to; it is also the lower bound of the
// point count that is set.
constexpr int minReplayPoints = 2;

UiText importTitle()
{
    return UiText::translated(QStringLiteral("Import DUT file"));
}

// The chosen bandwidth when the device offers it, else the first offered.
int offeredOrFirst(const QList<int> &offered, int wanted)
{
    if (offered.contains(wanted))
        return wanted;
    // An empty list hands the wanted value back, because first() needs at least one element.
    return offered.isEmpty() ? wanted : offered.first();
}

// The Keldor power range while no Keldor has reported its own.
constexpr double keldorPowerFloorDbm = -327.68;
constexpr double keldorPowerCeilingDbm = 327.67;

// A bandwidth the profile chose joins the choices when they lack it.
void offerBandwidth(QList<int> &offered, int hz)
{
    // 0 means "left to the device" and never becomes an entry; the contains test keeps duplicates
    // out of the combo.
    if (hz >= 1 && !offered.contains(hz))
        offered.append(hz);
}

// Sets the field only when the value is among the choices; otherwise the field keeps what it had,
// so an unknown number in a profile does no more than leave the old setting.
template <typename T>
void takeOffered(T &field, const QList<int> &choices, int value)
{
    if (choices.contains(value))
        field = value;
}

} // namespace

const QList<int> &DeviceSettings::ifAverageChoices()
{
    // Built on the first call and kept until the program ends, which is why a reference to it can
    // be returned.
    static const QList<int> choices{1, 2, 4, 8, 16, 32, 64, 80};
    return choices;
}

const QList<int> &DeviceSettings::tamselPowerChoices()
{
    static const QList<int> choices{TamselPowerAuto, 0, 1, 2, 3};
    return choices;
}

const QList<int> &DeviceSettings::orvanePowerChoices()
{
    static const QList<int> choices{0, 1, 2, 3};
    return choices;
}

void DeviceSettings::applyProfileOptions(const SettingsProfile &p)
{
    takeOffered(m_tamsPower, tamselPowerChoices(), p.tamsPower);
    // Has to come before takeOffered below, which would otherwise reject a bandwidth missing from
    // the list. With the list {100, 1000} and 300 in the profile, the list becomes {100, 1000,
    // 300} and 300 is then taken.
    offerBandwidth(m_tamselIfBandwidths, p.tamsIfBandwidthHz);
    // 0 leaves the bandwidth to the device, whatever was chosen before.
    if (p.tamsIfBandwidthHz == 0)
        m_tamsIfBandwidthHz = 0;
    takeOffered(m_tamsIfBandwidthHz, m_tamselIfBandwidths, p.tamsIfBandwidthHz);
    takeOffered(m_orvaPowerLf, orvanePowerChoices(), p.orvaPowerLf);
    takeOffered(m_orvaPowerHf, orvanePowerChoices(), p.orvaPowerHf);
    takeOffered(m_orvaChannels, QList<int>{0, 1, 2}, p.orvaChannels);
    takeOffered(m_orvaIfAverage, ifAverageChoices(), p.orvaIfAverage);
    // The limits go back to the full range before the clamp, so the narrower range of an earlier
    // device does not cut the profile's power. A profile value of 500 is stored as 327.67.
    m_keldPowerMinDbm = keldorPowerFloorDbm;
    m_keldPowerMaxDbm = keldorPowerCeilingDbm;
    m_keldPowerDbm = std::clamp(p.keldPowerDbm, keldorPowerFloorDbm, keldorPowerCeilingDbm);
    // Same order as for the other bandwidth list: offered first, then taken. A value of 0 is not
    // added, and unless the list already holds 0 the old choice stays.
    offerBandwidth(m_keldorIfBandwidths, p.keldIfBandwidthHz);
    takeOffered(m_keldIfBandwidthHz, m_keldorIfBandwidths, p.keldIfBandwidthHz);
    emit optionsChanged();
}

void DeviceSettings::collectProfileOptions(SettingsProfile &p) const
{
    p.tamsPower = m_tamsPower;
    p.tamsIfBandwidthHz = m_tamsIfBandwidthHz;
    p.orvaPowerLf = m_orvaPowerLf;
    p.orvaPowerHf = m_orvaPowerHf;
    p.orvaChannels = m_orvaChannels;
    p.orvaIfAverage = m_orvaIfAverage;
    p.keldPowerDbm = m_keldPowerDbm;
    p.keldIfBandwidthHz = m_keldIfBandwidthHz;
}

bool screenshotComplete(const Screenshot &shot)
{
    // Checked first, since two negative sides would multiply to a positive byte count below.
    if (shot.width <= 0 || shot.height <= 0)
        return false;
    // Computed in 64 bits: 30000 x 30000 x 3 is 2.7 billion bytes, more than a 32-bit int holds. A
    // 320 x 240 image needs 230400 bytes; extra bytes at the end are accepted.
    return qint64(shot.pixels.size()) >= qint64(shot.width) * shot.height * rgbBytesPerPixel;
}

DeviceSettings::DeviceSettings(DeviceService *service, StimulusModel *stimulus, DeviceCalibrationChoice *calibration,
                               UserPrompts *prompts, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus),
      m_calibration(calibration),
      m_prompts(prompts),
      m_batteryText(QStringLiteral("\u2014"))
{
    // Without simulator models the id stays at its initial 0.
    if (!simulatorDutModels().isEmpty())
        m_simulatorDut = simulatorDutModels().first().id;
    // The answer to requestScreenshot comes back through this signal, successful or not.
    connect(m_service, &DeviceService::screenshotReady, this, &DeviceSettings::showDeviceScreenshot);
}

bool DeviceSettings::open() const
{
    return m_service->isConnected();
}

void DeviceSettings::applyDeviceSettings()
{
    // While the device is in update mode nothing is sent; the values stay in the members for a
    // later call.
    if (!open() || m_service->isInUpdateMode())
        return;
    const DeviceCapabilities caps = m_service->capabilities();
    DeviceSettingsRequest request;
    switch (caps.power) {
    case PowerControl::Dbm:
        m_keldPowerMinDbm = caps.minPowerDbm;
        // std::clamp below requires its lower limit not to exceed the upper. If a device reported
        // -10 as minimum and -20 as maximum, both limits would become -10.
        m_keldPowerMaxDbm = std::max(caps.minPowerDbm, caps.maxPowerDbm);
        // A step of 0 or less keeps the previous step.
        if (caps.powerStepDbm > 0.0)
            m_keldPowerStepDbm = caps.powerStepDbm;
        // The clamped value replaces the stored choice, so what is shown equals what is sent: with
        // a range of -40 to 0, a choice of 5 dBm becomes 0.
        m_keldPowerDbm = std::clamp(m_keldPowerDbm, m_keldPowerMinDbm, m_keldPowerMaxDbm);
        emit optionsChanged();
        request.powerDbm = m_keldPowerDbm;
        break;
    case PowerControl::Code:
        request.powerCode = m_tamsPower;
        break;
    case PowerControl::BandCodes:
        // The order matters: the first code is for below 100 MHz, the second for above, as in
        // onBandPowerChanged.
        request.bandPowerCodes = std::make_pair(m_orvaPowerLf, m_orvaPowerHf);
        break;
    case PowerControl::None:
        break;
    }
    if (!caps.channelChoices.isEmpty())
        request.channels = m_orvaChannels;
    // A device with neither a power control nor channel choices leaves the request empty, and the
    // call is skipped.
    if (!request.isEmpty())
        m_service->applySettings(request);
    // Set once the request has gone out. From here on followDevice may take over the power the
    // device reports.
    if (request.powerDbm)
        m_keldPowerTold = true;
    if (caps.ifBandwidth == IfBandwidthControl::Required)
        m_service->setIfBandwidth(m_keldIfBandwidthHz);
    // What the combo shows is what the device averages, the simulator too.
    if (caps.ifAveraging)
        m_service->setIfAverage(m_orvaIfAverage);
    // Tested against the device's own list and not m_tamselIfBandwidths, because a profile can
    // have added a bandwidth there that this device lacks.
    if (caps.ifBandwidth == IfBandwidthControl::Optional && m_tamsIfBandwidthHz > 0
        && m_service->ifBandwidthOptions().contains(m_tamsIfBandwidthHz))
        m_service->setIfBandwidth(m_tamsIfBandwidthHz);
    // The choice outlives the devices; a device that cannot use it is told off.
    m_service->setUseDeviceCalibration(m_calibration->deviceCalibrationInUse());
}

void DeviceSettings::followDevice(bool tamselBandwidths, bool keldorBandwidths, bool keldorPower)
{
    bool changed = false;
    // The device is asked for its bandwidths only when one of the two lists is to follow it.
    if (tamselBandwidths || keldorBandwidths) {
        const QList<int> offered = m_service->ifBandwidthOptions();
        const int current = m_service->ifBandwidth();
        if (tamselBandwidths) {
            changed |= m_tamselIfBandwidths != offered;
            // Replacing the list also drops a bandwidth that offerBandwidth added, unless the
            // device offers it too.
            m_tamselIfBandwidths = offered;
            // A choice the device offers is what it was told (or is told
            // next, after an open); only without one does the combo show
            // what the device uses.
            const int shown =
                offered.contains(m_tamsIfBandwidthHz) ? m_tamsIfBandwidthHz : offeredOrFirst(offered, current);
            // Say the device offers {100, 300, 1000} and runs at 300. A choice of 1000 stays, a
            // choice of 0 shows 300, and if the device ran at 500, which it does not offer, the
            // first entry, 100, would be shown.
            changed |= shown != m_tamsIfBandwidthHz;
            m_tamsIfBandwidthHz = shown;
        }
        if (keldorBandwidths) {
            changed |= m_keldorIfBandwidths != offered;
            m_keldorIfBandwidths = offered;
            // Unlike the block above, an empty list leaves the chosen bandwidth alone, so
            // applyDeviceSettings still has one to send to a device that requires it.
            if (!offered.contains(m_keldIfBandwidthHz) && !offered.isEmpty()) {
                m_keldIfBandwidthHz = offeredOrFirst(offered, current);
                changed = true;
            }
        }
    }
    // Until a newly opened device is told the profile's power, what it
    // reports is its own default, which must not replace the user's choice.
    if (!open())
        m_keldPowerTold = false;
    // Comes after the reset above, so a closed device's power is not taken over.
    if (keldorPower && m_keldPowerTold) {
        const double dbm = m_service->sourcePowerDbm();
        if (dbm != m_keldPowerDbm) {
            m_keldPowerDbm = dbm;
            changed = true;
        }
    }
    // One signal covers both lists and all values, and none is sent when the device reports what
    // is already held.
    if (changed)
        emit optionsChanged();
}

void DeviceSettings::onPowerDbmChanged(double dbm)
{
    // Stored whatever device is open, then sent only if its power is set in dBm. Like the other
    // option slots, this one does not emit optionsChanged.
    m_keldPowerDbm = dbm;
    if (m_service->capabilities().power == PowerControl::Dbm) {
        // Only the changed field is filled in, so the request says nothing about channels or power
        // codes.
        DeviceSettingsRequest request;
        request.powerDbm = dbm;
        m_service->applySettings(request);
    }
}

void DeviceSettings::onIfBandwidthChanged(int hz)
{
    m_keldIfBandwidthHz = hz;
    if (m_service->capabilities().ifBandwidth == IfBandwidthControl::Required)
        m_service->setIfBandwidth(hz);
}

// During a flash the value waits for the next open instead of the window
// for the flash.
void DeviceSettings::onBandPowerChanged(int below100MHz, int above100MHz)
{
    m_orvaPowerLf = below100MHz;
    m_orvaPowerHf = above100MHz;
    if (!m_service->isFlashing() && m_service->capabilities().power == PowerControl::BandCodes) {
        DeviceSettingsRequest request;
        request.bandPowerCodes = std::make_pair(below100MHz, above100MHz);
        m_service->applySettings(request);
    }
}

void DeviceSettings::onChannelsChanged(int channels)
{
    m_orvaChannels = channels;
    // The flash test comes first, as for the band power: the new value is stored above but does
    // not reach the device while a flash runs.
    if (!m_service->isFlashing() && !m_service->capabilities().channelChoices.isEmpty()) {
        DeviceSettingsRequest request;
        request.channels = channels;
        m_service->applySettings(request);
    }
}

void DeviceSettings::onPowerCodeChanged(int code)
{
    m_tamsPower = code;
    if (m_service->capabilities().power == PowerControl::Code) {
        DeviceSettingsRequest request;
        request.powerCode = code;
        m_service->applySettings(request);
    }
}

void DeviceSettings::onIfAverageChanged(int count)
{
    m_orvaIfAverage = count;
    if (open() && !m_service->isFlashing())
        m_service->setIfAverage(count);
}

void DeviceSettings::onIfBandwidthHzChanged(int hz)
{
    m_tamsIfBandwidthHz = hz;
    // 0 is stored but not sent, so choosing it does not change the bandwidth an open device is
    // using.
    if (open() && hz > 0)
        m_service->setIfBandwidth(hz);
}

void DeviceSettings::setUseDeviceCalibration(bool on)
{
    // Only turning it on can be refused; turning it off goes through even with no device open.
    if (on && (!open() || !m_service->canUseDeviceCalibration())) {
        // The choice is set back before the signal, so a receiver that reads it already finds it
        // off.
        m_calibration->setUseDeviceCalibration(false);
        emit deviceCalibrationRefused();
        emit statusText(UiText::translated(QStringLiteral("This device cannot report its own calibration")));
        return;
    }
    m_calibration->setUseDeviceCalibration(on);
    // With no device open the choice is only stored, and applyDeviceSettings passes it on after
    // the next open.
    if (open())
        m_service->setUseDeviceCalibration(on);
}

void DeviceSettings::onReadBattery()
{
    if (!open())
        return;
    // 0 is what a device without a reading (or a failed one) answers.
    const double volts = m_service->batteryVoltage();
    // The finite test is needed because infinity would pass the comparison with 0. A reading of
    // 4.1 shows as "4.100 V".
    m_batteryText =
        std::isfinite(volts) && volts > 0.0 ? QStringLiteral("%1 V").arg(volts, 0, 'f', 3) : QStringLiteral("\u2014");
    emit batteryTextChanged(m_batteryText);
}

void DeviceSettings::setDeviceClock()
{
    if (!open())
        return;
    QString error;
    // The time is passed as whole seconds since 1970 in UTC, not as local time.
    if (m_service->syncDeviceClock(QDateTime::currentSecsSinceEpoch(), &error))
        emit statusText(UiText::translated(QStringLiteral("Clock set")));
    else
        emit statusText(UiText::translated(error.isEmpty() ? QStringLiteral("Set clock not supported") : error));
}

void DeviceSettings::setScreenshotBusy(bool busy)
{
    // Repeated calls with the same state emit nothing.
    if (busy == m_screenshotBusy)
        return;
    m_screenshotBusy = busy;
    emit screenshotBusyChanged(busy);
}

void DeviceSettings::onCaptureDeviceScreen()
{
    if (!open())
        return;
    // Raised before the request: should the answer arrive while requestScreenshot is still
    // running, setting the flag afterwards would leave it on for good.
    setScreenshotBusy(true);
    emit statusText(UiText::translated(QStringLiteral("Capturing the device screen...")));
    m_service->requestScreenshot();
}

void DeviceSettings::showDeviceScreenshot(const Screenshot &shot, const QString &error)
{
    setScreenshotBusy(false);
    // The width alone tells whether an image came. A width above 0 with too few pixels, or with a
    // height of 0, counts as incomplete; a width of 0 falls through to the error text at the end.
    if (shot.width > 0 && !screenshotComplete(shot)) {
        emit statusText(UiText::translated(QStringLiteral("The device sent an incomplete screenshot.")));
        logMessage(LogLevel::Warning,
                   QStringLiteral("Screenshot of %1 x %2 pixels came with %3 bytes")
                       .arg(shot.width)
                       .arg(shot.height)
                       .arg(shot.pixels.size()));
        return;
    }
    if (shot.width > 0) {
        // Empty text clears the "Capturing the device screen..." message.
        emit statusText(UiText());
        emit screenshotArrived(shot);
        return;
    }
    emit statusText(UiText::translated(error.isEmpty() ? QStringLiteral("Screenshot not supported") : error));
}

void DeviceSettings::onCommsMonitorToggled(bool on)
{
    setTrafficLogging(on);
    logMessage(LogLevel::Info, on ? QStringLiteral("Comms monitor on") : QStringLiteral("Comms monitor off"));
}

void DeviceSettings::showSimulatorDut(int dut)
{
    // A negative id is no model and is ignored. The model is not sent to the service here, which
    // is the difference from setSimDut.
    if (dut < 0 || dut == m_simulatorDut)
        return;
    m_simulatorDut = dut;
    emit simDutChanged(dut);
}

void DeviceSettings::setSimDut(int dut)
{
    if (dut != m_simulatorDut) {
        m_simulatorDut = dut;
        emit simDutChanged(dut);
    }
    // Sent even if the model is unchanged; only the signal above depends on a change.
    m_service->setSimulatorDut(dut);
    if (open())
        emit sweepOnceWanted();
}

void DeviceSettings::informSimulatorFirst()
{
    if (m_prompts)
        m_prompts->inform(importTitle(),
                          UiText::translated(QStringLiteral(
                              "Connect the simulator first (Device panel), then import the file here.")));
}

void DeviceSettings::chooseSimulatorDut()
{
    if (!m_service->isSimulated()) {
        informSimulatorFirst();
        return;
    }
    if (!m_prompts)
        return;
    const QString path = m_prompts->openFileName(importTitle(), QString(), QStringLiteral("Touchstone (*.s1p *.s2p)"));
    // An empty path means no file was chosen, and nothing happens.
    if (!path.isEmpty())
        importDutFile(path);
}

bool DeviceSettings::importDutFile(const QString &path)
{
    if (!m_service->isSimulated()) {
        informSimulatorFirst();
        return false;
    }
    QList<SweepPoint> points;
    QString error;
    bool twoPort = false;
    // Reads into local variables, so a file that cannot be opened or is refused leaves the replay,
    // the stimulus and the note as they were.
    const TouchstoneFileRead read = readTouchstoneFile(path, &points, &error, &twoPort);
    if (read == TouchstoneFileRead::CannotOpen) {
        emit statusText(UiText::translated(QStringLiteral("Cannot open {0}"), {path}));
        return false;
    }
    if (read == TouchstoneFileRead::Refused) {
        if (m_prompts)
            m_prompts->warn(importTitle(), UiText::verbatim(error));
        return false;
    }
    // The data is in place before the model that replays it is selected further down.
    m_service->setSimulatorReplay(points, twoPort);
    // The stimulus first, so that the sweep below already asks for the
    // file's grid; then the replay model, chosen again even when it was
    // chosen before, so that a second file shows at once.
    replayStimulus(points);
    if (m_simulatorDut != SimulatorDut::ImportedFile) {
        m_simulatorDut = SimulatorDut::ImportedFile;
        emit simDutChanged(m_simulatorDut);
    }
    m_service->setSimulatorDut(SimulatorDut::ImportedFile);

    // The note and messages carry the bare file name, not the whole path.
    const QString name = QFileInfo(path).fileName();
    m_simNote = UiText::joined({UiText::translated(QStringLiteral("Imported file: {0}"), {name}),
                                UiText::translated(QStringLiteral("{0} points"), {QString::number(points.size())})},
                               QStringLiteral("  \u00B7  "));
    emit simNoteChanged(m_simNote);
    emit statusText(UiText::translated(QStringLiteral("Simulator replaying {0}"), {name}));
    logMessage(LogLevel::Info,
               uiTrArgs(QStringLiteral("Simulator replays the imported file {0} ({1} points)"),
                        {name, QString::number(points.size())}));
    emit sweepOnceWanted();
    return true;
}

// Fits the sweep to the part of the file the device can cover. The first and last points are taken
// as the lowest and highest frequency, so the points must be in ascending order.
void DeviceSettings::replayStimulus(const QList<SweepPoint> &points)
{
    if (points.size() < minReplayPoints)
        return;
    const double f0 = points.first().frequency / 1e6;
    const double f1 = points.last().frequency / 1e6;
    const double lo = m_stimulus->deviceMinFrequency() / 1e6;
    // Keeps hi above lo even when the device reports equal limits.
    const double hi = std::max(m_stimulus->deviceMaxFrequency() / 1e6, lo + minReplaySpanMHz);
    int mode = -1;
    // With a device range of 1 to 3000 MHz, a file from 100 to 6000 gives a linear sweep, one
    // holding only 50 gives CW, and one from 4000 to 6000 matches neither and leaves the stimulus
    // alone.
    if (f0 == f1 && lo <= f0 && f0 <= hi)
        mode = SweepCw;
    else if (f0 != f1 && f1 > lo && f0 < hi)
        mode = SweepLinear;
    if (mode < 0)
        return;
    // A CW file is swept at its own frequency.
    if (mode == SweepCw)
        m_stimulus->onCwEdited(f0);
    m_stimulus->onSweepModeChanged(mode);
    // A file of 5000 points on a device limited to 401 asks for 401. The device maximum must be at
    // least 2 for the clamp to be valid.
    m_stimulus->onPointsChanged(std::clamp(int(points.size()), minReplayPoints, m_stimulus->deviceMaxPoints()));
    // Cuts the range to the overlap: 100 to 6000 on a device ending at 3000 becomes 100 to 3000.
    // For CW both ends equal the file's frequency.
    m_stimulus->setSweepRange(std::max(lo, f0), std::min(hi, f1));
}

// --- Settings profile ---------------------------------------------------------------

void DeviceSettings::collectProfile(SettingsProfile &profile) const
{
    collectProfileOptions(profile);
}

void DeviceSettings::applyProfile(const SettingsProfile &profile, bool loading)
{
    // During loading the values are only stored; otherwise they also go to the open device at
    // once.
    applyProfileOptions(profile);
    if (!loading)
        applyDeviceSettings();
}
