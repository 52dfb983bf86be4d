// The device options (source power, IF bandwidth, IF averaging, channels)
// and the Device page's tools: battery, clock, screen capture, the comms
// monitor, the simulator's model and the replay of a Touchstone file. The
// values are those of the settings profile, named after the family whose
// kind of setting they hold; each goes to an open device whose capabilities
// offer it: each change, and the whole set after an open. The values are
// kept while their rows are hidden. GUI thread; the setters are blocking
// calls into the device service.
#pragma once

#include "core/sweeppoint.h"
#include "devices/devicerecords.h"
#include "i18n/uitext.h"
#include "workflow/models/profilepart.h"

#include <QList>
#include <QObject>
#include <QString>

struct SettingsProfile;
class DeviceCalibrationChoice;
class DeviceService;
class StimulusModel;
class UserPrompts;

// The Tamsel power code that leaves the power to the device.
inline constexpr int TamselPowerAuto = 255;

// True when a capture carries an image and all of its RGB888 pixels.
bool screenshotComplete(const Screenshot &shot);

class DeviceSettings : public QObject, public ProfilePart {
    Q_OBJECT

public:
    DeviceSettings(DeviceService *service, StimulusModel *stimulus, DeviceCalibrationChoice *calibration,
                   UserPrompts *prompts, QObject *parent = nullptr);
    // Null prompts decline every question (no file is chosen).

    // The option values (those of the family's settings profile).
    int tamselPower() const { return m_tamsPower; }
    int tamselIfBandwidthHz() const { return m_tamsIfBandwidthHz; }
    int orvanePowerLf() const { return m_orvaPowerLf; }
    int orvanePowerHf() const { return m_orvaPowerHf; }
    int orvaneChannels() const { return m_orvaChannels; }
    int ifAverage() const { return m_orvaIfAverage; }
    double keldorPowerDbm() const { return m_keldPowerDbm; }
    double keldorPowerMinDbm() const { return m_keldPowerMinDbm; }
    double keldorPowerMaxDbm() const { return m_keldPowerMaxDbm; }
    double keldorPowerStepDbm() const { return m_keldPowerStepDbm; }
    int keldorIfBandwidthHz() const { return m_keldIfBandwidthHz; }
    // The IF bandwidths each family's combo offers, in Hz.
    const QList<int> &tamselIfBandwidths() const { return m_tamselIfBandwidths; }
    const QList<int> &keldorIfBandwidths() const { return m_keldorIfBandwidths; }

    int simulatorDut() const { return m_simulatorDut; }
    // "Imported file: …" after a replay was imported; empty before.
    const UiText &simNote() const { return m_simNote; }
    // "—" until the battery was read.
    const QString &batteryText() const { return m_batteryText; }
    // A screen capture is outstanding (the Screenshot button waits).
    bool screenshotBusy() const { return m_screenshotBusy; }

    // The choices the Device page offers for the IF averaging, the Tamsel
    // power and the Orvane power codes.
    static const QList<int> &ifAverageChoices();
    static const QList<int> &tamselPowerChoices();
    static const QList<int> &orvanePowerChoices();

    // A settings profile's values, stored without reaching the device: a
    // value none of the choices offers is left as it is, except an IF
    // bandwidth, which joins the choices; the power in dBm takes the full
    // range again until a device reports its own.
    void applyProfileOptions(const SettingsProfile &profile);
    void collectProfileOptions(SettingsProfile &profile) const;

    // The whole set, after an open and after a profile was applied.
    void applyDeviceSettings();
    // The IF bandwidth choices and the power in dBm as the device reports
    // them; called when the device controls follow the open device.
    void followDevice(bool tamselBandwidths, bool keldorBandwidths, bool keldorPower);

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;

public slots:
    // Option edits: stored, and sent to an open device that offers them.
    void onPowerDbmChanged(double dbm);                        // PowerControl::Dbm
    void onIfBandwidthChanged(int hz);                         // IfBandwidthControl::Required
    void onBandPowerChanged(int below100MHz, int above100MHz); // PowerControl::BandCodes
    void onChannelsChanged(int channels);
    void onPowerCodeChanged(int code); // PowerControl::Code
    void onIfAverageChanged(int count);
    void onIfBandwidthHzChanged(int hz); // IfBandwidthControl::Optional
    void setUseDeviceCalibration(bool on);

    void onReadBattery();
    void setDeviceClock();
    void onCaptureDeviceScreen();
    void showDeviceScreenshot(const Screenshot &shot, const QString &error);
    void onCommsMonitorToggled(bool on);

    // The simulator's model: handed to the simulator, which sweeps again.
    void setSimDut(int dut);
    // The model an opened simulator runs (the two-port demo its own): shown,
    // not sent.
    void showSimulatorDut(int dut);
    // Asks for a Touchstone file and replays it in the simulator.
    void chooseSimulatorDut();
    bool importDutFile(const QString &path);

signals:
    void statusText(const UiText &text);
    // Any option value or choice list changed.
    void optionsChanged();
    void batteryTextChanged(const QString &text);
    void screenshotBusyChanged(bool busy);
    // A complete capture, for the window to show.
    void screenshotArrived(const Screenshot &shot);
    void simDutChanged(int dut);
    void simNoteChanged(const UiText &text);
    // Turning the device's own calibration on was refused: its check box
    // goes back to off.
    void deviceCalibrationRefused();
    // The open device should sweep once.
    void sweepOnceWanted();

private:
    bool open() const;
    void setScreenshotBusy(bool busy);
    void replayStimulus(const QList<SweepPoint> &points);
    void informSimulatorFirst();

    DeviceService *m_service;
    StimulusModel *m_stimulus;
    DeviceCalibrationChoice *m_calibration;
    UserPrompts *m_prompts;

    int m_tamsPower = TamselPowerAuto;
    int m_tamsIfBandwidthHz = 0;
    int m_orvaPowerLf = 1;
    int m_orvaPowerHf = 3;
    int m_orvaChannels = 0;
    int m_orvaIfAverage = 1;
    double m_keldPowerDbm = -10.0;
    // The open device was told m_keldPowerDbm: only then does the field
    // follow the power the device reports.
    bool m_keldPowerTold = false;
    double m_keldPowerMinDbm = -327.68;
    double m_keldPowerMaxDbm = 327.67;
    double m_keldPowerStepDbm = 0.25;
    int m_keldIfBandwidthHz = 1000;
    QList<int> m_tamselIfBandwidths;
    QList<int> m_keldorIfBandwidths{1000};

    int m_simulatorDut = 0;
    UiText m_simNote;
    QString m_batteryText;
    bool m_screenshotBusy = false;
};
