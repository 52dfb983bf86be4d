// The calibration the window works with: standards captured through the sweep
// loop and staged (one-port into the working slot, two-port in a map of
// sweeps), applied, discarded or reset; the kit, the enhanced-response choice,
// the port extension; the stored active calibration of each device family;
// the state behind the badge, the header chip and the capture buttons; and
// correctedSweep, the one operation every displayed, exported or analysed
// sweep passes. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "workflow/activecalibrationstore.h"
#include "workflow/calibrationrules.h"
#include "workflow/sweepcontrol.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <optional>

class DeviceConnection;
class DeviceService;
class ProfileModel;
class SerialPortLister;
class StimulusModel;
class UserPrompts;

class CalibrationSession : public QObject, public CaptureHandler {
    Q_OBJECT

public:
    CalibrationSession(DeviceService *service, StimulusModel *stimulus, SweepControl *sweep,
                       DeviceConnection *connection, ProfileModel *profiles, QObject *parent = nullptr);
    ~CalibrationSession() override;

    // File choices and warnings; without prompts every choice is cancelled.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }
    // Where Fennix modules are listed; null: the system's port list.
    void setPortLister(const SerialPortLister *lister) { m_portLister = lister; }

    // The sweep as displayed: error terms or the twelve-term model when a
    // calibration is applied and shown, then the port correction.
    QList<SweepPoint> correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const;

    // State.
    const CalSlot &calSlot() const { return m_calSlot; }
    const CalSlot &calBackup() const { return m_calBackup; }
    bool calBackedUp() const { return m_calBackedUp; }
    bool calStaged() const { return m_calStaged; }
    const QMap<int, QList<SweepPoint>> &stagedStandards() const { return m_stagedStandards; }
    const std::optional<TwelveTermCal> &twelveTermCal() const { return m_twelveTermCal; }
    const ErrorTerms &errorTerms() const { return m_errorTerms; }
    // "To delay": seconds added to the electrical delay of a trace's
    // S-parameter (S11, S21 or S22; S12 has none).
    void addPortDelay(int sParam, double seconds);
    bool calApplied() const { return m_calApplied; }
    bool showCalibrated() const { return m_showCalibrated; }
    // The user's choice, held by the profile while no capable analyser is open.
    bool useDeviceCalibration() const { return m_useDeviceCalibration; }
    // The choice as it takes effect: on, with an open analyser that can use it.
    bool deviceCalibrationInUse() const;
    bool enhancedResponse() const { return m_enhancedResponse; }
    const CalKit &calKit() const { return m_calKit; }
    const PortCorrection &portCorrection() const { return m_portCorrection; }
    bool capturePending() const override { return m_capturePending; }
    int captureKind() const { return m_captureKind; }
    const SweepRequest &captureRequest() const { return m_captureRequest; }
    qulonglong captureSweepId() const { return m_captureSweepId; }
    const QList<SweepPoint> &sweepBeforeCapture() const { return m_sweepBeforeCapture; }
    bool isTwoPortSetup() const;

    // What the applied one-port and response terms correct.
    CalCoverage appliedCoverage() const;
    // What the Calibrate page and the header show.
    QString calBadgeText() const;
    CalChip calChip() const;
    std::array<bool, StandardKind::count> standardMarks() const;
    CalButtons calButtons() const;
    CalibrateControls calibrateControls() const;
    // "Coefficients: <kit name>".
    QString kitLabelText() const;

    // Capture, staging, apply (the Calibrate page's buttons).
    void measureStandard(int kind);
    void clearStagedStandard(int kind);
    void stageCapturedStandard(const QList<SweepPoint> &sweep);
    void checkCaptureSweep(qulonglong finishedId, const QList<SweepPoint> &points, const QString &error) override;
    // Ends a pending capture (device loss, leaving continuous mode, a slot
    // load); a non-empty message, already translated, is shown and logged.
    void cancelCapture(const QString &message) override;
    void applyCalStaged();
    void discardCalStaged();
    void clearCal();

    // Display and device options.
    void setShowCalibrated(bool on);
    void setUseDeviceCalibration(bool on);
    void toggleEnhanced(bool on);
    // The three switches as a settings profile holds them: stored without
    // asking the device; the page's boxes show them again.
    void setCalibrationSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration);
    // A settings reset: no kit but the built-in one, nothing staged, captured
    // or applied, no port extension; the family's stored calibration removed.
    void resetToNothing(DeviceKind family);
    // "Cal range → sweep": the sweep takes the calibration's range.
    void rangeFromCalibration();

    // The kit: the page's fields edited, the built-in kit, kit files.
    void onKitChanged(const KitFieldValues &values, bool loadCapFirst);
    void resetIdealKit();
    void importKit();
    void exportKit();

    // Port extension: the ten values as the page's fields hold them, a reset,
    // and a measurement from an open (0) or a short (1) on port 1 or 2.
    void setPortCorrection(const PortCorrection &correction);
    void resetPortExtension();
    void measurePortExtension(int port, int which);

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
    // the Keldor profile; the applied calibration stays as it was then.
    bool applySlotObject(const QJsonObject &object, DeviceKind family, QString *error);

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

public slots:
    // The connected device changed: rows and buttons that follow it.
    void refreshDeviceControls();

signals:
    // What correctedSweep gives has changed: the charts redraw.
    void correctionChanged();
    // Badge, chip, marks or button states may have changed.
    void stateChanged();
    // The kit was replaced from outside its fields: the fields show it again.
    void kitReplaced();
    // The kit's name label changed.
    void kitLabelChanged();
    // The port correction was replaced as a whole: its fields show it again.
    void portCorrectionReplaced();
    // The device's own calibration was switched on or off (also when refused).
    void useDeviceCalibrationChanged(bool on);
    // The three switches were set as a whole.
    void switchesChanged();
    // The rows that follow the connected device.
    void deviceControlsChanged();
    void statusText(const QString &text);

private:
    // Announces a correction change when what is in use changed; true then.
    bool noteDeviceCalibrationInUse();
    DeviceKind activeFamily() const;
    DeviceKind deviceFamily() const;
    void takeBackup();
    void applyTwoPort();
    void resetCalibration();
    QStringList fennixPorts() const;

    DeviceService *m_service;
    StimulusModel *m_stimulus;
    SweepControl *m_sweep;
    DeviceConnection *m_connection;
    ProfileModel *m_profiles;
    UserPrompts *m_prompts = nullptr;
    const SerialPortLister *m_portLister = nullptr;

    CalSlot m_calSlot;
    CalSlot m_calBackup;
    bool m_calBackedUp = false;
    bool m_calStaged = false;
    QMap<int, QList<SweepPoint>> m_stagedStandards;
    std::optional<TwelveTermCal> m_twelveTermCal;
    ErrorTerms m_errorTerms;
    bool m_calApplied = false;
    bool m_showCalibrated = true;
    bool m_useDeviceCalibration = false;
    bool m_deviceCalibrationInUse = false; // as last announced

    bool m_enhancedResponse = false;
    CalKit m_calKit;
    PortCorrection m_portCorrection;
    ActiveCalibrationStore m_store;
    bool m_fennixListed = false;

    int m_captureKind = 0;
    SweepRequest m_captureRequest;
    bool m_capturePending = false;
    qulonglong m_captureSweepId = 0;
    QList<SweepPoint> m_sweepBeforeCapture;
};
