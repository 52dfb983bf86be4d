// The calibration the window works with, composed of its parts: the capture
// and staging of standards, the applied calibration (with the stored active
// calibration of each family), the kit editor and the port extension. It
// carries what spans them: applying, discarding and resetting, slots and the
// stored calibration, the state behind the badge, the header chip and the
// capture buttons, the electronic calibration's start and result, and
// correctedSweep, the one operation every displayed, exported or analysed
// sweep passes. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"
#include "i18n/uitext.h"
#include "workflow/models/appliedcalibration.h"
#include "workflow/models/calibrationcapture.h"
#include "workflow/models/calkiteditor.h"
#include "workflow/models/modelinputs.h"
#include "workflow/models/portextension.h"
#include "workflow/models/profilepart.h"
#include "workflow/rules/calibrationrules.h"
#include "workflow/rules/drawnmemories.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

class DeviceService;
class ProfileModel;
class SerialPortLister;
class StimulusModel;
class SweepLoopControl;
class UserPrompts;

class CalibrationSession : public QObject, public DeviceCalibrationChoice, public PortDelayTarget, public ProfilePart {
    Q_OBJECT

public:
    CalibrationSession(DeviceService *service, StimulusModel *stimulus, SweepLoopControl *sweep,
                       ConnectionState *connection, ProfileModel *profiles, QObject *parent = nullptr);

    CalibrationCapture &capture() { return m_capture; }
    const CalibrationCapture &capture() const { return m_capture; }
    AppliedCalibration &applied() { return m_applied; }
    const AppliedCalibration &applied() const { return m_applied; }
    CalKitEditor &kit() { return m_kit; }
    const CalKitEditor &kit() const { return m_kit; }
    PortExtension &portExtension() { return m_portExtension; }
    const PortExtension &portExtension() const { return m_portExtension; }

    // File choices and warnings (the kit's files); without prompts every
    // choice is cancelled.
    void setPrompts(UserPrompts *prompts) { m_kit.setPrompts(prompts); }
    // Where Fennix modules are listed; null: the system's port list.
    void setPortLister(const SerialPortLister *lister) { m_portLister = lister; }

    // The sweep as displayed: error terms or the twelve-term model when a
    // calibration is applied and shown, then the port correction.
    QList<SweepPoint> correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const;
    // correctedSweep as the charts show it (port correction included), for
    // rules that correct only what they read.
    SweepCorrection shownCorrection() const;

    // The switches as the profile and the device settings read and set them.
    bool showCalibrated() const { return m_applied.showCalibrated(); }
    bool enhancedResponse() const { return m_applied.enhancedResponse(); }
    bool useDeviceCalibration() const { return m_applied.useDeviceCalibration(); }
    bool deviceCalibrationInUse() const override { return m_applied.deviceCalibrationInUse(); }
    void setUseDeviceCalibration(bool on) override { m_applied.setUseDeviceCalibration(on); }
    // The enhanced-response choice, solved again at once.
    void toggleEnhanced(bool on);
    // The three switches as a settings profile holds them: stored without
    // asking the device; the page's boxes show them again.
    void setCalibrationSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration);
    // "To delay" of a marker's trace.
    void addPortDelay(int sParam, double seconds) override { m_portExtension.addPortDelay(sParam, seconds); }
    // Ends a pending capture (see CalibrationCapture::cancelCapture).
    void cancelCapture(const UiText &message) { m_capture.cancelCapture(message); }

    // What the applied one-port and response terms correct.
    CalCoverage appliedCoverage() const;
    // What the Calibrate page and the header show.
    QString calBadgeText() const;
    CalChip calChip() const;
    std::array<bool, StandardKind::count> standardMarks() const;
    CalButtons calButtons() const;
    CalibrateControls calibrateControls() const;

    // Done (apply), discard and reset of the Calibrate page.
    void applyCalStaged();
    void discardCalStaged();
    void clearCal();
    // A settings reset: no kit but the built-in one, nothing staged, captured
    // or applied, no port extension; the family's stored calibration removed.
    void resetToNothing(DeviceKind family);
    // "Cal range → sweep": the sweep takes the calibration's range.
    void rangeFromCalibration();
    // Re-solves the one-port terms from the working slot (unless staging).
    void updateCalibration();

    // The applied calibration as a slot object (the one applied before a
    // staging cycle while one runs), and whether it may be saved as a slot.
    QJsonObject appliedSlotObject() const;
    // A calibration is applied on a grid of two points or more.
    bool hasStorableCalibration() const;
    bool canSaveSlot() const;
    // A slot object read and applied (a recall, a file import): false with the
    // reader's message, or with the refusal of a two-port calibration outside
    // the Keldor profile, as a record the caller translates where it shows it;
    // the applied calibration stays as it was then.
    bool applySlotObject(const QJsonObject &object, DeviceKind family, UiText *error);

    // The stored active calibration of a family (its own file, named by the
    // settings key "profiles/activeCalibration/%1"); a save writes only what
    // changed since the last save or load.
    void saveActiveCalibration(DeviceKind family);
    bool loadActiveCalibration(DeviceKind family);
    // After a load: the kit, port extension, badge and charts show it.
    void refreshAfterLoad();

    // Electronic calibration: whether one may start now (else a status text
    // says why, and continuous sweeping is paused for it), and its result.
    struct EcalContext {
        bool continuousBefore = false;
        QString serial;
        DeviceKind family = DeviceKind::None;
    };
    bool beginElectronicCalibration(EcalContext *context);
    void finishElectronicCalibration(const EcalContext &context, bool accepted, const CalSlot &slot,
                                     const std::optional<TwelveTermCal> &twelveTerm);

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void loadFamilyState(DeviceKind family) override;
    void familyLoaded() override;
    void saveFamilyState(DeviceKind family) override;
    void resetFamily(DeviceKind family) override;
    void familyReset() override;
    void profileImported(const SettingsProfile &before, const SettingsProfile &imported, DeviceKind family) override;

public slots:
    // The connected device changed: rows and buttons that follow it.
    void refreshDeviceControls();

signals:
    // What correctedSweep gives has changed: the charts redraw.
    void correctionChanged();
    // Badge, chip, marks or button states may have changed.
    void stateChanged();
    // The rows that follow the connected device.
    void deviceControlsChanged();
    void statusText(const UiText &text);

private:
    DeviceKind activeFamily() const;
    DeviceKind deviceFamily() const;
    bool twoPortFamily() const;
    void applyTwoPort();
    void resetCalibration();
    // What the family's store should hold now; nullopt: nothing storable.
    std::optional<StoredCalibration> storable() const;
    QStringList fennixPorts() const;

    DeviceService *m_service;
    StimulusModel *m_stimulus;
    SweepLoopControl *m_sweep;
    ConnectionState *m_connection;
    ProfileModel *m_profiles;
    const SerialPortLister *m_portLister = nullptr;
    bool m_fennixListed = false;

    CalibrationCapture m_capture;
    AppliedCalibration m_applied;
    CalKitEditor m_kit;
    PortExtension m_portExtension;
};
