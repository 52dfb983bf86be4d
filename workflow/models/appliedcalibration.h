// The calibration in use: the one-port and response terms solved from a slot,
// or the twelve-term model of a two-port calibration; whether it is shown;
// the enhanced-response choice; the device's own calibration switch; and the
// stored active calibration of each device family. correctedSweep is the
// correction every displayed, exported or analysed sweep passes. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "core/sweeppoint.h"
#include "i18n/uitext.h"
#include "workflow/storage/activecalibrationstore.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

class DeviceService;

class AppliedCalibration : public QObject {
    Q_OBJECT

public:
    explicit AppliedCalibration(DeviceService *service, QObject *parent = nullptr);

    // The sweep as displayed: the twelve-term model (in the two-port family
    // only) or the solved terms when a calibration is applied and shown and
    // the device's own calibration is not in use; then the port correction
    // (null: left out).
    QList<SweepPoint> correctedSweep(const QList<SweepPoint> &points, const PortCorrection *correction,
                                     bool twoPortFamily) const;

    bool calApplied() const { return m_calApplied; }
    const std::optional<TwelveTermCal> &twelveTermCal() const { return m_twelveTermCal; }
    const ErrorTerms &errorTerms() const { return m_errorTerms; }
    bool showCalibrated() const { return m_showCalibrated; }
    bool enhancedResponse() const { return m_enhancedResponse; }
    // The user's choice, held by the profile while no capable analyser is open.
    bool useDeviceCalibration() const { return m_useDeviceCalibration; }
    // The choice as it takes effect: on, with an open analyser that can use it.
    bool deviceCalibrationInUse() const;

    void setShowCalibrated(bool on);
    void setUseDeviceCalibration(bool on);
    // The choice only; the caller solves again.
    void setEnhancedResponse(bool on) { m_enhancedResponse = on; }
    // The three switches as a settings profile holds them: stored without
    // asking the device.
    void setSwitches(bool showCalibrated, bool enhanced, bool useDeviceCalibration);
    // Announces a correction change when what is in use changed; true then.
    bool noteDeviceCalibrationInUse();

    // Solves a one-port slot (its kit and enhanced choice set) and applies it;
    // false with the reason, translated, when it solves to nothing usable.
    bool applyOnePort(const CalSlot &slot, UiText *problem);
    // Solves the staged two-port standards against the kit and applies the
    // twelve-term model; `slot` receives the one-port slot it carries. False
    // with the reason, translated, when it does not solve.
    bool applyTwoPort(const QMap<int, QList<SweepPoint>> &staged, const CalKit &kit, CalSlot *slot, UiText *problem);
    // The one-port terms solved again from `slot` (the twelve-term model kept).
    void resolve(const CalSlot &slot);
    // `twelveTerm` and the terms solved from a slot applied as they are (a
    // recall, a load, a run).
    void adopt(const std::optional<TwelveTermCal> &twelveTerm, const ErrorTerms &terms);
    // Nothing applied.
    void reset();

    // The family's stored calibration written (or removed, for nullopt);
    // a failure is said through statusText.
    void saveStored(DeviceKind family, const std::optional<StoredCalibration> &calibration);
    // The family's stored calibration read and checked. Nullopt when none is
    // stored, or, said through statusText and the log, when it cannot be read.
    std::optional<StoredCalibration> readStored(DeviceKind family);
    // What the family's store holds now, so that saving it again writes nothing.
    void noteStored(DeviceKind family, const std::optional<StoredCalibration> &calibration);

signals:
    // What correctedSweep gives has changed.
    void correctionChanged();
    // Badge, chip or switch states may have changed.
    void stateChanged();
    // The device's own calibration was switched on or off (also when refused).
    void useDeviceCalibrationChanged(bool on);
    // The three switches were set as a whole: the page's boxes show them again.
    void switchesChanged();
    void statusText(const UiText &text);

private:
    DeviceService *m_service;
    std::optional<TwelveTermCal> m_twelveTermCal;
    ErrorTerms m_errorTerms;
    bool m_calApplied = false;
    bool m_showCalibrated = true;
    bool m_enhancedResponse = false;
    bool m_useDeviceCalibration = false;
    bool m_deviceCalibrationInUse = false; // as last announced
    ActiveCalibrationStore m_store;
};
